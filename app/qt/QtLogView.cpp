#include "QtLogView.h"

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace dbtap {

bool TQtLogView::LastLineEmpty() const {
  return log_.document()->lastBlock().length() <= 1;  // its own paragraph end only
}

void TQtLogView::AppendAtEnd(const std::string& text) {
  QTextDocument& document = *log_.document();
  // Switching undo off empties the undo stack and records nothing; it goes back
  // on so that the user's typing can be undone until the next append.
  document.setUndoRedoEnabled(false);
  QTextCursor cursor(&document);
  cursor.movePosition(QTextCursor::End);
  cursor.beginEditBlock();
  cursor.insertText(QString::fromStdString(text));
  cursor.endEditBlock();
  document.setUndoRedoEnabled(true);
}

void TQtLogView::ShowEnd() {
  QTextCursor cursor(log_.document());
  cursor.movePosition(QTextCursor::End);
  log_.setTextCursor(cursor);
  log_.ensureCursorVisible();
}

}  // namespace dbtap
