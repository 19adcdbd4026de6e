/*
 * Converts an exception's message and the program's title to UTF-16 and shows them in a modal box
 * that blocks the caller.
 */
#include "app/windows/ExceptionBox.h"

#include "app/core/ExceptionBoxText.h"
#include "app/windows/RunningProgramTitle.h"
#include "app/windows/Win32Text.h"

namespace dbtap {

void ShowExceptionBox(HWND owner, std::string_view what) {
  const std::wstring text = Utf16(ExceptionBoxText(what));
  const std::wstring title = Utf16(RunningProgramTitle());
  ::MessageBoxW(owner, text.c_str(), title.c_str(), MB_ICONSTOP | MB_OK);
}

}  // namespace dbtap
