#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace dbtap::test {

// Test input as an exactly sized heap block, so that a sanitizer build
// catches any read past its end.
using TBytes = std::vector<std::uint8_t>;

inline TBytes Bytes(std::initializer_list<int> values) {
  TBytes bytes;
  for (const int value : values) bytes.push_back(static_cast<std::uint8_t>(value));
  return bytes;
}

}  // namespace dbtap::test
