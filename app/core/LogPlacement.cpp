/*
 * Turns log lines into the text to insert at the end of a box. AddLogLines walks a batch,
 * AddLogLine puts the line break before or after one text, and AddShownLogText replaces the CR and
 * LF characters inside it. All append to a string the caller owns, and the flag for an empty last
 * line passes from call to call.
 */
#include "app/core/LogPlacement.h"

#include <algorithm>

namespace dbtap {
namespace {

// How a line-break character standing alone is shown, in UTF-8.
struct TLoneBreakPicture {
  char Character;
  std::string_view Picture;
};
constexpr TLoneBreakPicture kLoneBreakPictures[] = {
    {'\r', "\u240D"},  // SYMBOL FOR CARRIAGE RETURN
    {'\n', "\u240A"},  // SYMBOL FOR LINE FEED
};

std::string_view LoneBreakPicture(char c) {
  for (const TLoneBreakPicture& entry : kLoneBreakPictures)
    if (c == entry.Character) return entry.Picture;
  return {};
}

}  // namespace

void AddShownLogText(std::string& shown, std::string_view utf8, std::string_view line_break) {
  for (;;) {
    // One pass over the text (find_first_of would search the set for every character).
    const auto found =
        std::find_if(utf8.begin(), utf8.end(), [](char c) { return c == '\r' || c == '\n'; });
    shown.append(utf8.begin(), found);
    if (found == utf8.end()) return;
    const std::size_t at = static_cast<std::size_t>(found - utf8.begin());
    // At the end of the text substr yields one character, so a closing CR counts as a lone one.
    if (utf8.substr(at, 2) == "\r\n") {
      shown.append(line_break);
      utf8.remove_prefix(at + 2);
    } else {
      shown.append(LoneBreakPicture(utf8[at]));
      utf8.remove_prefix(at + 1);
    }
  }
}

// With "\n" as the break, "a" and "b" become "a\nb\n" after an empty last line and "\na\nb" after
// one that holds text.
bool AddLogLine(std::string& insertion, bool last_line_empty, std::string_view text, bool cut,
                std::string_view line_break) {
  const std::size_t start = insertion.size();
  if (!last_line_empty) insertion.append(line_break);
  AddShownLogText(insertion, text, line_break);
  if (last_line_empty && !cut) insertion.append(line_break);
  const std::string_view piece = std::string_view(insertion).substr(start);
  // Only an empty text that was cut, on an empty last line, adds nothing; the flag then stays
  // true.
  return piece.empty() ? last_line_empty : piece.ends_with(line_break);
}

bool AddLogLines(std::string& insertion, bool last_line_empty, const TLogBatch& lines,
                 std::string_view line_break) {
  for (std::size_t i = 0; i < lines.Size(); ++i) {
    const TLogBatch::TItem item = lines[i];
    last_line_empty = AddLogLine(insertion, last_line_empty, item.Text, item.Cut, line_break);
  }
  return last_line_empty;
}

}  // namespace dbtap
