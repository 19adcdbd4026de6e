/*
 * Wraps IPv4 loopback TCP sockets for tests: a move-only owner of a descriptor, a listener and a
 * connect helper. Failures are not thrown but show as an invalid socket, port 0, a short string or
 * false, so callers have to check what they get. Receiving and accepting go through poll first,
 * which is how their timeouts are kept.
 */
#include "Loopback.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace dbtap::test {

namespace {

sockaddr_in LoopbackAddress(std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

bool WaitReadable(int fd, milliseconds timeout) {
  pollfd entry{fd, POLLIN, 0};
  // poll also returns 1 on a hang-up or an error, so it takes the following recv to tell data from
  // an end. A timeout or a failed poll gives false.
  return ::poll(&entry, 1, static_cast<int>(timeout.count())) == 1;
}

}  // namespace

TSocket& TSocket::operator=(TSocket&& other) noexcept {
  // Without this check a self-move would close the descriptor and then lose it.
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

TSocket::~TSocket() {
  if (fd_ >= 0) ::close(fd_);
}

bool TSocket::SendAll(const std::string& bytes) const {
  std::size_t done = 0;
  while (done < bytes.size()) {
    // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL makes a closed peer an
    // error here instead of a SIGPIPE that would end the process.
    const ssize_t sent = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (sent <= 0) return false;
    done += static_cast<std::size_t>(sent);
  }
  return true;
}

std::string TSocket::Receive(std::size_t count, milliseconds timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::string bytes;
  while (bytes.size() < count) {
    // Measured against the fixed deadline in each round, so a peer that trickles bytes cannot
    // stretch the wait.
    const auto left =
        std::chrono::duration_cast<milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || !WaitReadable(fd_, left)) break;
    char buffer[4096];
    // Asks for no more than is still missing, so later bytes stay queued for the next call: a
    // count of 5000 reads at most 4096, then the rest.
    const ssize_t got = ::recv(fd_, buffer, std::min(sizeof buffer, count - bytes.size()), 0);
    if (got <= 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  return bytes;
}

bool TSocket::WaitClosedByPeer(milliseconds timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const auto left =
        std::chrono::duration_cast<milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || !WaitReadable(fd_, left)) return false;
    char buffer[4096];
    // End of stream comes only after the data sent before it, so that data is read and discarded;
    // a later Receive will not see it.
    const ssize_t got = ::recv(fd_, buffer, sizeof buffer, 0);
    if (got == 0 || (got < 0 && errno == ECONNRESET)) return true;
    if (got < 0) return false;
  }
}

TLoopbackListener::TLoopbackListener(std::uint16_t port) {
  TSocket listener(::socket(AF_INET, SOCK_STREAM, 0));
  sockaddr_in address = LoopbackAddress(port);
  if (::bind(listener.Fd(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return;
  if (::listen(listener.Fd(), 16) != 0) return;
  // With port 0 the system chooses at bind, so the real port is read back. The early returns above
  // leave port_ at 0 and socket_ invalid, and the local socket closes itself.
  socklen_t length = sizeof address;
  ::getsockname(listener.Fd(), reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  socket_ = std::move(listener);
}

TSocket TLoopbackListener::Accept(milliseconds timeout) const {
  if (!socket_.Valid() || !WaitReadable(socket_.Fd(), timeout)) return TSocket();
  return TSocket(::accept(socket_.Fd(), nullptr, nullptr));
}

TSocket ConnectLoopback(std::uint16_t port) {
  TSocket client(::socket(AF_INET, SOCK_STREAM, 0));
  const sockaddr_in address = LoopbackAddress(port);
  if (::connect(client.Fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
    return TSocket();
  return client;
}

}  // namespace dbtap::test
