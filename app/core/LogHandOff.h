#pragma once

#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "LogSink.h"

namespace dbtap {

// Lines handed over to the main thread, kept packed: the texts one after the
// other in one buffer, each item remembering where it ends. A text is kept
// only up to its first zero byte, which ends what the log shows of it.
//
// A batch is small (Full) so that adding a line never copies much while the
// hand-off's lock is held, however far the window falls behind.
class TLogBatch {
 public:
  static constexpr std::size_t MaxLines = 1024;
  static constexpr std::size_t MaxBytes = 64 * 1024;

  struct TItem {
    std::string_view Text;
    bool Cut;  // a zero byte ended the text
  };

  void Add(std::string_view text);
  std::size_t Size() const { return ends_.size(); }
  bool Empty() const { return ends_.empty(); }
  bool Full() const { return ends_.size() >= MaxLines || bytes_.size() >= MaxBytes; }
  TItem operator[](std::size_t index) const;

 private:
  struct TEnd {
    std::size_t End;
    bool Cut;
  };
  std::string bytes_;
  std::vector<TEnd> ends_;
};

using TLogBatches = std::vector<TLogBatch>;

// The log's hand-off between the relay threads and the main thread. Any
// thread appends; the line is queued under a short lock, never waiting for the
// window. The first line queued after the main thread last took the queue calls
// `wake` (still under the lock), which asks the main thread to come and take
// everything queued so far: one wake-up carries many lines. Once closed, lines
// are dropped and `wake` is never called again, so the object may outlive the
// window for relay threads that are still finishing.
class TLogHandOff final : public TLogSink {
 public:
  explicit TLogHandOff(std::function<void()> wake) : wake_(std::move(wake)) {}

  void AppendLogLine(std::string_view text) override;

  // Main thread: everything queued so far, in the order it was queued.
  TLogBatches Take();

  // Closing has begun: drop every queued and every later line.
  void Close();

 private:
  std::mutex mutex_;
  TLogBatches pending_;
  bool wakeSent_ = false;
  bool closed_ = false;
  std::function<void()> wake_;
};

}  // namespace dbtap
