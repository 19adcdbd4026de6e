#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/LogHandOff.h"
#include "app/core/LogView.h"

namespace dbtap {

// What a window gives the log pump: wake-ups and a timer on its main thread.
class TLogPumpHost {
 public:
  virtual ~TLogPumpHost() = default;

  // Any thread, under the hand-off's lock (do nothing more than post): makes
  // the main thread call TLogPump::Wake() soon. Never called after Close().
  // Returns false when the wake-up could not be sent; the next line handed
  // over asks again, and the host should come back by itself meanwhile.
  virtual bool PostWake() = 0;

  // Main thread: makes the main thread call TLogPump::Run() once, `delay` from
  // now, replacing any run asked for earlier and not yet made. Returns false
  // when no run could be asked for; the next Wake() asks again.
  virtual bool ScheduleRun(std::chrono::milliseconds delay) = 0;
};

// Moves trace lines from the relay threads into the log box. The relay threads
// append to HandOff(); the main thread takes the lines at display rate: at most
// one run a frame, each inserting everything waiting as one edit and showing
// the end once, so the box's work for each run is shared by many lines.
// A run stops after a time budget and the rest follows at once, after the event
// loop has painted and taken input.
//
// Nothing is lost without a word. When the box cannot take more text, the log
// says so once, in a line of its own (FullNote), and from then on lines are
// taken and dropped, so the relay goes on. Lines a run could not show because
// of an exception are told the same way (LostNote); no exception leaves Run().
class TLogPump {
 public:
  TLogPump(TLogView& view, TLogPumpHost& host);
  ~TLogPump();  // closes
  TLogPump(const TLogPump&) = delete;
  TLogPump& operator=(const TLogPump&) = delete;

  // The relay threads' end of the log; shared, so that a connection still
  // finishing after the window is gone writes into a closed hand-off.
  const std::shared_ptr<TLogHandOff>& HandOff() const { return hand_off_; }

  // Main thread: lines are waiting (the host's answer to PostWake).
  void Wake();
  // Main thread: the run asked for with ScheduleRun is due.
  void Run();
  // Main thread: closing has begun; lines not shown yet, and every later one,
  // are dropped, and no relay thread waits on the log any more.
  void Close();

  // Main thread: shows `text`, one of dbtap's own notes about the log (it is
  // full, lines were lost, a window message failed), as a line of its own at
  // the next run, after the lines taken before it, even once the log is full.
  // Trace lines never come this way: they all go through the hand-off.
  void Note(std::string text);

  // The notes, for a time of day such as "2026-12-17 14:03:27".
  static std::string FullNote(std::string_view since);
  static std::string LostNote(std::size_t lines, std::string_view since, std::string_view what);

 private:
  using TClock = std::chrono::steady_clock;

  // The most memory lines waiting for the window may hold: at 40 bytes a
  // line, over a second of a busy server's trace.
  static constexpr std::size_t kBoundBytes = 8 << 20;
  // As often as the box gets lines: a frame of the display; when the last run
  // brought many lines, nobody reads them one by one and a longer frame spares
  // the box's work that is the same for every run (layout of the visible
  // lines, scrolling, painting).
  static constexpr std::chrono::milliseconds kFrame{16};
  static constexpr std::chrono::milliseconds kBusyFrame{100};
  static constexpr std::size_t kBusyLines = 64;
  // One run inserts lines until this much time has gone ...
  static constexpr std::chrono::milliseconds kBudget{30};
  // ... checking the time after each insertion of about this much text.
  static constexpr std::size_t kInsertionBytes = 128 * 1024;

  // Inserts the notes, then lines until the budget is spent; returns whether
  // the hand-off was emptied, and adds the lines shown to `lines`.
  bool InsertWaiting(std::size_t& lines);
  // Inserts taken batches from taken_next_ on, at least kInsertionBytes of text
  // (or what the view asks for), as one edit, and releases them; returns how
  // many lines they held. Once the log is full, only releases them.
  std::size_t InsertSomeTaken();
  // Inserts the notes waiting, if the box takes them; if not, it is full.
  void InsertNotes();
  // Releases the taken batches [from, to).
  void Release(std::size_t from, std::size_t to);
  // The box refused text: it is full from now on.
  void BecomeFull();
  // A run failed with `what`: the lines taken and not shown are dropped, and
  // told.
  void DropTaken(std::string_view what) noexcept;
  void ScheduleRun(std::chrono::milliseconds delay);

  TLogView& view_;
  TLogPumpHost& host_;
  std::shared_ptr<TLogHandOff> hand_off_;
  TLogBatches taken_;  // taken from the hand-off, shown up to taken_next_
  std::size_t taken_next_ = 0;
  std::string insertion_;           // reused, so its room is allocated once
  bool full_ = false;               // the box refused text: lines are dropped
  std::vector<std::string> notes_;  // waiting to be shown
  bool run_scheduled_ = false;
  TClock::time_point last_run_;
  std::chrono::milliseconds frame_ = kFrame;  // from the last run to the next
};

}  // namespace dbtap
