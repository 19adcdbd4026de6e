#pragma once

#include <windows.h>

#include <string_view>

namespace dbtap {

// Windows' standard error box for an exception that left the window's
// creation: its text by the full-stop rule, a stop icon, one OK button, the
// program title as the box's title. Owned by `owner`, the window that carries
// the program's task bar entry, so the box gets no task bar button of its own
// and comes up when that entry is clicked. Returns when the user has closed it.
void ShowExceptionBox(HWND owner, std::string_view what);

}  // namespace dbtap
