#pragma once

#include <span>
#include <string_view>

namespace dbtap {

// The door to the log: where the tracer, and anything else that adds trace
// lines, writes them, through AppendLogLine alone. The window's sink is its
// log's hand-off to the main thread (app/core/LogHandOff.h); tests and
// benchmarks have collectors of their own. Each line is UTF-8 text; a CR LF
// inside it starts a new line of the log, a zero byte ends what is shown of
// it.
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

  // Appends one line.
  void AppendLogLine(std::string_view text) { Append(std::span(&text, 1)); }
  // Appends the lines of one trace, in order, in one step: they stay together
  // and cost a sink shared by threads one hand-over, not one per line.
  void AppendLogLine(std::span<const std::string_view> lines) { Append(lines); }

 private:
  // What the sink does with the lines of one call.
  virtual void Append(std::span<const std::string_view> lines) = 0;
};

}  // namespace dbtap
