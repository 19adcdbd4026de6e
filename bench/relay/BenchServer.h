#pragma once

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "tests/support/LoopbackSockets.h"

namespace dbtap::bench {

// The server end of every load: one epoll thread on an ephemeral loopback
// port, serving every connection without a thread of its own (the loads open
// thousands), on the shared loopback socket calls. The first byte a client sends picks its mode:
//   'E'            echo everything back
//   'U' + 8 bytes  read that many bytes, then answer one byte
//   'D' + 8 bytes  send that many bytes
class TBenchServer {
 public:
  explicit TBenchServer(std::uint16_t port = 0);  // 0: a port the system picks
  ~TBenchServer();
  TBenchServer(const TBenchServer&) = delete;
  TBenchServer& operator=(const TBenchServer&) = delete;

  std::uint16_t Port() const { return port_; }  // 0 when the port was taken
  long OpenConnections() const { return open_.load(); }

 private:
  struct TConnection;
  void Loop();
  void Accept(std::vector<TConnection*>& connections);
  void Serve(TConnection& connection, std::uint32_t events);
  bool ReadHeader(TConnection& connection);
  bool Echo(TConnection& connection);
  bool Upload(TConnection& connection);
  bool Download(TConnection& connection);
  void Watch(TConnection& connection, bool write);

  test::TFd listener_;
  int epoll_ = -1;
  int wake_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<long> open_{0};
  std::thread thread_;
};

}  // namespace dbtap::bench
