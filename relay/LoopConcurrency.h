#pragma once

namespace dbtap {

// The concurrency hint the relay's event loops (the listener's, each
// worker's) are made with: whether a socket's operations may be started from
// a thread other than its loop's own, and so need a lock each.
int RelayLoopConcurrency() noexcept;

}  // namespace dbtap
