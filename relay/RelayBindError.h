#pragma once

#include <stdexcept>

namespace dbtap {

// Raised by TRelayServer::SetActive(true) when the listening socket cannot be
// bound. Its text is the one shown to the user:
//   "Could not bind socket. Address and port are already in use."
//   "Socket Error # N\r\n<one-line description>"
class TRelayBindError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace dbtap
