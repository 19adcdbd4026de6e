/*
 * Keeps a mutex-guarded count of live connections and wakes waiters when it drops to zero.
 */
#include "LinkCounter.h"

#include <algorithm>

namespace dbtap {

void TLinkCounter::Add() {
  std::lock_guard lock(mutex_);
  ++count_;
}

void TLinkCounter::Remove() {
  std::lock_guard lock(mutex_);
  // Each Remove needs an earlier Add, or the unsigned count would wrap.
  if (--count_ == 0) none_left_.notify_all();
}

bool TLinkCounter::WaitForNone(std::chrono::milliseconds limit, std::chrono::milliseconds slice) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::unique_lock lock(mutex_);
  for (;;) {
    if (count_ == 0) return true;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return false;
    // With a 1000 ms limit and 300 ms slices, waits end by about 300, 600, 900 and 1000 ms; the
    // loop rechecks the count after each, so a spurious wakeup is harmless.
    none_left_.wait_until(lock, std::min(deadline, now + slice));
  }
}

}  // namespace dbtap
