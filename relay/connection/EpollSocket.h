#pragma once

#include <asio/buffer.hpp>
#include <asio/error.hpp>

#include <cerrno>
#include <cstdint>
#include <utility>

#include "relay/platform/EpollLoop.h"
#include "relay/platform/RelayPlatform.h"

namespace dbtap {

// Linux: a worker runs its connections on the relay's own epoll loop.
using TRelayLoop = TEpollLoop;

// A relayed connection's socket on Linux: a plain non-blocking socket,
// registered once with its worker's loop, which it owns and closes.
// Completions get Asio's error codes, as on Windows; the end of the stream is
// asio::error::eof.
class TRelaySocket {
 public:
  explicit TRelaySocket(TRelayLoop& loop) noexcept : loop_(&loop) {}
  ~TRelaySocket() { Close(); }
  TRelaySocket(TRelaySocket&& other) noexcept
      : loop_(other.loop_),
        socket_(std::exchange(other.socket_, kNoSocket)),
        watch_(std::exchange(other.watch_, TRelayLoop::kNoWatch)) {}
  TRelaySocket& operator=(TRelaySocket&&) = delete;
  TRelaySocket(const TRelaySocket&) = delete;
  TRelaySocket& operator=(const TRelaySocket&) = delete;

  // Takes over a socket the relay accepted or opened itself: already
  // non-blocking and close-on-exec, and held by this process alone. False
  // (the socket not taken) when the loop could not register it.
  bool Adopt(TNativeSocket socket) noexcept;
  // Opens the socket of a connection's server side; false when the system
  // has none to give.
  bool OpenServerSide() noexcept;
  TNativeSocket Native() const noexcept { return socket_; }

  // Connects to `address`:`port`, then calls `handler(error)`; at once when
  // the connect ends at once.
  template <typename THandler>
  void Connect(std::uint32_t address, std::uint16_t port, THandler&& handler);

  // Receives into `buffer` as soon as the socket has bytes, then calls
  // `handler(error, length)`.
  template <typename THandler>
  void Receive(asio::mutable_buffer buffer, THandler&& handler) {
    loop_->Receive(watch_, static_cast<std::uint8_t*>(buffer.data()), buffer.size(),
                   [handler = std::forward<THandler>(handler)](int error, std::size_t length) {
                     if (error == 0 && length == 0) return handler(asio::error::eof, 0);
                     handler(Error(error), length);
                   });
  }

  // Calls `handler(error)` once the socket may take more bytes.
  template <typename THandler>
  void WaitWritable(THandler&& handler) {
    loop_->WaitWritable(
        watch_, [handler = std::forward<THandler>(handler)](int error) { handler(Error(error)); });
  }

  // A receive made now (as ReceiveSome).
  std::ptrdiff_t ReceiveSome(std::uint8_t* data, std::size_t length) {
    return loop_->ReceiveNow(watch_, data, length);
  }

  // Cancels what is pending (it completes with operation_aborted) and closes the socket.
  void Close() noexcept;

 private:
  static asio::error_code Error(int error) {
    if (error == ECANCELED) return asio::error::operation_aborted;
    return {error, asio::system_category()};
  }

  TRelayLoop* loop_;
  TNativeSocket socket_ = kNoSocket;
  TRelayLoop::TWatch watch_ = TRelayLoop::kNoWatch;
};

template <typename THandler>
void TRelaySocket::Connect(std::uint32_t address, std::uint16_t port, THandler&& handler) {
  const int started = StartConnect(socket_, address, port);
  if (started != EINPROGRESS) return handler(Error(started));
  WaitWritable([this, handler = std::forward<THandler>(handler)](const asio::error_code& waited) {
    handler(waited ? waited : Error(ConnectResult(socket_)));
  });
}

}  // namespace dbtap
