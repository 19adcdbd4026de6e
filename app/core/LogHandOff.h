#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <span>
#include <string_view>
#include <thread>

#include "app/core/LogBatch.h"
#include "trace/LogSink.h"

namespace dbtap {

// The log's hand-off between the relay threads and the main thread, bounded
// by the memory its lines hold: the window's log sink, the one door every
// trace line goes through.
//
// Any thread appends; the line (or the lines of one call, together) is queued
// under a short lock. The first line queued after the main thread last took
// the queue calls `wake` (still under the lock), which asks the main thread to
// come and take everything queued so far: one wake-up carries many lines. A
// wake-up that could not be sent (`wake` returned false) is tried again by the
// next call that queues a line.
//
// Lines count against the bound from when they are queued until the main
// thread has shown them and released their batch. A call whose lines might
// take the queue past the bound (each line counted as if it started a batch
// of its own) waits until the main thread has released enough (lines alone
// bigger than the bound go in once nothing else is held). How long that is
// depends on the main thread alone: the log pump releases lines after each
// insertion into the box, in runs at most a frame apart (16 to 100 ms,
// LogPump.h), so a relay thread waits for at most about a frame and one
// insertion, which grows with the log where the box's work does (Windows'
// EDIT control; bench/README.md has its figures); while the main thread is
// kept from running (a modal loop of the system's, a debugger) the wait lasts
// as long. The main thread
// itself (the one that created the hand-off) never waits, nor does a relay
// thread ever wait on another.
//
// Once closed, lines are dropped, no thread waits any more and `wake` is never
// called again, so the object may outlive the window for relay threads that
// are still finishing.
class TLogHandOff final : public TLogSink {
 public:
  TLogHandOff(std::size_t bound_bytes, std::function<bool()> wake);

  // Main thread: everything queued so far, in the order it was queued. The
  // batches still count against the bound until released.
  TLogBatches Take();
  // Main thread: `shown` (taken earlier) is no longer held; it is left empty.
  void Release(TLogBatch& shown);

  // Closing has begun: drop every queued and every later line, and let every
  // waiting thread go on.
  void Close();

  std::size_t BoundBytes() const { return bound_; }
  // The most memory the queued and taken lines held at any one time.
  std::size_t PeakBytes() const;
  // How many threads wait at the bound now.
  int Waiting() const;
  // The memory the lines not shown and released yet hold now.
  std::size_t HeldBytes() const;

 private:
  // The lines of one call go in together: no other thread's line comes
  // between them, and they wait at the bound as one.
  void Append(std::span<const std::string_view> lines) override;
  // Whether queuing `lines` now keeps the held memory within the bound.
  bool HasRoomFor(std::span<const std::string_view> lines) const;
  // Under the lock, with room: adds `text` to the queue.
  void Queue(std::string_view text);

  const std::size_t bound_;
  const std::thread::id main_thread_ = std::this_thread::get_id();
  mutable std::mutex mutex_;
  std::condition_variable room_;
  TLogBatches pending_;
  std::size_t held_ = 0;
  std::size_t peak_ = 0;
  int waiting_ = 0;
  bool wake_sent_ = false;
  bool closed_ = false;
  std::function<bool()> wake_;
};

}  // namespace dbtap
