#pragma once

#include <string>
#include <string_view>

#include "app/core/LogHandOff.h"

namespace dbtap {

// The log's text rules, in UTF-8, for a box whose line break is `line_break`
// ("\n" for a Qt text document, "\r\n" for a Win32 EDIT control).

// Adds to `shown` the text of one log line as the box shows it: a CR LF pair
// starts a new line; a lone CR or a lone LF does not break the line and shows
// as the control picture of that character (U+240D, U+240A), so nothing sent
// is hidden and the line structure stays that of the trace.
void AddShownLogText(std::string& shown, std::string_view utf8, std::string_view line_break);

// Adds to `insertion` what the box gets at its end for one text by the
// placement rule (see AddLogLines); `cut` says a zero byte ended the text.
// Returns whether the box's last line is empty after it.
bool AddLogLine(std::string& insertion, bool last_line_empty, std::string_view text, bool cut,
                std::string_view line_break);

// Adds to `insertion` what the box gets at its end for `lines`, each by the
// placement rule: when the box's last line is empty the text and a line break
// go at its start, otherwise a line break and the text go at its end, so every
// text starts a line of its own, after whatever the user typed. A text cut at a
// zero byte loses its closing line break with the rest of it.
// `last_line_empty` says whether the last line is empty before; returns whether
// it is after, so batches can follow one another into one insertion.
bool AddLogLines(std::string& insertion, bool last_line_empty, const TLogBatch& lines,
                 std::string_view line_break);

}  // namespace dbtap
