#pragma once

#include <windows.h>

#include <utility>

#include "app/core/LogView.h"
#include "app/windows/WindowsCalls.h"

namespace dbtap {

// The log pump's view of the trace log: a multi-line EDIT control. Its line
// break is CR LF; text goes in as UTF-16 through EM_REPLACESEL, marked as not
// undoable.
//
// Questions about lines and length may walk the control's whole text (under
// Wine they do), so the view keeps what its own insertions tell it: where the
// text ends and whether its last line is empty. Only after someone else
// changed the text (the form passes on EN_CHANGE and WM_SETTEXT) does the
// next insertion ask the control again.
class TWin32LogView final : public TLogView {
 public:
  explicit TWin32LogView(const TWindowsCalls& calls) : calls_(calls) {}
  void Attach(HWND edit);

  // The text was changed by someone else than the view.
  void TextChanged() { known_ = false; }
  // A notification code the control sent its parent.
  void Notified(WORD code);

  std::string_view LineBreak() const override { return "\r\n"; }
  bool LastLineEmpty() const override;
  // False when the control refused the text (EN_ERRSPACE, EN_MAXTEXT, or the
  // text did not grow by all of it).
  bool AppendAtEnd(const std::string& text) override;
  void ShowEnd() override;
  // A share of the text held: under Wine each insertion costs in proportion to
  // the whole text (the control finds its lines from the first one on).
  std::size_t LeastInsertionBytes() const override;

 private:
  // The larger the share, the less the text-long part of an insertion costs
  // each line, and the longer the window answers late while one insertion
  // goes in; a sixty-fourth is where neither grows out of bounds in a long
  // log (bench/README.md has the shares measured).
  static constexpr DWORD kTextShare = 64;

  LRESULT Send(UINT message, WPARAM w_param = 0, LPARAM l_param = 0) const;
  std::pair<DWORD, DWORD> Selection() const;
  // Cancels the selection with the caret at the end; returns the end.
  DWORD CaretToEnd();

  const TWindowsCalls& calls_;
  HWND edit_ = nullptr;
  bool known_ = false;  // end_ and last_line_empty_ hold: nobody else changed the text
  DWORD end_ = 0;       // the text's length, in UTF-16 units
  bool last_line_empty_ = true;
  bool inserting_ = false;  // notifications now come from the view's own insertion
  bool refused_ = false;
};

}  // namespace dbtap
