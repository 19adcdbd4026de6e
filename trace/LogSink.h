#pragma once

#include <span>
#include <string_view>

namespace dbtap {

// Where the tracer writes its lines. The window implements it (its log box);
// tests implement it with a collector. One call of AppendLogLine appends one
// line of UTF-8 text; a CR LF inside the text starts a new line of the log, a
// zero byte ends what is shown of it.
//
// Implementations must accept calls from any relay thread at any time and
// must never block the caller for long: the caller is on the relay's path.
class TLogSink {
 public:
  virtual ~TLogSink() = default;
  virtual void AppendLogLine(std::string_view text) = 0;

  // Appends the lines of one trace, in order. A sink shared by threads
  // overrides it to take them in one step, so that they stay together and
  // cost it one hand-over instead of one per line.
  virtual void AppendLogLines(std::span<const std::string_view> lines) {
    for (const std::string_view line : lines) AppendLogLine(line);
  }
};

}  // namespace dbtap
