#pragma once

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>

#include "NativeSocket.h"

namespace dbtap {

// A stream socket on a worker's event loop, made from a socket the relay
// created or accepted itself (AcceptClient.h, OutboundSocket.h): already
// non-blocking, close-on-exec, and held by this process alone.
class TRelaySocket final
    : public asio::basic_stream_socket<asio::ip::tcp, asio::io_context::executor_type> {
 public:
  using basic_stream_socket::basic_stream_socket;

  // Takes the socket over. False (the socket not taken) when the event loop
  // could not register it.
  bool Adopt(TNativeSocket socket) noexcept;
};

}  // namespace dbtap
