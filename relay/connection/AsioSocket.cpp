/*
 * Opens the outbound IPv4 socket, reporting failure as false.
 */
#include "relay/connection/AsioSocket.h"

namespace dbtap {

bool TRelaySocket::OpenServerSide() noexcept {
  asio::error_code error;
  socket_.open(asio::ip::tcp::v4(), error);
  if (error) return false;
  SetCloseOnExec(Native());
  // Needed because ReceiveSome uses the native handle directly.
  socket_.native_non_blocking(true, error);
  return !error;
}

}  // namespace dbtap
