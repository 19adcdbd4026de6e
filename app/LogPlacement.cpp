#include "LogPlacement.h"

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace dbtap {

namespace {

// A paragraph break, as QTextCursor::insertText reads it.
constexpr QChar LineBreak = u'\n';

// How a line-break character standing alone is shown.
struct TLoneBreakPicture {
  char16_t Character;
  char16_t Picture;
};
constexpr TLoneBreakPicture LoneBreakPictures[] = {
    {u'\r', u'\u240D'},  // SYMBOL FOR CARRIAGE RETURN
    {u'\n', u'\u240A'},  // SYMBOL FOR LINE FEED
};

QChar LoneBreakPicture(QChar c) {
  for (const TLoneBreakPicture& entry : LoneBreakPictures)
    if (c == entry.Character) return entry.Picture;
  return c;
}

bool LastLineEmpty(const QTextDocument& document) {
  return document.lastBlock().text().isEmpty();
}

}  // namespace

QString ShownLogText(std::string_view utf8) {
  QString text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
  if (!text.contains(u'\r') && !text.contains(u'\n')) return text;
  QString shown;
  shown.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
      shown += LineBreak;
      ++i;
    } else {
      shown += LoneBreakPicture(text[i]);
    }
  }
  return shown;
}

void InsertLogLines(QPlainTextEdit& log, const TLogBatch& lines) {
  QTextDocument& document = *log.document();
  bool lastLineEmpty = LastLineEmpty(document);
  QString inserted;
  for (std::size_t i = 0; i < lines.Size(); ++i) {
    const TLogBatch::TItem item = lines[i];
    QString piece = ShownLogText(item.Text);
    if (lastLineEmpty) {
      if (!item.Cut) piece += LineBreak;
    } else {
      piece.prepend(LineBreak);
    }
    if (!piece.isEmpty()) lastLineEmpty = piece.endsWith(LineBreak);
    inserted += piece;
  }
  if (inserted.isEmpty()) return;

  // Switching undo off empties the undo stack and records nothing; it goes back
  // on so that the user's typing can be undone until the next append.
  document.setUndoRedoEnabled(false);
  QTextCursor cursor(&document);
  cursor.movePosition(QTextCursor::End);
  cursor.beginEditBlock();
  cursor.insertText(inserted);
  cursor.endEditBlock();
  document.setUndoRedoEnabled(true);
}

void ShowLogEnd(QPlainTextEdit& log) {
  QTextCursor cursor(log.document());
  cursor.movePosition(QTextCursor::End);
  log.setTextCursor(cursor);
  log.ensureCursorVisible();
}

}  // namespace dbtap
