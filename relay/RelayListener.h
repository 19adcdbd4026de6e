#pragma once

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "LoopConcurrency.h"
#include "RelayContext.h"
#include "RelayWorker.h"

namespace dbtap {

// The listening socket and its thread: accepts clients and hands each one to
// the next worker in turn. It never runs code of the program's own, so
// stopping it is never held up. How it accepts is the platform's own
// (ClientIntake.cpp in posix/ and win32/).
class TRelayListener {
 public:
  TRelayListener(std::shared_ptr<TRelayContext> context,
                 std::vector<std::shared_ptr<TRelayWorker>> workers);
  ~TRelayListener();
  TRelayListener(const TRelayListener&) = delete;
  TRelayListener& operator=(const TRelayListener&) = delete;

  // Binds all local IPv4 addresses at the listening port; throws TRelayBindError.
  void Listen();
  std::uint16_t Port() const { return port_; }

  void Run();
  // Closes the listening socket and joins the thread.
  void Stop();

 private:
  void Close();
  // The platform's: readies the listening socket for AcceptNext.
  void PrepareAccept(asio::error_code& error);
  // The platform's: accepts the clients that come, from now on until the
  // socket is closed, the relay stops, or accepting fails for want of
  // resources (then RetryLater).
  void AcceptNext();
  void RetryLater();
  TRelayWorker& NextWorker();
  bool Stopping() const;

  std::shared_ptr<TRelayContext> context_;
  std::vector<std::shared_ptr<TRelayWorker>> workers_;
  std::size_t next_worker_ = 0;
  std::uint16_t port_ = 0;
  asio::io_context io_{RelayLoopConcurrency()};
  asio::ip::tcp::acceptor acceptor_{io_};
  asio::steady_timer retry_{io_};
  std::thread thread_;
};

}  // namespace dbtap
