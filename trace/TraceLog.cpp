#include "TraceLog.h"

namespace dbtap {

void TTraceLog::EndLine() {
  ends_[lines_++] = text_.size();
  if (lines_ == kLinesPerHandOver) Flush();
}

void TTraceLog::Flush() {
  std::array<std::string_view, kLinesPerHandOver> lines;
  std::size_t begin = 0;
  for (std::size_t i = 0; i < lines_; ++i) {
    lines[i] = std::string_view(text_).substr(begin, ends_[i] - begin);
    begin = ends_[i];
  }
  if (lines_ > 0) sink_.AppendLogLines(std::span(lines.data(), lines_));
  lines_ = 0;
  text_.clear();
}

}  // namespace dbtap
