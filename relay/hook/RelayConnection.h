#pragma once

#include <memory>

#include "relay/hook/SocketHandler.h"

namespace dbtap {

// One relayed client connection, as OnConnect sees it: its outbound side is
// not open yet, so the handler installed here carries every byte to the server.
// The connection owns its handler; a null handler stands for the plain one.
class TRelayConnection {
 public:
  virtual ~TRelayConnection() = default;
  virtual void SetIOHandler(std::unique_ptr<TSocketHandler> handler) = 0;
};

}  // namespace dbtap
