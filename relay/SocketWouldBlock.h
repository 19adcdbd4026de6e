#pragma once

#include <stdexcept>

namespace dbtap {

// Raised by TSocketHandler's Send or Receive when the socket can take or give
// nothing right now. The call moved no bytes, so a trace handler that lets it
// pass has traced nothing either; the relay waits until the socket is ready and
// repeats the very same call. This keeps "one traced call per block or
// remainder" exact on non-blocking sockets.
class TSocketWouldBlock : public std::runtime_error {
 public:
  TSocketWouldBlock() : std::runtime_error("The socket is not ready.") {}
};

}  // namespace dbtap
