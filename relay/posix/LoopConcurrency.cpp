#include "LoopConcurrency.h"

#include <asio/io_context.hpp>

namespace dbtap {

// Every socket is touched by one thread only: the listener accepts plain
// sockets, and the worker that is handed one alone registers it with its
// event loop. Only posting work across threads still takes a lock.
int RelayLoopConcurrency() noexcept {
  return ASIO_CONCURRENCY_HINT_UNSAFE_IO;
}

}  // namespace dbtap
