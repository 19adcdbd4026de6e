#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "tests/support/LoopbackSockets.h"

namespace dbtap::test {

// A loopback server on an ephemeral port that runs `serve` on a thread of its
// own for every accepted connection. The descriptors stay open until the
// server is destroyed, which wakes every serve call and joins its thread.
class TLoopbackServer {
 public:
  using TServe = std::function<void(int fd)>;

  // `receive_buffer` > 0 sets SO_RCVBUF on the listening socket (inherited).
  explicit TLoopbackServer(TServe serve, int receive_buffer = 0);
  ~TLoopbackServer();
  TLoopbackServer(const TLoopbackServer&) = delete;
  TLoopbackServer& operator=(const TLoopbackServer&) = delete;

  std::uint16_t Port() const { return port_; }
  std::size_t Accepted() const { return accepted_.load(); }

 private:
  void AcceptLoop();

  TServe serve_;
  TFd listener_;
  std::uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<std::size_t> accepted_{0};
  std::mutex mutex_;
  std::vector<TFd> connections_;
  std::vector<std::thread> threads_;
  std::thread acceptor_;
};

// Serve functions for it.
void Echo(int fd);     // returns everything until the peer closes
void Discard(int fd);  // reads everything until the peer closes

}  // namespace dbtap::test
