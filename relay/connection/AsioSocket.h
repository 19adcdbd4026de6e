#pragma once

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/address_v4.hpp>
#include <asio/ip/tcp.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

#include "relay/connection/RelayContext.h"
#include "relay/platform/RelayPlatform.h"

namespace dbtap {

// Windows: a worker runs its connections on an Asio event loop (I/O
// completion ports), kept running until it is stopped.
class TRelayLoop {
 public:
  TRelayLoop() : io_(kRelayLoopConcurrency), work_(io_.get_executor()) {}

  asio::io_context& Io() { return io_; }
  void Post(std::function<void()> work) { asio::post(io_, std::move(work)); }
  void Run() { io_.run(); }
  void Stop() { io_.stop(); }

 private:
  asio::io_context io_;
  asio::executor_work_guard<asio::io_context::executor_type> work_;
};

// A relayed connection's socket on Windows: Asio's stream socket.
class TRelaySocket {
 public:
  using TBase = asio::ip::tcp::socket;

  explicit TRelaySocket(TRelayLoop& loop) : socket_(loop.Io()) {}
  explicit TRelaySocket(TBase&& socket) : socket_(std::move(socket)) {}

  // Opens the socket of a connection's server side, non-blocking and not
  // inherited; false when the system has none to give.
  bool OpenServerSide() noexcept;
  TNativeSocket Native() noexcept { return socket_.native_handle(); }

  // Connects to `address`:`port`, then calls `handler(error)`. Asio connects:
  // Windows tells a failed connect only as an exceptional condition, which a
  // wait for writability never sees, and Asio's connect watches for both.
  template <typename THandler>
  void Connect(std::uint32_t address, std::uint16_t port, THandler&& handler) {
    socket_.async_connect({asio::ip::address_v4(address), port}, std::forward<THandler>(handler));
  }

  // Receives into `buffer` as soon as the socket has bytes, then calls
  // `handler(error, length)`.
  template <typename THandler>
  void Receive(asio::mutable_buffer buffer, THandler&& handler) {
    socket_.async_receive(buffer, std::forward<THandler>(handler));
  }

  // Calls `handler(error)` once the socket may take more bytes.
  template <typename THandler>
  void WaitWritable(THandler&& handler) {
    socket_.async_wait(asio::socket_base::wait_write, std::forward<THandler>(handler));
  }

  std::ptrdiff_t ReceiveSome(std::uint8_t* data, std::size_t length) {
    return dbtap::ReceiveSome(Native(), data, length);
  }

  // Cancels what is pending (it completes with operation_aborted) and closes the socket.
  void Close() noexcept {
    asio::error_code ignored;
    socket_.close(ignored);
  }

 private:
  TBase socket_;
};

}  // namespace dbtap
