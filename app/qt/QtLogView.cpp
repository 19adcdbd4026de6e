#include "app/qt/QtLogView.h"

#include <QAbstractTextDocumentLayout>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <vector>

namespace dbtap {

namespace {

// Qt's text document pays for every paragraph it holds (tree nodes, a block,
// its format), far more than for the characters. Appended lines therefore
// share paragraphs: within one paragraph they are broken by line separators,
// which the box shows exactly like paragraph ends, and every kParagraphLines-th
// line, and the end of each append, starts a new paragraph.
constexpr int kParagraphLines = 64;

// Text for the box's end: every kParagraphLines-th line break, and a final
// one, stays a paragraph end; the others become line separators.
struct TSharedParagraphs {
  QString Text;
  // The line count of each paragraph the text starts (one after each of its
  // paragraph ends), in order.
  std::vector<int> StartedLines;
};

TSharedParagraphs WithSharedParagraphs(const std::string& text) {
  TSharedParagraphs shared{QString::fromStdString(text), {}};
  QChar* const characters = shared.Text.data();
  const qsizetype size = shared.Text.size();
  int breaks = 0;  // line separators since the last paragraph end
  const auto end_paragraph = [&] {
    if (!shared.StartedLines.empty()) shared.StartedLines.back() = breaks + 1;
  };
  for (qsizetype i = 0; i < size; ++i) {
    QChar& c = characters[i];
    if (c == QChar::LineSeparator) {
      ++breaks;
    } else if (c == u'\n' && breaks + 1 < kParagraphLines && i + 1 < size) {
      c = QChar::LineSeparator;
      ++breaks;
    } else if (c == u'\n' || c == QChar::ParagraphSeparator) {
      end_paragraph();
      shared.StartedLines.push_back(1);
      breaks = 0;
    }
  }
  end_paragraph();
  return shared;
}

int CountedLines(const QTextBlock& block) {
  return 1 + static_cast<int>(block.text().count(QChar::LineSeparator));
}

// Lines do not wrap, so a paragraph's line count is known without laying it
// out; the document learns it now, so that its height and the scroll bar are
// right for paragraphs never shown. `first` is the paragraph the insertion
// began in; the counts of those it started come from the insertion, unless the
// document made other paragraphs of it than expected.
void CountLines(const QTextBlock& first, const std::vector<int>& started_lines) {
  QTextBlock block = first;
  block.setLineCount(CountedLines(block));
  std::size_t started = 0;
  for (block = block.next(); block.isValid() && started < started_lines.size();
       block = block.next())
    block.setLineCount(started_lines[started++]);
  if (!block.isValid() && started == started_lines.size()) return;
  for (block = first.next(); block.isValid(); block = block.next())
    block.setLineCount(CountedLines(block));
}

}  // namespace

bool TQtLogView::LastLineEmpty() const {
  const QTextDocument& document = *log_.document();
  const QTextBlock last = document.lastBlock();
  if (last.length() <= 1) return true;  // its own paragraph end only
  return document.characterAt(document.characterCount() - 2) == QChar::LineSeparator;
}

bool TQtLogView::AppendAtEnd(const std::string& text) {
  QTextDocument& document = *log_.document();
  // On every change of the document's size the box sets its scroll bars
  // anew, laying out the paragraphs that fill its height from the end: for a
  // run of many appends, most of the run's work. It hears of the change once,
  // when the run shows the end.
  const QSignalBlocker layout_quiet(document.documentLayout());
  end_changed_ = true;
  // Switching undo off empties the undo stack and records nothing; it goes back
  // on so that the user's typing can be undone until the next append.
  document.setUndoRedoEnabled(false);
  QTextCursor cursor(&document);
  cursor.movePosition(QTextCursor::End);
  const QTextBlock first = cursor.block();
  cursor.beginEditBlock();
  const TSharedParagraphs shared = WithSharedParagraphs(text);
  cursor.insertText(shared.Text);
  cursor.endEditBlock();
  document.setUndoRedoEnabled(true);
  CountLines(first, shared.StartedLines);
  return true;  // a text document takes any text it has the memory for
}

void TQtLogView::ShowEnd() {
  if (end_changed_) {
    end_changed_ = false;
    QAbstractTextDocumentLayout& layout = *log_.document()->documentLayout();
    emit layout.documentSizeChanged(layout.documentSize());
    log_.viewport()->update();
  }
  QTextCursor cursor(log_.document());
  cursor.movePosition(QTextCursor::End);
  log_.setTextCursor(cursor);
  log_.ensureCursorVisible();
}

}  // namespace dbtap
