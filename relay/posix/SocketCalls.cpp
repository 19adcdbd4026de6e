/*
 * Makes one send or receive that does not wait, repeated only when a signal interrupts it, and
 * folds the outcome into a byte count, kSocketWouldBlock or kSocketFailed.
 */
#include "SocketCalls.h"

#include <sys/socket.h>

#include <cerrno>

namespace dbtap {

namespace {

#ifdef MSG_NOSIGNAL
constexpr int kNoSignal = MSG_NOSIGNAL;
#else
constexpr int kNoSignal = 0;  // the relay threads block SIGPIPE instead
#endif

std::ptrdiff_t Result(ssize_t count) {
  // Zero passes as a count: from a receive with room in its buffer it means the peer has finished
  // sending.
  if (count >= 0) return count;
  return errno == EAGAIN || errno == EWOULDBLOCK ? kSocketWouldBlock : kSocketFailed;
}

}  // namespace

std::ptrdiff_t SendSome(TNativeSocket socket, const std::uint8_t* data, std::size_t length) {
  ssize_t sent;
  do {
    sent = ::send(socket, data, length, kNoSignal | MSG_DONTWAIT);
  } while (sent < 0 && errno == EINTR);
  return Result(sent);
}

std::ptrdiff_t ReceiveSome(TNativeSocket socket, std::uint8_t* data, std::size_t length) {
  ssize_t received;
  do {
    received = ::recv(socket, data, length, MSG_DONTWAIT);
  } while (received < 0 && errno == EINTR);
  return Result(received);
}

}  // namespace dbtap
