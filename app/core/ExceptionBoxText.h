#pragma once

#include <string>
#include <string_view>

namespace dbtap {

// An exception's text as the error box shows it: a full stop is added when the
// last character comes after "." in character order, so a text ending in ".",
// a blank, a line break or ")" stays as it is. UTF-8 in and out; a line break
// stays CR LF.
std::string ExceptionBoxText(std::string_view utf8);

}  // namespace dbtap
