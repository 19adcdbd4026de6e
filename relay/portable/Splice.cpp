/*
 * Reports splicing as unavailable: both transfers fail at once, and a created pipe is a default
 * one with nothing to close.
 */
#include "Splice.h"

namespace dbtap {

bool SpliceAvailable() {
  return false;
}

std::ptrdiff_t SpliceToPipe(TNativeSocket, const TPipe&) {
  return kSocketFailed;
}

std::ptrdiff_t SpliceFromPipe(const TPipe&, TNativeSocket, std::size_t) {
  return kSocketFailed;
}

TPipe TPipe::Create(std::size_t) {
  return TPipe();
}

void TPipe::Close() noexcept {}

}  // namespace dbtap
