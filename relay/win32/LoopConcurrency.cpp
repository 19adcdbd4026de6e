#include "LoopConcurrency.h"

namespace dbtap {

// The listener accepts each client straight onto its worker's event loop
// (Asio's accept), so a socket's operations start on two threads and each
// takes the loop's lock.
int RelayLoopConcurrency() noexcept {
  return 1;
}

}  // namespace dbtap
