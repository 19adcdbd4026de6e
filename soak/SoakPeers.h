#pragma once

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "soak/SoakEnd.h"
#include "soak/SoakPlan.h"

namespace dbtap::soak {

// The soak's database-server stand-in: accepts on loopback and runs a server
// end for every connection. Listen and StopListening may be called from any
// thread; they return once done on the server's thread.
class TSoakServer {
 public:
  TSoakServer(asio::io_context& io, TResults& results) : io_(io), results_(results) {}
  std::uint16_t Listen(std::uint16_t port);  // 0: any free port
  void StopListening();

 private:
  void AcceptNext();

  asio::io_context& io_;
  TResults& results_;
  std::optional<asio::ip::tcp::acceptor> acceptor_;
};

// Starts client connections through the relay on the clients' thread: a
// given number of them, at most so many at a time. A Hold connection frees
// its place once it is up, and stays open until ReleaseHeld.
class TSoakClients {
 public:
  TSoakClients(asio::io_context& io, TResults& results) : io_(io), results_(results) {}

  void Run(asio::ip::tcp::endpoint relay, std::size_t count, std::size_t concurrency,
           std::function<TPlan(std::size_t index)> make);
  std::size_t Established() const { return established_; }
  std::size_t Started() const { return started_; }
  void ReleaseHeld();

 private:
  struct TBatch;
  void StartNext(const std::shared_ptr<TBatch>& batch);

  asio::io_context& io_;
  TResults& results_;
  std::atomic<std::size_t> established_{0};
  std::atomic<std::size_t> started_{0};
  std::vector<std::shared_ptr<TSoakEnd>> held_;  // clients' thread only
};

}  // namespace dbtap::soak
