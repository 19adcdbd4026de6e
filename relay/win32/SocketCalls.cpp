#include "SocketCalls.h"

#include <winsock2.h>

#include <algorithm>
#include <climits>

namespace dbtap {

namespace {

// The relay's sockets are non-blocking, so a call that cannot go on at once
// says so instead of waiting.
std::ptrdiff_t Result(int count) {
  if (count != SOCKET_ERROR) return count;
  return WSAGetLastError() == WSAEWOULDBLOCK ? kSocketWouldBlock : kSocketFailed;
}

int Clamped(std::size_t length) {
  return static_cast<int>(std::min<std::size_t>(length, INT_MAX));
}

}  // namespace

std::ptrdiff_t SendSome(TNativeSocket socket, const std::uint8_t* data, std::size_t length) {
  return Result(::send(socket, reinterpret_cast<const char*>(data), Clamped(length), 0));
}

std::ptrdiff_t ReceiveSome(TNativeSocket socket, std::uint8_t* data, std::size_t length) {
  return Result(::recv(socket, reinterpret_cast<char*>(data), Clamped(length), 0));
}

}  // namespace dbtap
