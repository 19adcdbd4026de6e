#pragma once

#include <QPlainTextEdit>

namespace dbtap {

// The log's text box: Qt's plain text box, except that copying (and dragging)
// gives every character as the box shows it. Qt's own copy turns a no-break
// space (byte 0xA0 of a trace) into a plain space.
class TLogBox final : public QPlainTextEdit {
 public:
  using QPlainTextEdit::QPlainTextEdit;

 protected:
  QMimeData* createMimeDataFromSelection() const override;
};

}  // namespace dbtap
