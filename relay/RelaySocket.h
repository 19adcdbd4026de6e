#pragma once

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>

#include <utility>

#include "NativeSocket.h"

namespace dbtap {

// A relayed connection's socket: Asio's stream socket, which can also take
// over a socket the relay made itself without Asio's extra calls.
class TRelaySocket : public asio::basic_stream_socket<asio::ip::tcp, asio::io_context::executor_type> {
 public:
  using TBase = asio::basic_stream_socket<asio::ip::tcp, asio::io_context::executor_type>;
  using TBase::TBase;
  explicit TRelaySocket(TBase&& socket) : TBase(std::move(socket)) {}

  // Takes over a socket the relay accepted or opened itself: already
  // non-blocking, close-on-exec, and held by this process alone. False (the
  // socket not taken) when the event loop could not register it.
  bool Adopt(TNativeSocket socket) noexcept;

 private:
  auto& Implementation() { return impl_.get_implementation(); }
};

}  // namespace dbtap
