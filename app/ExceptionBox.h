#pragma once

#include <string_view>

#include <QString>

class QWidget;

namespace dbtap {

// An exception's text as the error box shows it: a full stop is added when the
// last character comes after "." in character order, so a text ending in ".",
// a blank, a line break or ")" stays as it is.
QString ExceptionBoxText(std::string_view utf8);

// The platform's standard error box for an exception that reached the window:
// stop icon, one OK button, the program title as its title. Returns when the
// user has closed it.
void ShowExceptionBox(std::string_view what, QWidget* parent = nullptr);

}  // namespace dbtap
