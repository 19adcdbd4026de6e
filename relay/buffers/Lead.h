#pragma once

#include <asio/buffer.hpp>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

namespace dbtap {

// The first bytes of a block, taken by the receive a connection waits with:
// the event loop receives them as soon as the socket is readable, with no
// re-arming per wait. Small, since every open connection holds one per side;
// a lead that comes full is completed by one more receive into the block.
class TLead {
 public:
  static constexpr std::size_t kBytes = 128;

  // The receive buffer for blocks of `block_size` bytes.
  asio::mutable_buffer Buffer(std::size_t block_size) {
    return asio::buffer(bytes_.data(), Capacity(block_size));
  }
  const std::uint8_t* Data() const { return bytes_.data(); }

  // Whether a lead of `length` bytes leaves the socket possibly holding more
  // for the same block.
  static bool MayContinue(std::size_t length, std::size_t block_size) {
    return length == 0 || (length == Capacity(block_size) && length < block_size);
  }

 private:
  static std::size_t Capacity(std::size_t block_size) { return std::min(kBytes, block_size); }

  std::array<std::uint8_t, kBytes> bytes_;
};

}  // namespace dbtap
