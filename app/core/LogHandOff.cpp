#include "LogHandOff.h"

#include <algorithm>
#include <utility>

namespace dbtap {

TLogHandOff::TLogHandOff(std::size_t boundBytes, std::function<void()> wake)
    : bound_(boundBytes), wake_(std::move(wake)) {}

bool TLogHandOff::HasRoomFor(std::string_view text) const {
  if (!pending_.empty() && pending_.back().Fits(text)) return true;
  return held_ == 0 || held_ + TLogBatch::RoomFor(text) <= bound_;
}

void TLogHandOff::AppendLogLine(std::string_view text) {
  std::unique_lock lock(mutex_);
  if (!closed_ && !HasRoomFor(text) && std::this_thread::get_id() != mainThread_) {
    ++waiting_;
    room_.wait(lock, [&] { return closed_ || HasRoomFor(text); });
    --waiting_;
  }
  if (closed_) return;
  if (!pending_.empty() && pending_.back().Fits(text)) {
    pending_.back().Add(text);
  } else {
    pending_.emplace_back().Add(text);
    held_ += pending_.back().HeldBytes();
    peak_ = std::max(peak_, held_);
  }
  if (!wakeSent_) {
    wakeSent_ = true;
    wake_();
  }
}

TLogBatches TLogHandOff::Take() {
  TLogBatches taken;
  std::lock_guard lock(mutex_);
  std::swap(taken, pending_);
  wakeSent_ = false;
  return taken;
}

void TLogHandOff::Release(TLogBatch& shown) {
  if (shown.Empty()) return;
  const std::size_t bytes = shown.HeldBytes();
  shown = TLogBatch();
  std::lock_guard lock(mutex_);
  if (closed_) return;
  held_ -= bytes;
  if (waiting_ > 0) room_.notify_all();
}

void TLogHandOff::Close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  pending_.clear();
  held_ = 0;
  wake_ = nullptr;
  room_.notify_all();
}

std::size_t TLogHandOff::PeakBytes() const {
  std::lock_guard lock(mutex_);
  return peak_;
}

}  // namespace dbtap
