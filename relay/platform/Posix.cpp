// The relay's system calls on Linux and other POSIX systems.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "relay/platform/RelayPlatform.h"

namespace dbtap {

namespace {

#ifdef MSG_NOSIGNAL
constexpr int kNoSignal = MSG_NOSIGNAL;
#else
constexpr int kNoSignal = 0;  // the relay threads block SIGPIPE instead
#endif

std::ptrdiff_t Result(ssize_t count) {
  if (count >= 0) return count;
  return errno == EAGAIN || errno == EWOULDBLOCK ? kSocketWouldBlock : kSocketFailed;
}

#ifndef __linux__
// Where a socket cannot be created or accepted with its flags (no
// SOCK_CLOEXEC / accept4), they take calls of their own: close-on-exec and
// non-blocking. A socket that cannot have them is closed, errno kept.
int WithRelaySocketFlags(int socket) {
  if (socket < 0) return socket;
  const int status = ::fcntl(socket, F_GETFL);
  if (status >= 0 && ::fcntl(socket, F_SETFD, FD_CLOEXEC) == 0 &&
      ::fcntl(socket, F_SETFL, status | O_NONBLOCK) == 0)
    return socket;
  const int error = errno;
  ::close(socket);
  errno = error;
  return -1;
}
#endif

int AcceptOnce(int listener) {
#ifdef __linux__
  return ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
#else
  return WithRelaySocketFlags(::accept(listener, nullptr, nullptr));
#endif
}

TAcceptStatus AcceptFailure(int error) {
  switch (error) {
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
      return TAcceptStatus::kWouldBlock;
    case EMFILE:
    case ENFILE:
    case ENOBUFS:
    case ENOMEM:
      return TAcceptStatus::kOutOfResources;
    default:
      return TAcceptStatus::kFailed;
  }
}

}  // namespace

// ---- sockets -------------------------------------------------------------------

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

void SetNoDelay(TNativeSocket socket) noexcept {
  const int on = 1;
  ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// Close-on-exec is the only descriptor flag there is, so it is set outright:
// one call a socket, not a read and a write.
void SetCloseOnExec(TNativeSocket socket) noexcept {
  ::fcntl(socket, F_SETFD, FD_CLOEXEC);
}

void CloseSocket(TNativeSocket socket) noexcept {
  ::close(socket);
}

TAcceptResult AcceptClient(TNativeSocket listener) noexcept {
  int socket;
  do {
    socket = AcceptOnce(listener);
  } while (socket < 0 && errno == EINTR);
  if (socket < 0) return {AcceptFailure(errno), kNoSocket};
  return {TAcceptStatus::kAccepted, socket};
}

TNativeSocket OpenStreamSocket() noexcept {
#ifdef __linux__
  return ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
#else
  return WithRelaySocketFlags(::socket(AF_INET, SOCK_STREAM, 0));
#endif
}

// An interrupted connect goes on by itself, and ends as one in progress does.
int StartConnect(TNativeSocket socket, std::uint32_t address, std::uint16_t port) noexcept {
  sockaddr_in target{};
  target.sin_family = AF_INET;
  target.sin_addr.s_addr = htonl(address);
  target.sin_port = htons(port);
  if (::connect(socket, reinterpret_cast<const sockaddr*>(&target), sizeof target) == 0) return 0;
  return errno == EINTR ? EINPROGRESS : errno;
}

int ConnectResult(TNativeSocket socket) noexcept {
  int error = 0;
  socklen_t size = sizeof error;
  if (::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &size) != 0) return errno;
  return error;
}

// ---- the listening socket --------------------------------------------------------

int BindFailure(int error, unsigned short) {
  return error;
}

bool IsAddressInUse(int error) {
  return error == EADDRINUSE;
}

std::string ErrorDescription(int error) {
  return std::strerror(error);
}

// ---- the process and its threads ---------------------------------------------------

void RaiseDescriptorLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
  limit.rlim_cur = limit.rlim_max;
  setrlimit(RLIMIT_NOFILE, &limit);
}

void BlockBrokenPipeSignal() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

}  // namespace dbtap
