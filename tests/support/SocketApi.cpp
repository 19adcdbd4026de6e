/*
 * Gives the tests one set of TCP calls over two implementations, Winsock and POSIX, chosen at
 * compile time. Both hold a socket as an int and report failure as -1, so callers need no platform
 * cases of their own. WouldBlock() reads the last error, so it must be asked right after the
 * failed call, before another call can overwrite it.
 */
#include "tests/support/SocketApi.h"

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#endif

#include <algorithm>
#include <climits>

namespace dbtap::test {

#ifdef _WIN32

namespace {

// Winsock must be started once before the first socket call.
const bool kWinsockStarted = [] {
  WSADATA data;
  return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
}();

// Winsock takes lengths as int, so one call moves at most INT_MAX bytes and callers must go by the
// count returned.
int Clamped(std::size_t length) {
  return static_cast<int>(std::min<std::size_t>(length, INT_MAX));
}

int Fd(SOCKET socket) {
  return socket == INVALID_SOCKET ? -1 : static_cast<int>(socket);
}

// The mode is set in a second step here, after the socket exists; a failed -1 passes through
// untouched.
int NonBlockingIf(bool non_blocking, int fd) {
  if (non_blocking && fd >= 0) SetNonBlocking(fd);
  return fd;
}

}  // namespace

int NewTcpSocket(bool non_blocking) {
  return NonBlockingIf(non_blocking,
                       Fd(::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0,
                                       WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT)));
}

int AcceptFrom(int listener, bool non_blocking) {
  return NonBlockingIf(non_blocking, Fd(::accept(listener, nullptr, nullptr)));
}

void SetNonBlocking(int fd) {
  u_long on = 1;
  ::ioctlsocket(fd, FIONBIO, &on);
}

bool WouldBlock() {
  return ::WSAGetLastError() == WSAEWOULDBLOCK;
}

void CloseSocket(int fd) {
  ::closesocket(fd);
}

std::ptrdiff_t Receive(int fd, void* data, std::size_t length) {
  const int received = ::recv(fd, static_cast<char*>(data), Clamped(length), 0);
  return received == SOCKET_ERROR ? -1 : received;
}

std::ptrdiff_t Send(int fd, const void* data, std::size_t length) {
  const int sent = ::send(fd, static_cast<const char*>(data), Clamped(length), 0);
  return sent == SOCKET_ERROR ? -1 : sent;
}

bool PollReadable(int fd, int timeout_ms) {
  WSAPOLLFD waiting{static_cast<SOCKET>(fd), POLLRDNORM, 0};
  return ::WSAPoll(&waiting, 1, timeout_ms) == 1;
}

#else

namespace {

// Giving the flags at creation leaves no moment in which another thread's fork and exec could
// inherit the descriptor.
int Flags(bool non_blocking) {
  return SOCK_CLOEXEC | (non_blocking ? SOCK_NONBLOCK : 0);
}

}  // namespace

int NewTcpSocket(bool non_blocking) {
  return ::socket(AF_INET, SOCK_STREAM | Flags(non_blocking), 0);
}

int AcceptFrom(int listener, bool non_blocking) {
  return ::accept4(listener, nullptr, nullptr, Flags(non_blocking));
}

// F_SETFL replaces the whole set of status flags, so the present ones are read first and kept.
void SetNonBlocking(int fd) {
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

bool WouldBlock() {
  return errno == EAGAIN || errno == EWOULDBLOCK;
}

void CloseSocket(int fd) {
  ::close(fd);
}

std::ptrdiff_t Receive(int fd, void* data, std::size_t length) {
  ssize_t received;
  do {
    received = ::recv(fd, data, length, 0);
  } while (received < 0 && errno == EINTR);
  return received;
}

std::ptrdiff_t Send(int fd, const void* data, std::size_t length) {
  ssize_t sent;
  do {
    // Without MSG_NOSIGNAL, sending to a peer that has gone would raise SIGPIPE, which by default
    // ends the test process. The count may be less than `length`.
    sent = ::send(fd, data, length, MSG_NOSIGNAL);
  } while (sent < 0 && errno == EINTR);
  return sent;
}

bool PollReadable(int fd, int timeout_ms) {
  pollfd waiting{fd, POLLIN, 0};
  int ready;
  do {
    ready = ::poll(&waiting, 1, timeout_ms);
  } while (ready < 0 && errno == EINTR);
  // poll reports a hangup or an error without being asked, so 1 covers a closed peer too; a
  // timeout (0) and a failure (-1) both give false.
  return ready == 1;
}

#endif

}  // namespace dbtap::test
