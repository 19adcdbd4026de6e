#include "LoopbackSockets.h"

#include <arpa/inet.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace dbtap::test {

using std::chrono::milliseconds;

TFd::~TFd() {
  Close();
}
TFd::TFd(TFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
TFd& TFd::operator=(TFd&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}
void TFd::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}
int TFd::Release() {
  return std::exchange(fd_, -1);
}

sockaddr_in LoopbackAddress(std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

void SetTimeouts(int fd) {
  timeval timeout{kSocketTimeout.count(), 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
}

void SetNoDelay(int fd) {
  const int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

TFd ConnectTo(std::uint16_t port) {
  TFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  SetTimeouts(fd.Get());
  SetNoDelay(fd.Get());
  const sockaddr_in address = LoopbackAddress(port);
  if (::connect(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    return TFd();
  }
  return fd;
}

TFd ListenLoopback(std::uint16_t port, int backlog, int receive_buffer) {
  TFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (receive_buffer > 0) {
    setsockopt(fd.Get(), SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
  }
  const sockaddr_in address = LoopbackAddress(port);
  if (::bind(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd.Get(), backlog) != 0) {
    return TFd();
  }
  return fd;
}

std::uint16_t BoundPort(int fd) {
  sockaddr_in address{};
  socklen_t size = sizeof address;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) return 0;
  return ntohs(address.sin_port);
}

std::uint16_t UnusedPort() {
  TFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  const sockaddr_in address = LoopbackAddress(0);
  ::bind(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
  return BoundPort(fd.Get());
}

bool SendAll(int fd, const void* data, std::size_t length) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  while (length > 0) {
    const ssize_t sent = ::send(fd, bytes, length, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    bytes += sent;
    length -= static_cast<std::size_t>(sent);
  }
  return true;
}

bool SendAll(int fd, const std::vector<std::uint8_t>& data) {
  return SendAll(fd, data.data(), data.size());
}

bool ReceiveExactly(int fd, void* data, std::size_t length) {
  auto* bytes = static_cast<std::uint8_t*>(data);
  while (length > 0) {
    const ssize_t received = ::recv(fd, bytes, length, 0);
    if (received < 0 && errno == EINTR) continue;
    if (received <= 0) return false;
    bytes += received;
    length -= static_cast<std::size_t>(received);
  }
  return true;
}

namespace {

milliseconds Left(std::chrono::steady_clock::time_point deadline) {
  return std::chrono::duration_cast<milliseconds>(deadline - std::chrono::steady_clock::now());
}

}  // namespace

bool WaitReadable(int fd, milliseconds bound) {
  pollfd waiting{fd, POLLIN, 0};
  return ::poll(&waiting, 1, static_cast<int>(bound.count())) == 1;
}

std::size_t ReceiveWithin(int fd, void* data, std::size_t length, milliseconds bound) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  auto* bytes = static_cast<std::uint8_t*>(data);
  std::size_t done = 0;
  while (done < length) {
    const milliseconds left = Left(deadline);
    if (left.count() <= 0 || !WaitReadable(fd, left)) break;
    const ssize_t received = ::recv(fd, bytes + done, length - done, MSG_DONTWAIT);
    if (received < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (received <= 0) break;
    done += static_cast<std::size_t>(received);
  }
  return done;
}

bool ReadUntilClosed(int fd, milliseconds bound, std::vector<std::uint8_t>* data) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  std::uint8_t chunk[65536];
  for (;;) {
    const milliseconds left = Left(deadline);
    if (left.count() <= 0) return false;
    if (!WaitReadable(fd, left)) continue;
    const ssize_t received = ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
    if (received == 0) return true;
    if (received < 0) {
      if (errno == EAGAIN || errno == EINTR) continue;
      return true;  // reset
    }
    if (data) data->insert(data->end(), chunk, chunk + received);
  }
}

void AbortConnection(int fd) {
  sockaddr unspecified{};
  unspecified.sa_family = AF_UNSPEC;
  ::connect(fd, &unspecified, sizeof unspecified);
}

}  // namespace dbtap::test
