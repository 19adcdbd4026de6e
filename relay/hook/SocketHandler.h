#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>

#include "relay/platform/RelayPlatform.h"

namespace dbtap {

// Raised by TSocketHandler's Send when the handler has no socket
// (not yet bound, or its connection has ended). Nothing was moved.
class TSocketNotConnected : public std::runtime_error {
 public:
  TSocketNotConnected() : std::runtime_error("Not connected.") {}
};

// The I/O handler of a connection's outbound (server-side) socket: every block
// the relay writes towards the server goes through Send. A subclass overrides
// Send and calls the base operation to move the bytes. Replies from the
// server are relayed past the handler.
//
// The socket is non-blocking and the relay calls Send only with bytes it has
// just received (or the unsent rest of them), so the base operation never
// waits. When the socket can take nothing at all it returns
// kSocketWouldBlock: nothing was moved, and the relay waits for the socket and
// repeats the very same call. An overriding Send must therefore treat that
// result as "no call happened" (return it at once, trace nothing), so it sees
// every block or remainder exactly once as a completed call.
class TSocketHandler {
 public:
  virtual ~TSocketHandler() = default;

  // Writes bytes to the server socket. Returns how many the socket took
  // (at least 1 when it succeeded), -1 when the socket send failed, or
  // kSocketWouldBlock when the socket is full. Raises TSocketNotConnected.
  virtual std::ptrdiff_t Send(const std::uint8_t* buffer, std::size_t length);

  // The relay binds the outbound socket to the handler before it connects,
  // and unbinds it (kNoSocket) before it closes the socket.
  void Bind(TNativeSocket socket) noexcept { socket_ = socket; }
  TNativeSocket Socket() const noexcept { return socket_; }

 private:
  TNativeSocket socket_ = kNoSocket;
};

}  // namespace dbtap
