#pragma once

#include <asio/io_context.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

#include "relay/hook/RelayConnection.h"
#include "relay/settings/RelaySettings.h"

namespace dbtap {

// The concurrency hint the relay's event loops (the listener's, each
// worker's) are made with: whether a socket's operations may be started from
// a thread other than its loop's own, and so need a lock each. On POSIX
// systems every socket is touched by one thread only (the listener accepts
// plain sockets, and the worker that is handed one alone registers it with its
// event loop), so only posting work across threads takes a lock. On Windows
// the listener accepts each client straight onto its worker's event loop
// (Asio's accept), so a socket's operations start on two threads.
#ifdef _WIN32
inline constexpr int kRelayLoopConcurrency = 1;
#else
inline constexpr int kRelayLoopConcurrency = ASIO_CONCURRENCY_HINT_UNSAFE_IO;
#endif

// Counts the live relayed connections so that switching the relay off can
// wait, in bounded slices, for the last of them to end.
class TLinkCounter {
 public:
  void Add();
  void Remove();
  std::size_t Count() const;

  // Waits until no connection is left or `limit` has passed, waking at least
  // every `slice` to look again. Returns true when none is left.
  bool WaitForNone(std::chrono::milliseconds limit, std::chrono::milliseconds slice);

 private:
  mutable std::mutex mutex_;
  std::condition_variable none_left_;
  std::size_t count_ = 0;
};

inline void TLinkCounter::Add() {
  std::lock_guard lock(mutex_);
  ++count_;
}

inline void TLinkCounter::Remove() {
  std::lock_guard lock(mutex_);
  if (--count_ == 0) none_left_.notify_all();
}

inline std::size_t TLinkCounter::Count() const {
  std::lock_guard lock(mutex_);
  return count_;
}

inline bool TLinkCounter::WaitForNone(std::chrono::milliseconds limit,
                                      std::chrono::milliseconds slice) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::unique_lock lock(mutex_);
  for (;;) {
    if (count_ == 0) return true;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return false;
    none_left_.wait_until(lock, std::min(deadline, now + slice));
  }
}

// What every thread of one switched-on relay shares. Fixed when the relay is
// switched on, except the stop flag and the connection count. Threads that
// outlive the shutdown wait keep it alive through their own reference.
struct TRelayContext {
  TRelaySettings settings;
  std::function<void(TRelayConnection&)> on_connect;
  std::optional<std::uint32_t> target_address;  // none: every connection is closed at once
  std::atomic<bool> stopping{false};
  TLinkCounter links;
};

}  // namespace dbtap
