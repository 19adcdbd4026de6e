#pragma once

// CONTRACT SKETCH (to be completed by the relay implementation): the names
// and signatures below are what the window uses.

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>

#include "RelaySettings.h"
#include "SocketHandler.h"

namespace dbtap {

// Raised by SetActive(true) when the listening socket cannot be bound. Its
// text is the one shown to the user:
//   "Could not bind socket. Address and port are already in use."
//   "Socket Error # N\r\n<one-line description>"
class TRelayBindError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One relayed client connection, as OnConnect sees it: its outbound side is
// not open yet, so the handler installed here carries every byte to the server.
class TRelayConnection {
 public:
  virtual ~TRelayConnection() = default;
  virtual void SetIOHandler(std::unique_ptr<TSocketHandler> handler) = 0;
};

// The mapped-port relay: listens on Settings.DefaultPort on all local IPv4
// addresses and forwards every connection to MappedHost:MappedPort.
class TRelayServer {
 public:
  explicit TRelayServer(TRelaySettings settings = {});
  ~TRelayServer();  // switches the relay off

  // Runs on a relay thread for every accepted client, before the outbound
  // connection is opened.
  std::function<void(TRelayConnection&)> OnConnect;

  // true: bind and listen (throws TRelayBindError). false: stop listening,
  // close every connection, wait at most ShutdownWait; nothing of the relay
  // runs OnConnect or a handler after it returns.
  void SetActive(bool active);
  bool Active() const;

  // The port actually listened on (tests bind port 0).
  std::uint16_t ListeningPort() const;

  const TRelaySettings& Settings() const;
};

// Raises this process's soft descriptor limit to its hard limit.
void RaiseDescriptorLimit();

}  // namespace dbtap
