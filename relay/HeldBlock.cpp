/*
 * Takes over the worker's buffer without copying it and tracks the untaken bytes by advancing a
 * pointer.
 */
#include "HeldBlock.h"

#include <algorithm>
#include <utility>

namespace dbtap {

void THeldBlock::Take(TLentBlock& lent, std::size_t offset, std::size_t length) {
  storage_ = std::move(lent.slot_);
  data_ = storage_.get() + offset;
  length_ = length;
}

void THeldBlock::Consume(std::size_t count) {
  // Clamped so the length cannot wrap: consuming 12 of 10 held bytes leaves 0.
  count = std::min(count, length_);
  data_ += count;
  length_ -= count;
}

TBlockBuffer THeldBlock::Release() {
  data_ = nullptr;
  length_ = 0;
  return std::move(storage_);
}

}  // namespace dbtap
