#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>

#include "LinkCounter.h"
#include "RelayConnection.h"
#include "RelaySettings.h"

namespace dbtap {

// What every thread of one switched-on relay shares. Fixed when the relay is
// switched on, except the stop flag and the connection count. Threads that
// outlive the shutdown wait keep it alive through their own reference.
struct TRelayContext {
  TRelaySettings Settings;
  std::function<void(TRelayConnection&)> OnConnect;
  std::optional<std::uint32_t> TargetAddress;  // none: every connection is closed at once
  std::atomic<bool> Stopping{false};
  TLinkCounter Links;
};

}  // namespace dbtap
