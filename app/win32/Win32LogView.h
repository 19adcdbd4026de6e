#pragma once

#include <windows.h>

#include "LogView.h"

namespace dbtap {

// The log pump's view of the trace log: a multi-line EDIT control. Its line
// break is CR LF; text goes in as UTF-16 through EM_REPLACESEL, marked as not
// undoable.
class TWin32LogView final : public TLogView {
 public:
  explicit TWin32LogView(HWND edit = nullptr) : edit_(edit) {}
  void Attach(HWND edit) { edit_ = edit; }

  std::string_view LineBreak() const override { return "\r\n"; }
  bool LastLineEmpty() const override;
  void AppendAtEnd(const std::string& text) override;
  void ShowEnd() override;

 private:
  void CaretToEnd() const;

  HWND edit_;
};

}  // namespace dbtap
