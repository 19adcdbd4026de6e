#include "LogPump.h"

#include <string>

#include "LogPlacement.h"

namespace dbtap {

TLogPump::TLogPump(TLogView& view, TLogPumpHost& host)
    : view_(view),
      host_(host),
      handOff_(std::make_shared<TLogHandOff>([this] { host_.PostWake(); })) {}

TLogPump::~TLogPump() {
  Close();
}

void TLogPump::Wake() {
  host_.ScheduleRun(std::chrono::milliseconds(0));
}

void TLogPump::Run() {
  const auto start = std::chrono::steady_clock::now();
  bool shown = false;
  for (;;) {
    if (takenNext_ == taken_.size()) {
      taken_ = handOff_->Take();
      takenNext_ = 0;
      if (taken_.empty()) break;  // the next line handed over wakes the pump
    }
    TLogBatch& batch = taken_[takenNext_++];
    std::string insertion;
    AddLogLines(insertion, view_.LastLineEmpty(), batch, view_.LineBreak());
    if (!insertion.empty()) view_.AppendAtEnd(insertion);
    batch = TLogBatch();
    shown = true;
    if (std::chrono::steady_clock::now() - start >= Budget) {
      host_.ScheduleRun(std::chrono::milliseconds(0));
      break;
    }
  }
  if (shown) view_.ShowEnd();
}

void TLogPump::Close() {
  handOff_->Close();
  taken_.clear();
  takenNext_ = 0;
}

}  // namespace dbtap
