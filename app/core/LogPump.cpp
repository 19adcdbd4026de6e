#include "LogPump.h"

#include "LogPlacement.h"

namespace dbtap {

TLogPump::TLogPump(TLogView& view, TLogPumpHost& host)
    : view_(view),
      host_(host),
      handOff_(std::make_shared<TLogHandOff>(BoundBytes, [this] { host_.PostWake(); })) {}

TLogPump::~TLogPump() {
  Close();
}

void TLogPump::Wake() {
  if (runScheduled_) return;
  runScheduled_ = true;
  const TClock::duration wait = lastRun_ + frame_ - TClock::now();
  host_.ScheduleRun(
      std::max(std::chrono::ceil<std::chrono::milliseconds>(wait), std::chrono::milliseconds(0)));
}

void TLogPump::Run() {
  runScheduled_ = false;
  lastRun_ = TClock::now();
  std::size_t lines = 0;
  bool drained = false;
  while (TClock::now() - lastRun_ < Budget) {
    if (takenNext_ == taken_.size()) {
      taken_ = handOff_->Take();
      takenNext_ = 0;
      if (taken_.empty()) {  // the next line handed over wakes the pump
        drained = true;
        break;
      }
    }
    lines += InsertSomeTaken();
  }
  if (lines > 0) view_.ShowEnd();
  frame_ = lines >= BusyLines ? BusyFrame : Frame;
  if (!drained) {  // behind: go on once the event loop has painted
    runScheduled_ = true;
    host_.ScheduleRun(std::chrono::milliseconds(0));
  }
}

std::size_t TLogPump::InsertSomeTaken() {
  insertion_.clear();
  bool lastLineEmpty = view_.LastLineEmpty();
  const std::size_t from = takenNext_;
  std::size_t lines = 0;
  for (; takenNext_ < taken_.size() && insertion_.size() < InsertionBytes; ++takenNext_) {
    lastLineEmpty = AddLogLines(insertion_, lastLineEmpty, taken_[takenNext_], view_.LineBreak());
    lines += taken_[takenNext_].Size();
  }
  if (!insertion_.empty()) view_.AppendAtEnd(insertion_);
  for (std::size_t i = from; i < takenNext_; ++i) handOff_->Release(taken_[i]);
  return lines;
}

void TLogPump::Close() {
  handOff_->Close();
  taken_.clear();
  takenNext_ = 0;
}

}  // namespace dbtap
