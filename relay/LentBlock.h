#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace dbtap {

class TRelayWorker;
class THeldBlock;

using TBlockBuffer = std::unique_ptr<std::uint8_t[]>;

// The worker's receive buffer, lent to one step of one connection. Only the
// worker makes one, as a local of the step; it cannot be copied, moved or made
// on the heap, so it ends with the step. Its bytes are overwritten by the next
// step of any connection of the worker: bytes that must outlive the step go
// into a THeldBlock, which takes the buffer itself.
class TLentBlock {
 public:
  TLentBlock(const TLentBlock&) = delete;
  TLentBlock& operator=(const TLentBlock&) = delete;
  static void* operator new(std::size_t) = delete;
  static void* operator new[](std::size_t) = delete;

  std::uint8_t* Data() const { return slot_.get(); }
  std::size_t Size() const { return size_; }

 private:
  friend class TRelayWorker;
  friend class THeldBlock;
  TLentBlock(TBlockBuffer& slot, std::size_t size) : slot_(slot), size_(size) {}

  TBlockBuffer& slot_;
  std::size_t size_;
};

}  // namespace dbtap
