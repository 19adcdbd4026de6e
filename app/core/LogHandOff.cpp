/*
 * Queues lines from several threads in batches and accounts for the memory those batches hold.
 * Append waits for room, queues the lines and asks for a wake-up; Take hands the queue over
 * without lowering held_, which Release does batch by batch as it rouses waiting threads. One
 * mutex guards the queue, the counters and the flags.
 */
#include "app/core/LogHandOff.h"

#include <algorithm>
#include <utility>

namespace dbtap {

TLogHandOff::TLogHandOff(std::size_t bound_bytes, std::function<bool()> wake)
    : bound_(bound_bytes), wake_(std::move(wake)) {}

bool TLogHandOff::HasRoomFor(std::span<const std::string_view> lines) const {
  if (!pending_.empty() && pending_.back().Fits(lines)) return true;
  // At worst every line starts a batch of its own.
  std::size_t room = 0;
  for (const std::string_view text : lines) room += TLogBatch::RoomFor(text);
  // With nothing held even a call bigger than the bound passes, since no later release could make
  // more room for it.
  return held_ == 0 || held_ + room <= bound_;
}

void TLogHandOff::Append(std::span<const std::string_view> lines) {
  // Room comes from the main thread's own releases, so waiting there would never end.
  const bool may_wait = std::this_thread::get_id() != main_thread_;
  std::unique_lock lock(mutex_);
  if (!closed_ && !HasRoomFor(lines) && may_wait) {
    ++waiting_;
    room_.wait(lock, [&] { return closed_ || HasRoomFor(lines); });
    --waiting_;
  }
  // Checked again because the wait also ends when the hand-off is closed.
  if (closed_ || lines.empty()) return;
  for (const std::string_view text : lines) Queue(text);
  if (!wake_sent_) wake_sent_ = wake_();
}

void TLogHandOff::Queue(std::string_view text) {
  if (!pending_.empty() && pending_.back().Fits(text)) {
    pending_.back().Add(text);
  } else {
    pending_.emplace_back().Add(text);
    held_ += pending_.back().HeldBytes();
    peak_ = std::max(peak_, held_);
  }
}

TLogBatches TLogHandOff::Take() {
  TLogBatches taken;
  std::lock_guard lock(mutex_);
  std::swap(taken, pending_);
  // Reset under the same lock as the swap, so a line queued after it sends a new wake-up.
  wake_sent_ = false;
  return taken;
}

void TLogHandOff::Release(TLogBatch& shown) {
  if (shown.Empty()) return;
  // Read before the batch is emptied; it equals what Queue added, as later lines never change the
  // capacity.
  const std::size_t bytes = shown.HeldBytes();
  shown = TLogBatch();
  std::lock_guard lock(mutex_);
  // Close has already set held_ to 0, and subtracting would wrap the unsigned count.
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

std::size_t TLogHandOff::HeldBytes() const {
  std::lock_guard lock(mutex_);
  return held_;
}

int TLogHandOff::Waiting() const {
  std::lock_guard lock(mutex_);
  return waiting_;
}

}  // namespace dbtap
