#pragma once

#include "app/core/LogView.h"

class QPlainTextEdit;

namespace dbtap {

// The log pump's view of the Qt window's log box.
class TQtLogView final : public TLogView {
 public:
  explicit TQtLogView(QPlainTextEdit& log) : log_(log) {}

  std::string_view LineBreak() const override { return "\n"; }
  bool LastLineEmpty() const override;
  // The user's own earlier edits are no longer undoable after it either.
  bool AppendAtEnd(const std::string& text) override;
  void ShowEnd() override;

 private:
  QPlainTextEdit& log_;
  bool end_changed_ = false;  // appended to since the end was last shown
};

}  // namespace dbtap
