/*
 * Accepts loopback connections on one thread and runs the serve callback for each on a thread of
 * its own. The acceptor appends to connections_ and threads_ under mutex_, so the destructor joins
 * it first and only then takes the lock, shuts the sockets down to wake blocked serve calls and
 * joins their threads. Echo and Discard fit as callbacks and end when the peer closes or a receive
 * fails.
 */
#include "TestServer.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>

namespace dbtap::test {

TTestServer::TTestServer(TServe serve, int receive_buffer) : serve_(std::move(serve)) {
  listener_ = ListenLoopback(0, 512, receive_buffer);
  port_ = BoundPort(listener_.Get());
  acceptor_ = std::thread([this] { AcceptLoop(); });
}

TTestServer::~TTestServer() {
  stopping_ = true;
  acceptor_.join();
  std::lock_guard lock(mutex_);
  for (auto& connection : connections_) ::shutdown(connection.Get(), SHUT_RDWR);
  for (auto& thread : threads_) thread.join();
}

void TTestServer::AcceptLoop() {
  while (!stopping_) {
    pollfd waiting{listener_.Get(), POLLIN, 0};
    // The 20 ms limit makes the loop look at stopping_ again even when no client comes.
    if (::poll(&waiting, 1, 20) <= 0) continue;
    const int fd = ::accept4(listener_.Get(), nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    SetTimeouts(fd);
    std::lock_guard lock(mutex_);
    connections_.emplace_back(fd);
    threads_.emplace_back([this, fd] { serve_(fd); });
    ++accepted_;
  }
}

void Echo(int fd) {
  std::uint8_t chunk[65536];
  for (;;) {
    const ssize_t received = ::recv(fd, chunk, sizeof chunk, 0);
    if (received < 0 && errno == EINTR) continue;
    if (received <= 0 || !SendAll(fd, chunk, static_cast<std::size_t>(received))) return;
  }
}

void Discard(int fd) {
  std::uint8_t chunk[65536];
  for (;;) {
    const ssize_t received = ::recv(fd, chunk, sizeof chunk, 0);
    if (received < 0 && errno == EINTR) continue;
    if (received <= 0) return;
  }
}

}  // namespace dbtap::test
