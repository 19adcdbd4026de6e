/*
 * Wraps loopback descriptors in owning sockets, so a listener's accepted end and a client's
 * connected end are used alike.
 */
#include "Loopback.h"

#include <sys/socket.h>

namespace dbtap::test {

// Qualified because the member's own name hides the free function.
bool TSocket::SendAll(const std::string& bytes) const {
  return test::SendAll(fd_.Get(), bytes.data(), bytes.size());
}

// The buffer is cut to what arrived: 3 of 10 bytes before the timeout give a string of length 3.
std::string TSocket::Receive(std::size_t count, milliseconds timeout) const {
  std::string bytes(count, '\0');
  bytes.resize(ReceiveWithin(fd_.Get(), bytes.data(), count, timeout));
  return bytes;
}

bool TSocket::WaitClosedByPeer(milliseconds timeout) const {
  return ReadUntilClosed(fd_.Get(), timeout);
}

// The port stays 0 when listening failed.
TLoopbackListener::TLoopbackListener(std::uint16_t port) : socket_(ListenLoopback(port, 16)) {
  if (socket_.Valid()) port_ = BoundPort(socket_.Get());
}

// Waits first, since accept4 takes no timeout; when the time runs out the result is an empty
// TSocket.
TSocket TLoopbackListener::Accept(milliseconds timeout) const {
  if (!socket_.Valid() || !WaitReadable(socket_.Get(), timeout)) return TSocket();
  return TSocket(TFd(::accept4(socket_.Get(), nullptr, nullptr, SOCK_CLOEXEC)));
}

TSocket ConnectLoopback(std::uint16_t port) {
  return TSocket(ConnectTo(port));
}

}  // namespace dbtap::test
