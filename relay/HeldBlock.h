#pragma once

#include <cstddef>
#include <cstdint>

#include "LentBlock.h"

namespace dbtap {

// Bytes a connection keeps across steps because the other side could not take
// them yet: they lie in a buffer of the connection's own, taken from the
// worker, so no other connection's step can overwrite them. Empty when nothing
// is held.
class THeldBlock {
 public:
  // Takes the lent buffer (the worker makes or picks another for the next
  // step) and holds its bytes [offset, offset + length).
  void Take(TLentBlock& lent, std::size_t offset, std::size_t length);

  const std::uint8_t* Data() const { return data_; }
  std::size_t Length() const { return length_; }
  bool Empty() const { return length_ == 0; }

  // The first `count` bytes have been taken by the other side.
  void Consume(std::size_t count);
  // Gives up the buffer (to return it to the worker) once every byte is taken.
  TBlockBuffer Release();

 private:
  TBlockBuffer storage_;
  const std::uint8_t* data_ = nullptr;
  std::size_t length_ = 0;
};

}  // namespace dbtap
