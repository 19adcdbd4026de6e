#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace dbtap::test {

// The same seed gives the same bytes on every run.
std::vector<std::uint8_t> RandomBytes(std::size_t length, std::uint32_t seed);

// 64-bit FNV-1a, fed in pieces.
struct TChecksum {
  std::uint64_t Value = 1469598103934665603ull;
  void Add(const std::uint8_t* data, std::size_t length);
};

// Polls `condition` until it holds or `bound` passes; returns whether it held.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds bound);

// How long switching a relay off may take in a test when no handler holds on.
// The relay waits up to its ShutdownWait (5000 ms) only for a thread that
// holds on in a handler; every other connection is closed at once by its
// worker, which takes milliseconds even for a thousand clients. Two seconds
// is a wide margin around that which a busy machine still meets under the
// sanitizers, and far enough below the wait to tell connections closed at
// once from connections that merely ended when the wait ran out.
inline constexpr std::chrono::milliseconds kSwitchOffBound{2000};

}  // namespace dbtap::test
