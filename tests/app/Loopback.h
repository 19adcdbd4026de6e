#pragma once

#include <chrono>
#include <cstdint>
#include <string>

// Plain loopback sockets for the window's tests: a listener standing in for
// the database server, and clients. Every wait is bounded.
namespace dbtap::test {

using std::chrono::milliseconds;

class TSocket {
 public:
  explicit TSocket(int fd = -1) : fd_(fd) {}
  TSocket(TSocket&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  TSocket& operator=(TSocket&& other) noexcept;
  ~TSocket();
  int Fd() const { return fd_; }
  bool Valid() const { return fd_ >= 0; }

  bool SendAll(const std::string& bytes) const;
  // Reads until `count` bytes came, the peer closed, or the time ran out.
  std::string Receive(std::size_t count, milliseconds timeout) const;
  // True when the peer closed (end of stream or reset) within the time.
  bool WaitClosedByPeer(milliseconds timeout) const;

 private:
  int fd_;
};

// A listener on 127.0.0.1 at a port the system picks (or the given one).
class TLoopbackListener {
 public:
  explicit TLoopbackListener(std::uint16_t port = 0);
  std::uint16_t Port() const { return port_; }
  TSocket Accept(milliseconds timeout) const;

 private:
  TSocket socket_;
  std::uint16_t port_ = 0;
};

TSocket ConnectLoopback(std::uint16_t port);

}  // namespace dbtap::test
