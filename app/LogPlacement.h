#pragma once

#include <string_view>

#include <QString>

#include "LogHandOff.h"

class QPlainTextEdit;

namespace dbtap {

// The text of one log line as the box shows it: a CR LF pair starts a new
// line; a lone CR or a lone LF does not break the line and shows as the
// control picture of that character (U+240D, U+240A), so nothing sent is
// hidden and the line structure stays that of the trace.
QString ShownLogText(std::string_view utf8);

// Adds `lines` at the end of the log, each by the
// placement rule: when the last line of the box is empty the text and a line
// break go at its start, otherwise a line break and the text go at its end, so
// every text starts a line of its own, after whatever the user typed. A text
// cut at a zero byte loses its closing line break with the rest of it. The
// insertion is one edit and cannot be undone; the user's own earlier edits are
// no longer undoable after it either.
void InsertLogLines(QPlainTextEdit& log, const TLogBatch& lines);

// Cancels any selection, puts the caret at the end and scrolls it into view.
void ShowLogEnd(QPlainTextEdit& log);

}  // namespace dbtap
