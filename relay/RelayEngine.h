#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "RelayConnection.h"
#include "RelayContext.h"
#include "RelayListener.h"
#include "RelaySettings.h"
#include "RelayWorker.h"

namespace dbtap {

// A switched-on relay: the listener and a fixed pool of workers. Built by
// binding (which may throw TRelayBindError); destroying it switches the relay
// off within the shutdown wait.
class TRelayEngine {
 public:
  TRelayEngine(const TRelaySettings& settings, std::function<void(TRelayConnection&)> on_connect);
  ~TRelayEngine();
  TRelayEngine(const TRelayEngine&) = delete;
  TRelayEngine& operator=(const TRelayEngine&) = delete;

  std::uint16_t Port() const { return listener_->Port(); }

 private:
  void Stop();

  std::shared_ptr<TRelayContext> context_;
  std::vector<std::shared_ptr<TRelayWorker>> workers_;
  std::unique_ptr<TRelayListener> listener_;
};

}  // namespace dbtap
