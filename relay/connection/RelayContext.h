#pragma once

#include <asio/io_context.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>

#include "relay/connection/RelayLinks.h"
#include "relay/hook/RelayConnection.h"
#include "relay/settings/RelaySettings.h"

namespace dbtap {

// The concurrency hint the relay's Asio event loops are made with (the
// listener's, and on Windows each worker's): whether a socket's operations may
// be started from a thread other than its loop's own, and so need a lock each.
// On Linux only the listener's thread touches the listening socket, so only
// posting work across threads takes a lock. On Windows the listener accepts
// each client straight onto its worker's event loop (Asio's accept), so a
// socket's operations start on two threads.
#ifdef _WIN32
inline constexpr int kRelayLoopConcurrency = 1;
#else
inline constexpr int kRelayLoopConcurrency = ASIO_CONCURRENCY_HINT_UNSAFE_IO;
#endif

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
