/*
 * Makes repeatable pseudo-random bytes, checksums data piece by piece and polls a condition
 * against a deadline.
 */
#include "tests/support/TestData.h"

#include <random>
#include <thread>

namespace dbtap::test {

std::vector<std::uint8_t> RandomBytes(std::size_t length, std::uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<std::uint8_t> bytes(length);
  for (auto& byte : bytes) byte = static_cast<std::uint8_t>(random());
  return bytes;
}

void TChecksum::Add(const std::uint8_t* data, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i) {
    // The product wraps modulo 2^64. All state is in Value, so how the data is split between calls
    // doesn't change the result.
    Value = (Value ^ data[i]) * 1099511628211ull;
  }
}

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds bound) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (!condition()) {
    // The clock is read only after the condition failed, so even a zero bound checks it once.
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace dbtap::test
