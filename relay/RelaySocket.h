#pragma once

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>

#include <utility>

#include "NativeSocket.h"

namespace dbtap {

template <typename TOwner>
class TLeadReceive;

// A relayed connection's socket: Asio's stream socket, whose implementation
// the connection's own waiting receive may reach to queue itself on the
// event loop directly.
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
  template <typename TOwner>
  friend class TLeadReceive;

  auto& Implementation() { return impl_.get_implementation(); }
};

}  // namespace dbtap
