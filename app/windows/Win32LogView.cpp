#include "app/windows/Win32LogView.h"

#include "app/windows/Win32Text.h"

namespace dbtap {

void TWin32LogView::Attach(HWND edit) {
  edit_ = edit;
  known_ = false;
}

void TWin32LogView::Notified(WORD code) {
  switch (code) {
    case EN_CHANGE:
      if (!inserting_) known_ = false;
      break;
    case EN_ERRSPACE:
    case EN_MAXTEXT:
      if (inserting_) refused_ = true;
      break;
  }
}

LRESULT TWin32LogView::Send(UINT message, WPARAM w_param, LPARAM l_param) const {
  return calls_.Send(edit_, message, w_param, l_param);
}

std::pair<DWORD, DWORD> TWin32LogView::Selection() const {
  DWORD start = 0, end = 0;
  Send(EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  return {start, end};
}

bool TWin32LogView::LastLineEmpty() const {
  if (known_) return last_line_empty_;
  const LRESULT lines = Send(EM_GETLINECOUNT);
  const LRESULT start = Send(EM_LINEINDEX, static_cast<WPARAM>(lines - 1));
  return Send(EM_LINELENGTH, static_cast<WPARAM>(start)) == 0;
}

// Where the view's own last insertion left the caret, nothing is asked.
DWORD TWin32LogView::CaretToEnd() {
  if (known_ && Selection() == std::pair(end_, end_)) return end_;
  const auto end = static_cast<DWORD>(Send(WM_GETTEXTLENGTH));
  Send(EM_SETSEL, end, end);
  return end;
}

// The selection is cancelled first, so the text goes at the end and the user's
// selected text stays where it is. The caret ends after what went in.
bool TWin32LogView::AppendAtEnd(const std::string& text) {
  const std::wstring utf16 = Utf16(text);
  const DWORD end = CaretToEnd();
  refused_ = false;
  inserting_ = true;
  Send(EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(utf16.c_str()));
  inserting_ = false;
  const DWORD caret = Selection().second;
  known_ = !refused_ && caret == end + utf16.size();
  end_ = caret;
  last_line_empty_ = text.ends_with(LineBreak());
  return known_;
}

void TWin32LogView::ShowEnd() {
  CaretToEnd();
  Send(EM_SCROLLCARET);
}

std::size_t TWin32LogView::LeastInsertionBytes() const {
  return known_ ? end_ / kTextShare : 0;
}

}  // namespace dbtap
