#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <utility>

#include "LoopbackSockets.h"

// Plain loopback sockets for the window's tests: a listener standing in for
// the database server, and clients. Every wait is bounded.
namespace dbtap::test {

using std::chrono::milliseconds;

class TSocket {
 public:
  TSocket() = default;
  explicit TSocket(TFd fd) : fd_(std::move(fd)) {}
  int Fd() const { return fd_.Get(); }
  bool Valid() const { return fd_.Valid(); }

  bool SendAll(const std::string& bytes) const;
  // Reads until `count` bytes came, the peer closed, or the time ran out.
  std::string Receive(std::size_t count, milliseconds timeout) const;
  // True when the peer closed (end of stream or reset) within the time.
  bool WaitClosedByPeer(milliseconds timeout) const;

 private:
  TFd fd_;
};

// A listener on 127.0.0.1 at a port the system picks (or the given one).
class TLoopbackListener {
 public:
  explicit TLoopbackListener(std::uint16_t port = 0);
  std::uint16_t Port() const { return port_; }
  TSocket Accept(milliseconds timeout) const;

 private:
  TFd socket_;
  std::uint16_t port_ = 0;
};

TSocket ConnectLoopback(std::uint16_t port);

}  // namespace dbtap::test
