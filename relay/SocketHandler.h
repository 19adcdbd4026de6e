#pragma once

#include <cstddef>
#include <cstdint>

namespace dbtap {

// The I/O handler of a connection's outbound (server-side) socket: every block
// the relay writes towards the server goes through Send, every block read
// from the server through Receive. Subclasses override Send or Receive and
// call the base operation to move the bytes.
class TSocketHandler {
 public:
  virtual ~TSocketHandler() = default;

  // Writes bytes to the server socket. Returns how many the socket took
  // (at least 1 when it succeeded), or -1 when the socket send failed.
  virtual std::ptrdiff_t Send(const std::uint8_t* buffer, std::size_t length);

  // Reads what the server socket has. Returns the count, 0 at end of stream,
  // or -1 on a socket error.
  virtual std::ptrdiff_t Receive(std::uint8_t* buffer, std::size_t length);

  // ... the relay binds the socket to the handler before it connects
  //     (details are the relay's own).
};

}  // namespace dbtap
