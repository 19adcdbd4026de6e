#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace dbtap {

// Counts the live relayed connections so that switching the relay off can
// wait, in bounded slices, for the last of them to end.
class TLinkCounter {
 public:
  void Add();
  void Remove();

  // Waits until no connection is left or `limit` has passed, waking at least
  // every `slice` to look again. Returns true when none is left.
  bool WaitForNone(std::chrono::milliseconds limit, std::chrono::milliseconds slice);

 private:
  std::mutex mutex_;
  std::condition_variable none_left_;
  std::size_t count_ = 0;
};

}  // namespace dbtap
