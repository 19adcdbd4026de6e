#pragma once

#include <chrono>
#include <memory>
#include <string>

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

// Moves trace lines from the relay threads into the log box. The relay threads
// append to HandOff(); the main thread takes the lines at display rate: at most
// one run a frame, each inserting everything waiting as one edit and showing
// the end once, so the box's work for each run is shared by many lines.
// A run stops after a time budget and the rest follows at once, after the event
// loop has painted and taken input.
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
  using TClock = std::chrono::steady_clock;

  // The most memory lines waiting for the window may hold: at 40 bytes a
  // line, over a second of a busy server's trace.
  static constexpr std::size_t BoundBytes = 8 << 20;
  // As often as the box gets lines: a frame of the display; when the last run
  // brought many lines, nobody reads them one by one and a longer frame spares
  // the box's work that is the same for every run (layout of the visible
  // lines, scrolling, painting).
  static constexpr std::chrono::milliseconds Frame{16};
  static constexpr std::chrono::milliseconds BusyFrame{100};
  static constexpr std::size_t BusyLines = 64;
  // One run inserts lines until this much time has gone ...
  static constexpr std::chrono::milliseconds Budget{30};
  // ... checking the time after each insertion of about this much text.
  static constexpr std::size_t InsertionBytes = 128 * 1024;

  // Inserts taken batches from takenNext_ on, about InsertionBytes of text, as
  // one edit, and releases them; returns how many lines they held.
  std::size_t InsertSomeTaken();

  TLogView& view_;
  TLogPumpHost& host_;
  std::shared_ptr<TLogHandOff> handOff_;
  TLogBatches taken_;  // taken from the hand-off, shown up to takenNext_
  std::size_t takenNext_ = 0;
  std::string insertion_;  // reused, so its room is allocated once
  bool runScheduled_ = false;
  TClock::time_point lastRun_;
  std::chrono::milliseconds frame_ = Frame;  // from the last run to the next
};

}  // namespace dbtap
