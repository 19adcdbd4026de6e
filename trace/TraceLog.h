#pragma once

#include <string>
#include <string_view>

#include "LogSink.h"

namespace dbtap {

// Writes the lines of one trace. Every line is built in one buffer that all
// lines of the trace reuse, then handed to the sink as a whole.
class TTraceLog {
 public:
  explicit TTraceLog(TLogSink& sink) : sink_(sink) { line_.reserve(kTypicalLineLength); }

  // Appends one line holding what `render(std::string&)` writes, with nothing
  // before it (the operation line).
  template <class Render>
  void LogLine(Render&& render) {
    line_.clear();
    render(line_);
    sink_.AppendLogLine(line_);
  }

  // Appends one detail line: a TAB character, `label`, then what
  // `render(std::string&)` writes.
  template <class Render>
  void LogDetail(std::string_view label, Render&& render) {
    line_.assign(1, '\t');
    line_.append(label);
    render(line_);
    sink_.AppendLogLine(line_);
  }

 private:
  // Room for the lines of most requests without growing the buffer.
  static constexpr std::size_t kTypicalLineLength = 256;

  TLogSink& sink_;
  std::string line_;
};

}  // namespace dbtap
