#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "relay/hook/RelayConnection.h"
#include "relay/hook/SocketHandler.h"
#include "relay/platform/RelayPlatform.h"  // RaiseDescriptorLimit, for a program before it switches a relay on
#include "relay/settings/RelaySettings.h"

namespace dbtap {

class TRelayEngine;

// The mapped-port relay: listens on Settings.DefaultPort on all local IPv4
// addresses and forwards every connection to MappedHost:MappedPort.
class TRelayServer {
 public:
  explicit TRelayServer(TRelaySettings settings = {});
  ~TRelayServer();  // switches the relay off
  TRelayServer(const TRelayServer&) = delete;
  TRelayServer& operator=(const TRelayServer&) = delete;

  // Runs on a relay thread for every accepted client, before the outbound
  // connection is opened. Read when the relay is switched on: assign it first.
  std::function<void(TRelayConnection&)> OnConnect;

  // true: bind and listen (throws TRelayBindError). false: stop listening,
  // close every connection, wait at most ShutdownWait; nothing of the relay
  // runs OnConnect or a handler after it returns (the whole sequence:
  // TRelayEngine::Stop).
  void SetActive(bool active);
  bool Active() const;

  // The port listened on: the DefaultPort setting, or the one the system
  // gave when it is 0 (as in tests); 0 while inactive.
  std::uint16_t DefaultPort() const;
  // The relayed connections open now (each has traced all it sent once it
  // has ended); 0 while inactive.
  std::size_t ConnectionCount() const;

  const TRelaySettings& Settings() const;

 private:
  TRelaySettings settings_;
  std::unique_ptr<TRelayEngine> engine_;
};

}  // namespace dbtap
