#pragma once

#include <string_view>

class QWidget;

namespace dbtap {

// The platform's standard error box for an exception that reached the window:
// its text by the full-stop rule (ExceptionBoxText), stop icon, one OK button,
// the program title as its title. Returns when the user has closed it.
void ShowExceptionBox(std::string_view what, QWidget* parent = nullptr);

}  // namespace dbtap
