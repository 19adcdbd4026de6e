#pragma once

#include <string_view>

class QWidget;

namespace dbtap {

// The platform's standard error box for an exception that reached the window:
// its text by the full-stop rule (ExceptionBoxText), stop icon, one OK button,
// the program title as its title. Owned by `owner`, when not null. Returns
// when the user has closed it.
void ShowExceptionBox(QWidget* owner, std::string_view what);

}  // namespace dbtap
