/*
 * Moves queued log lines into the text box in short runs on the main thread. The hand-off posts a
 * wake-up, Wake schedules a Run, and Run takes batches, joins them into insertions, appends these
 * and releases the batches, which gives waiting threads room. A run that does not drain the queue
 * schedules the next one itself. Once the box refuses text, full_ stays set and later lines are
 * released without being shown, while notes tell the user of it.
 */
#include "app/core/LogPump.h"

#include <ctime>
#include <exception>
#include <utility>

#include "app/core/LogPlacement.h"

namespace dbtap {
namespace {

// The local time of day now, as the notes give it.
std::string LocalTimeNow() {
  const std::time_t now = std::time(nullptr);
  char text[32] = "";
  if (const std::tm* local = std::localtime(&now))  // main thread only
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", local);
  return text;
}

}  // namespace

TLogPump::TLogPump(TLogView& view, TLogPumpHost& host)
    : view_(view),
      host_(host),
      hand_off_(std::make_shared<TLogHandOff>(kBoundBytes, [this] { return host_.PostWake(); })) {}

TLogPump::~TLogPump() {
  // Makes the hand-off drop the callback that points to this pump, as other owners may keep the
  // hand-off alive longer.
  Close();
}

std::string TLogPump::FullNote(std::string_view since) {
  return "dbtap: the log is full; trace lines from " + std::string(since) + " on are not shown.";
}

std::string TLogPump::LostNote(std::size_t lines, std::string_view since, std::string_view what) {
  return "dbtap: " + std::to_string(lines) + (lines == 1 ? " trace line" : " trace lines") +
         " from " + std::string(since) + " could not be shown: " + std::string(what);
}

void TLogPump::Wake() {
  if (run_scheduled_) return;
  // With a frame of 16 ms and the last run 10 ms ago, 6 ms remain; a frame already over gives a
  // negative wait, raised to 0.
  const TClock::duration wait = last_run_ + frame_ - TClock::now();
  ScheduleRun(
      std::max(std::chrono::ceil<std::chrono::milliseconds>(wait), std::chrono::milliseconds(0)));
}

void TLogPump::ScheduleRun(std::chrono::milliseconds delay) {
  // A timer that could not be had leaves the flag false, so the next Wake tries again.
  run_scheduled_ = host_.ScheduleRun(delay);
}

void TLogPump::Run() {
  run_scheduled_ = false;
  last_run_ = TClock::now();
  std::size_t lines = 0;
  // Stays false when an exception cuts the run short, so another run follows.
  bool drained = false;
  try {
    drained = InsertWaiting(lines);
    if (lines > 0) view_.ShowEnd();
  } catch (const std::exception& failure) {
    DropTaken(failure.what());
  } catch (...) {
    DropTaken("unknown exception");
  }
  frame_ = lines >= kBusyLines ? kBusyFrame : kFrame;
  if (!drained) ScheduleRun(std::chrono::milliseconds(0));  // behind: go on once painted
}

bool TLogPump::InsertWaiting(std::size_t& lines) {
  InsertNotes();
  // The budget is checked between insertions, so a single long one can overrun it.
  while (TClock::now() - last_run_ < kBudget) {
    if (taken_next_ == taken_.size()) {
      taken_ = hand_off_->Take();
      taken_next_ = 0;
      if (taken_.empty()) return true;  // the next line handed over wakes the pump
    }
    lines += InsertSomeTaken();
  }
  return false;
}

std::size_t TLogPump::InsertSomeTaken() {
  const std::size_t most = std::max(kInsertionBytes, view_.LeastInsertionBytes());
  insertion_.clear();
  bool last_line_empty = full_ || view_.LastLineEmpty();
  std::size_t next = taken_next_;
  std::size_t lines = 0;
  // Whole batches go in until the size is reached, so the last may exceed it; when full_ is set
  // nothing is added and the loop passes over every taken batch.
  for (; next < taken_.size() && insertion_.size() < most; ++next) {
    if (!full_)
      last_line_empty = AddLogLines(insertion_, last_line_empty, taken_[next], view_.LineBreak());
    lines += taken_[next].Size();
  }
  if (!insertion_.empty() && !view_.AppendAtEnd(insertion_)) {
    BecomeFull();
    InsertNotes();
  }
  // The position moves only after the append, so if that throws, DropTaken still counts and
  // releases these batches.
  Release(std::exchange(taken_next_, next), next);
  return full_ ? 0 : lines;
}

void TLogPump::InsertNotes() {
  if (notes_.empty()) return;
  insertion_.clear();
  bool last_line_empty = view_.LastLineEmpty();
  for (const std::string& note : notes_)
    last_line_empty = AddLogLine(insertion_, last_line_empty, note, false, view_.LineBreak());
  if (view_.AppendAtEnd(insertion_))
    notes_.clear();
  else
    BecomeFull();  // the notes are tried again by the next run
}

void TLogPump::Release(std::size_t from, std::size_t to) {
  for (std::size_t i = from; i < to; ++i) hand_off_->Release(taken_[i]);
}

void TLogPump::BecomeFull() {
  if (full_) return;
  full_ = true;
  notes_.push_back(FullNote(LocalTimeNow()));
}

void TLogPump::DropTaken(std::string_view what) noexcept {
  try {
    std::size_t lines = 0;
    for (std::size_t i = taken_next_; i < taken_.size(); ++i) lines += taken_[i].Size();
    // Released before the note is built, so a failure there cannot keep relay threads waiting for
    // this room.
    Release(taken_next_, taken_.size());
    taken_.clear();
    taken_next_ = 0;
    if (lines > 0) notes_.push_back(LostNote(lines, LocalTimeNow(), what));
    InsertNotes();
  } catch (...) {  // what is not told yet waits for the next run
  }
}

void TLogPump::Note(std::string text) {
  notes_.push_back(std::move(text));
  if (!run_scheduled_) ScheduleRun(std::chrono::milliseconds(0));
}

void TLogPump::Close() {
  // Closing the hand-off zeroes its count, so the taken batches can go without Release; a second
  // Close does no harm.
  hand_off_->Close();
  taken_.clear();
  taken_next_ = 0;
}

}  // namespace dbtap
