#pragma once

#include <span>
#include <string_view>

namespace dbtap {

// The door to the log: where the tracer, and anything else that adds trace
// lines, writes them. The window's sink is its log's hand-off to the main
// thread (app/core/LogHandOff.h); tests and benchmarks have collectors of
// their own. One call of AppendLogLine appends one line of UTF-8 text; a
// CR LF inside the text starts a new line of the log, a zero byte ends what
// is shown of it.
//
// Any relay thread may call at any time, several at once; the lines of one
// call go in whole, never mixed with another call's. A call may wait: a sink
// that bounds the lines it holds makes the calling thread wait at its bound
// until its reader has caught up, and that thread's connection relays nothing
// meanwhile. A sink never makes a relay thread wait on another relay thread,
// nor on anything a relay thread holds. The window's hand-off says how long
// its waits last (LogHandOff.h).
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
