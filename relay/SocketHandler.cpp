#include "SocketHandler.h"

#include <sys/socket.h>

#include <cerrno>
#include <typeinfo>

namespace dbtap {

namespace {

bool WouldBlock(int error) {
  return error == EAGAIN || error == EWOULDBLOCK;
}

}  // namespace

std::ptrdiff_t TSocketHandler::Send(const std::uint8_t* buffer, std::size_t length) {
  if (socket_ < 0) throw TSocketNotConnected();
  for (;;) {
    const ssize_t sent = ::send(socket_, buffer, length, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent >= 0) return sent;
    if (errno == EINTR) continue;
    if (WouldBlock(errno)) throw TSocketWouldBlock();
    return -1;
  }
}

std::ptrdiff_t TSocketHandler::Receive(std::uint8_t* buffer, std::size_t length) {
  if (socket_ < 0) throw TSocketNotConnected();
  for (;;) {
    const ssize_t received = ::recv(socket_, buffer, length, MSG_DONTWAIT);
    if (received >= 0) return received;
    if (errno == EINTR) continue;
    if (WouldBlock(errno)) throw TSocketWouldBlock();
    return -1;
  }
}

bool TSocketHandler::MayBypassReceive() const {
  return typeid(*this) == typeid(TSocketHandler);
}

}  // namespace dbtap
