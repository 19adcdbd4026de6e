#pragma once

#include <string_view>

namespace dbtap {

// Windows' standard error box for an exception that left the window's
// creation: its text by the full-stop rule, a stop icon, one OK button, the
// program title as the box's title. Returns when the user has closed it.
void ShowExceptionBox(std::string_view what);

}  // namespace dbtap
