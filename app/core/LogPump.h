#pragma once

#include <chrono>
#include <memory>

#include "LogHandOff.h"
#include "LogView.h"

namespace dbtap {

// What a window gives the log pump: wake-ups and a timer on its main thread.
class TLogPumpHost {
 public:
  virtual ~TLogPumpHost() = default;

  // Any thread, under the hand-off's lock (do nothing more than post): makes
  // the main thread call TLogPump::Wake() soon. Never called after Close().
  virtual void PostWake() = 0;

  // Main thread: makes the main thread call TLogPump::Run() once, `delay` from
  // now, replacing any run asked for earlier and not yet made.
  virtual void ScheduleRun(std::chrono::milliseconds delay) = 0;
};

// Moves trace lines from the relay threads into the log box: the relay threads
// append to HandOff(); the main thread takes the lines and shows them, each
// run inserting as much as fits in a time budget, then leaving the event loop
// to paint and take input before the next run.
class TLogPump {
 public:
  TLogPump(TLogView& view, TLogPumpHost& host);
  ~TLogPump();  // closes
  TLogPump(const TLogPump&) = delete;
  TLogPump& operator=(const TLogPump&) = delete;

  // The relay threads' end of the log; shared, so that a connection still
  // finishing after the window is gone writes into a closed hand-off.
  const std::shared_ptr<TLogHandOff>& HandOff() const { return handOff_; }

  // Main thread: lines are waiting (the host's answer to PostWake).
  void Wake();
  // Main thread: the run asked for with ScheduleRun is due.
  void Run();
  // Main thread: closing has begun; lines not shown yet, and every later one,
  // are dropped, and no relay thread waits on the log any more.
  void Close();

 private:
  // One run shows batches of lines until this much time has gone.
  static constexpr std::chrono::milliseconds Budget{10};

  TLogView& view_;
  TLogPumpHost& host_;
  std::shared_ptr<TLogHandOff> handOff_;
  TLogBatches taken_;  // taken from the hand-off, shown up to takenNext_
  std::size_t takenNext_ = 0;
};

}  // namespace dbtap
