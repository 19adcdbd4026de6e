/*
 * Turns soak modes and endings into printable names and collects the results that both sides of
 * the connections report. Record stores one side's result under its connection id and wakes the
 * driver, which waits in WaitFor until both maps are large enough. One mutex guards both maps, and
 * the getters return copies, so a caller can walk a set of results while other threads go on
 * recording.
 */
#include "soak/SoakPlan.h"

namespace dbtap::soak {

const char* ModeName(TMode mode) {
  // Slot 0 is a filler because TMode starts at 1: ServerReset, value 2, finds "server-reset",
  // while 0 or 9 gives "?".
  static constexpr const char* kNames[] = {"?",
                                           "normal",
                                           "server-reset",
                                           "server-close",
                                           "client-abort",
                                           "server-stall",
                                           "client-never-reads",
                                           "hold",
                                           "endless"};
  const auto index = static_cast<std::uint32_t>(mode);
  return index < std::size(kNames) ? kNames[index] : "?";
}

const char* EndName(TEnd end) {
  static constexpr const char* kNames[] = {"completed", "peer-ended", "faulted",        "released",
                                           "mismatch",  "timed-out",  "connect-failed", "bad-plan"};
  const auto index = static_cast<std::size_t>(end);
  return index < std::size(kNames) ? kNames[index] : "?";
}

void TResults::Record(bool client, std::uint64_t id, const TSideResult& result) {
  {
    // A second result for the same id and side replaces the first, so WaitFor counts it once.
    std::lock_guard lock(mutex_);
    (client ? clients_ : servers_)[id] = result;
  }
  changed_.notify_all();
}

bool TResults::WaitFor(std::size_t clients, std::size_t servers, std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  // The sizes are checked before the first sleep and after each wake-up, so results recorded
  // before the call count too.
  return changed_.wait_for(
      lock, limit, [&] { return clients_.size() >= clients && servers_.size() >= servers; });
}

std::map<std::uint64_t, TSideResult> TResults::Clients() const {
  std::lock_guard lock(mutex_);
  return clients_;
}

std::map<std::uint64_t, TSideResult> TResults::Servers() const {
  std::lock_guard lock(mutex_);
  return servers_;
}

std::size_t TResults::ServerCount() const {
  std::lock_guard lock(mutex_);
  return servers_.size();
}

void TResults::Clear() {
  std::lock_guard lock(mutex_);
  clients_.clear();
  servers_.clear();
}

}  // namespace dbtap::soak
