/*
 * Wraps blocking POSIX sockets for tests: TFd owns a descriptor, ConnectTo returns one with
 * timeouts set, and the send and receive helpers loop until the whole length is through or the
 * socket fails. ReadUntilClosed and WaitUntil measure against a steady-clock deadline instead.
 * RandomBytes and TChecksum are deterministic, so data made from a seed can be compared after a
 * transfer by its checksum alone.
 */
#include "TestSockets.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <thread>
#include <utility>

namespace dbtap::test {

TFd::~TFd() {
  Close();
}
TFd::TFd(TFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
TFd& TFd::operator=(TFd&& other) noexcept {
  if (this != &other) {
    // The descriptor held so far is closed first, or it would leak; `other` is left with -1 and
    // closes nothing.
    Close();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}
void TFd::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void SetTimeouts(int fd) {
  timeval timeout{kSocketTimeout.count(), 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
}

namespace {

sockaddr_in Loopback(std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

}  // namespace

TFd ConnectTo(std::uint16_t port) {
  TFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  // If no socket could be made, this call fails on -1 and connect fails too, so the caller gets an
  // invalid TFd.
  SetTimeouts(fd.Get());
  const int on = 1;
  setsockopt(fd.Get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  const sockaddr_in address = Loopback(port);
  if (::connect(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    return TFd();
  }
  return fd;
}

std::uint16_t UnusedPort() {
  TFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address = Loopback(0);
  ::bind(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
  socklen_t size = sizeof address;
  ::getsockname(fd.Get(), reinterpret_cast<sockaddr*>(&address), &size);
  return ntohs(address.sin_port);
}

bool SendAll(int fd, const std::uint8_t* data, std::size_t length) {
  while (length > 0) {
    // Without MSG_NOSIGNAL, writing to a connection the peer has closed would raise SIGPIPE and
    // end the test program.
    const ssize_t sent = ::send(fd, data, length, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    data += sent;
    length -= static_cast<std::size_t>(sent);
  }
  return true;
}

bool SendAll(int fd, const std::vector<std::uint8_t>& data) {
  return SendAll(fd, data.data(), data.size());
}

bool ReceiveExactly(int fd, std::uint8_t* data, std::size_t length) {
  while (length > 0) {
    const ssize_t received = ::recv(fd, data, length, 0);
    if (received < 0 && errno == EINTR) continue;
    if (received <= 0) return false;
    data += received;
    length -= static_cast<std::size_t>(received);
  }
  return true;
}

bool ReadUntilClosed(int fd, std::chrono::milliseconds bound, std::vector<std::uint8_t>* data) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  std::uint8_t chunk[65536];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd waiting{fd, POLLIN, 0};
    if (::poll(&waiting, 1, static_cast<int>(left.count())) <= 0) continue;
    // MSG_DONTWAIT keeps a false readiness report from blocking for the 15-second socket timeout,
    // past `bound`; EAGAIN then just polls again.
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

std::vector<std::uint8_t> RandomBytes(std::size_t length, std::uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<std::uint8_t> bytes(length);
  for (auto& byte : bytes) byte = static_cast<std::uint8_t>(random());
  return bytes;
}

void TChecksum::Add(const std::uint8_t* data, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i) {
    // Unsigned overflow wraps modulo 2^64, as the hash requires, and the state carries over, so
    // pieces of 3 and 5 bytes give the same value as one of 8.
    value = (value ^ data[i]) * 1099511628211ull;
  }
}

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds bound) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  // The condition is tested before the deadline, so it gets at least one chance even with a zero
  // `bound`.
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace dbtap::test
