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
  std::uint64_t value = 1469598103934665603ull;
  void Add(const std::uint8_t* data, std::size_t length);
};

// Polls `condition` until it holds or `bound` passes; returns whether it held.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds bound);

}  // namespace dbtap::test
