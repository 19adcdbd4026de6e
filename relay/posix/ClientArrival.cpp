#include "ClientArrival.h"

namespace dbtap {

// The listening socket's own readability needs nothing set up, re-armed or
// closed.
TClientArrival::TClientArrival(asio::ip::tcp::acceptor& acceptor) : acceptor_(acceptor) {}

void TClientArrival::Watch(asio::error_code& error) {
  error.clear();
}

void TClientArrival::Rearm() noexcept {}

void TClientArrival::Close() noexcept {}

}  // namespace dbtap
