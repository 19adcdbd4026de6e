#include "QtLogView.h"

#include <QAbstractTextDocumentLayout>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace dbtap {

namespace {

// Qt's text document pays for every paragraph it holds (tree nodes, a block,
// its format), far more than for the characters. Appended lines therefore
// share paragraphs: within one paragraph they are broken by line separators,
// which the box shows exactly like paragraph ends, and every ParagraphLines-th
// line, and the end of each append, starts a new paragraph.
constexpr int ParagraphLines = 16;

// `text` with all but every ParagraphLines-th line break, and a final one,
// turned into line separators.
QString WithSharedParagraphs(const std::string& text) {
  QString shown = QString::fromStdString(text);
  int lines = 0;
  for (qsizetype i = 0; i + 1 < shown.size(); ++i) {
    if (shown[i] != u'\n') continue;
    if (++lines == ParagraphLines) {
      lines = 0;
    } else {
      shown[i] = QChar::LineSeparator;
    }
  }
  return shown;
}

// Lines do not wrap, so a paragraph's line count is known without laying it
// out; the document learns it now, so that its height and the scroll bar are
// right for paragraphs never shown.
void CountLines(QTextDocument& document, QTextBlock from) {
  bool changed = false;
  for (QTextBlock block = from; block.isValid(); block = block.next()) {
    const int lines = 1 + static_cast<int>(block.text().count(QChar::LineSeparator));
    if (block.lineCount() != lines) {
      block.setLineCount(lines);
      changed = true;
    }
  }
  if (changed) {
    QAbstractTextDocumentLayout& layout = *document.documentLayout();
    emit layout.documentSizeChanged(layout.documentSize());
  }
}

}  // namespace

bool TQtLogView::LastLineEmpty() const {
  const QTextDocument& document = *log_.document();
  const QTextBlock last = document.lastBlock();
  if (last.length() <= 1) return true;  // its own paragraph end only
  return document.characterAt(document.characterCount() - 2) == QChar::LineSeparator;
}

void TQtLogView::AppendAtEnd(const std::string& text) {
  QTextDocument& document = *log_.document();
  // Switching undo off empties the undo stack and records nothing; it goes back
  // on so that the user's typing can be undone until the next append.
  document.setUndoRedoEnabled(false);
  QTextCursor cursor(&document);
  cursor.movePosition(QTextCursor::End);
  const QTextBlock first = cursor.block();
  cursor.beginEditBlock();
  cursor.insertText(WithSharedParagraphs(text));
  cursor.endEditBlock();
  document.setUndoRedoEnabled(true);
  CountLines(document, first);
}

void TQtLogView::ShowEnd() {
  QTextCursor cursor(log_.document());
  cursor.movePosition(QTextCursor::End);
  log_.setTextCursor(cursor);
  log_.ensureCursorVisible();
}

}  // namespace dbtap
