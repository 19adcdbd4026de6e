/*
 * Opens a non-blocking IPv4 socket, starts its connect and later tells how that ended. Ask
 * ConnectSucceeded only once the socket has turned writable: while the connect is pending,
 * SO_ERROR is 0 too.
 */
#include "OutboundSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>

#include "RelaySocketFlags.h"

namespace dbtap {

TNativeSocket OpenOutboundSocket() noexcept {
#ifdef __linux__
  return ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
#else
  return WithRelaySocketFlags(::socket(AF_INET, SOCK_STREAM, 0));
#endif
}

TConnectStart StartConnect(TNativeSocket socket, std::uint32_t address,
                           std::uint16_t port) noexcept {
  sockaddr_in target{};
  target.sin_family = AF_INET;
  // The address arrives in host byte order: 0x7F000001 is stored as the bytes 127, 0, 0, 1.
  target.sin_addr.s_addr = htonl(address);
  target.sin_port = htons(port);
  if (::connect(socket, reinterpret_cast<const sockaddr*>(&target), sizeof target) == 0)
    return TConnectStart::Connected;
  // An interrupted connect goes on by itself, and ends as one in progress does.
  return errno == EINPROGRESS || errno == EINTR ? TConnectStart::InProgress : TConnectStart::Failed;
}

bool ConnectSucceeded(TNativeSocket socket) noexcept {
  int error = 0;
  socklen_t size = sizeof error;
  // Reading SO_ERROR also clears it, so the result should be taken once.
  return ::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
}

}  // namespace dbtap
