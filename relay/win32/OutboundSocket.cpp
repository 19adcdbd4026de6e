#include "OutboundSocket.h"

#include <winsock2.h>

#include "CloseOnExec.h"

namespace dbtap {

// Overlapped, as every socket Asio runs through its completion port.
TNativeSocket OpenOutboundSocket() noexcept {
  const SOCKET socket =
      ::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_OVERLAPPED);
  if (socket == INVALID_SOCKET) return kNoSocket;
  SetCloseOnExec(socket);
  u_long non_blocking = 1;
  if (::ioctlsocket(socket, FIONBIO, &non_blocking) != 0) {
    ::closesocket(socket);
    return kNoSocket;
  }
  return socket;
}

}  // namespace dbtap
