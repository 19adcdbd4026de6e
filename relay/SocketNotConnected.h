#pragma once

#include <stdexcept>

namespace dbtap {

// Raised by TSocketHandler's Send or Receive when the handler has no socket
// (not yet bound, or its connection has ended). Nothing was moved.
class TSocketNotConnected : public std::runtime_error {
 public:
  TSocketNotConnected() : std::runtime_error("Not connected.") {}
};

}  // namespace dbtap
