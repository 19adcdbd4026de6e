#include "Win32LogView.h"

#include "Win32Text.h"

namespace dbtap {

bool TWin32LogView::LastLineEmpty() const {
  const LRESULT lines = ::SendMessageW(edit_, EM_GETLINECOUNT, 0, 0);
  const LRESULT start = ::SendMessageW(edit_, EM_LINEINDEX, static_cast<WPARAM>(lines - 1), 0);
  return ::SendMessageW(edit_, EM_LINELENGTH, static_cast<WPARAM>(start), 0) == 0;
}

void TWin32LogView::CaretToEnd() const {
  const int end = ::GetWindowTextLengthW(edit_);
  ::SendMessageW(edit_, EM_SETSEL, static_cast<WPARAM>(end), static_cast<LPARAM>(end));
}

// The selection is cancelled first, so the text goes at the end and the user's
// selected text stays where it is.
void TWin32LogView::AppendAtEnd(const std::string& text) {
  const std::wstring utf16 = Utf16(text);
  CaretToEnd();
  ::SendMessageW(edit_, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(utf16.c_str()));
}

void TWin32LogView::ShowEnd() {
  CaretToEnd();
  ::SendMessageW(edit_, EM_SCROLLCARET, 0, 0);
}

}  // namespace dbtap
