/*
 * Moves a pipe from the worker's slot to a connection and back, along with its pending byte count.
 */
#include <utility>

#include "HeldPipe.h"

namespace dbtap {

void THeldPipe::Take(TLentPipe& lent, std::size_t pending) {
  pipe_ = std::move(lent.slot_);
  pending_ = pending;
}

TPipe THeldPipe::Release() {
  pending_ = 0;
  return std::move(pipe_);
}

}  // namespace dbtap
