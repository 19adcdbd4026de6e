/*
 * Gathers lines back to back in one buffer, noting where each ends, and hands them to the sink as
 * views.
 */
#include "trace/TraceLog.h"

#include "blocks/AppendText.h"

namespace dbtap {

void AppendSizedLine(std::string& out, std::string_view what, std::size_t length) {
  out.append(what);
  out.append(" (");
  AppendDecimal(out, static_cast<std::int64_t>(length));
  out.append(" bytes)");
}

void TTraceLog::EndLine() {
  ends_[lines_++] = text_.size();
  if (lines_ == kLinesPerHandOver) Flush();
}

void TTraceLog::Flush() {
  std::array<std::string_view, kLinesPerHandOver> lines;
  std::size_t begin = 0;
  for (std::size_t i = 0; i < lines_; ++i) {
    // Ends of 5 and 12 give the ranges 0 to 5 and 5 to 12. Views are made only now, as a growing
    // text_ may move.
    lines[i] = std::string_view(text_).substr(begin, ends_[i] - begin);
    begin = ends_[i];
  }
  if (lines_ > 0) sink_.AppendLogLine(std::span(lines.data(), lines_));
  lines_ = 0;
  text_.clear();
}

}  // namespace dbtap
