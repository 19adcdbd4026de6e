#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "trace/LogSink.h"

namespace dbtap {

// Appends "`what` (N bytes)": the line of a send shown by its size alone.
void AppendSizedLine(std::string& out, std::string_view what, std::size_t length);

// Writes the lines of one trace. The lines are built one after the other in
// one buffer and handed to the sink together: when the trace ends (Flush), or
// earlier once kLinesPerHandOver lines are waiting.
class TTraceLog {
 public:
  explicit TTraceLog(TLogSink& sink) : sink_(sink) { text_.reserve(kTypicalTraceLength); }

  // Appends one line holding what `render(std::string&)` writes, with nothing
  // before it (the operation line).
  template <class Render>
  void LogLine(Render&& render) {
    render(text_);
    EndLine();
  }

  // Appends one detail line: a TAB character, `label`, then what
  // `render(std::string&)` writes.
  template <class Render>
  void LogDetail(std::string_view label, Render&& render) {
    text_.push_back('\t');
    text_.append(label);
    render(text_);
    EndLine();
  }

  // Hands the waiting lines to the sink.
  void Flush();

 private:
  // Room for the lines of most requests without growing the buffer.
  static constexpr std::size_t kTypicalTraceLength = 512;
  static constexpr std::size_t kLinesPerHandOver = 16;

  void EndLine();

  TLogSink& sink_;
  std::string text_;
  std::array<std::size_t, kLinesPerHandOver> ends_{};
  std::size_t lines_ = 0;
};

}  // namespace dbtap
