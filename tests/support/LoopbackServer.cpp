/*
 * Serves each accepted connection on its own thread. Shutdown order matters: the acceptor is
 * joined before the lists are locked, since it takes the same mutex and could still add to them;
 * then the connections are shut down so that blocked serve calls return and can be joined.
 */
#include "tests/support/LoopbackServer.h"

namespace dbtap::test {

TLoopbackServer::TLoopbackServer(TServe serve, int receive_buffer) : serve_(std::move(serve)) {
  listener_ = ListenLoopback(0, 512, receive_buffer);
  port_ = BoundPort(listener_.Get());
  acceptor_ = std::thread([this] { AcceptLoop(); });
}

TLoopbackServer::~TLoopbackServer() {
  stopping_ = true;
  acceptor_.join();
  std::lock_guard lock(mutex_);
  // Only shut down, not closed: a serve thread may still use the number, which a close would free
  // for reuse.
  for (auto& connection : connections_) ::shutdown(connection.Get(), kShutBoth);
  for (auto& thread : threads_) thread.join();
}

void TLoopbackServer::AcceptLoop() {
  while (!stopping_) {
    if (!PollReadable(listener_.Get(), 20)) continue;
    const int fd = AcceptFrom(listener_.Get());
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
    const std::ptrdiff_t received = Receive(fd, chunk, sizeof chunk);
    if (received <= 0 || !SendAll(fd, chunk, static_cast<std::size_t>(received))) return;
  }
}

void Discard(int fd) {
  std::uint8_t chunk[65536];
  for (;;) {
    if (Receive(fd, chunk, sizeof chunk) <= 0) return;
  }
}

}  // namespace dbtap::test
