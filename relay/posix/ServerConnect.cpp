/*
 * Opens the socket to the server, starts its connect and reads the outcome. A connect that ends at
 * once is reported by StartConnect; one left in progress is settled by ConnectResult after the
 * socket turns writable. System errors travel as Asio error codes, so a handler gets the same type
 * either way.
 */
#include "ServerConnect.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "RelaySocketFlags.h"

namespace dbtap {

namespace {

TNativeSocket OpenOutboundSocket() noexcept {
#ifdef __linux__
  return ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
#else
  return WithRelaySocketFlags(::socket(AF_INET, SOCK_STREAM, 0));
#endif
}

asio::error_code SystemError(int error) {
  return {error, asio::system_category()};
}

}  // namespace

bool OpenServerSocket(TRelaySocket& socket) noexcept {
  const TNativeSocket opened = OpenOutboundSocket();
  if (opened == kNoSocket) return false;
  // Ownership passes only when Adopt succeeds; otherwise the descriptor is still held here and
  // would leak unless closed.
  if (socket.Adopt(opened)) return true;
  ::close(opened);
  return false;
}

// An interrupted connect goes on by itself, and ends as one in progress does.
asio::error_code StartConnect(TNativeSocket socket, std::uint32_t address,
                              std::uint16_t port) noexcept {
  sockaddr_in target{};
  target.sin_family = AF_INET;
  target.sin_addr.s_addr = htonl(address);
  target.sin_port = htons(port);
  if (::connect(socket, reinterpret_cast<const sockaddr*>(&target), sizeof target) == 0) return {};
  if (errno == EINPROGRESS || errno == EINTR) return asio::error::in_progress;
  return SystemError(errno);
}

asio::error_code ConnectResult(TNativeSocket socket) noexcept {
  int error = 0;
  socklen_t size = sizeof error;
  // If the query itself fails, errno says why; otherwise SO_ERROR holds the connect's own error,
  // and reading it clears it.
  if (::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &size) != 0) return SystemError(errno);
  return error == 0 ? asio::error_code() : SystemError(error);
}

}  // namespace dbtap
