#pragma once

#include <string>
#include <string_view>

namespace dbtap {

// UTF-8 (dbtap's text everywhere) to and from UTF-16 (Windows' own).
std::wstring Utf16(std::string_view utf8);
std::string Utf8(std::wstring_view utf16);

// Windows' lower-casing of UTF-8 text, every script (for ProgramTitle).
std::string LowerCaseUtf8(std::string_view utf8);

}  // namespace dbtap
