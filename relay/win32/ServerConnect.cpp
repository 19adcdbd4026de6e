/*
 * Opens an IPv4 socket for a server connection and readies it for Asio's asynchronous connect.
 */
#include "ServerConnect.h"

#include "CloseOnExec.h"

namespace dbtap {

bool OpenServerSocket(TRelaySocket& socket) noexcept {
  asio::error_code error;
  socket.open(asio::ip::tcp::v4(), error);
  if (error) return false;
  SetCloseOnExec(socket.native_handle());
  socket.native_non_blocking(true, error);
  return !error;
}

}  // namespace dbtap
