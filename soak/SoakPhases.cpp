#include "soak/SoakPhases.h"

namespace dbtap::soak {
namespace {

constexpr std::uint64_t kKiB = 1024;
constexpr std::uint64_t kMiB = 1024 * kKiB;
constexpr std::uint64_t kEndless = std::uint64_t{1} << 62;

constexpr TRange Bytes(std::uint64_t bytes) {
  return {bytes, bytes};
}

constexpr TAmount Fixed(std::size_t count) {
  return {count, nullptr};
}

constexpr TAmount Option(std::size_t TSoakOptions::*option) {
  return {0, option};
}

constexpr TAmount kAllAtOnce = Fixed(0);

// A plain connection: both directions in full.
TShape Normal(TRange up, TRange down, std::uint32_t pause_chance = 3) {
  return {.Mode = TMode::Normal, .Up = up, .Down = down, .PauseChance = pause_chance};
}

// A connection of the fault phase: a random stream each way, and the fault at
// a random byte.
TShape WithFault(TMode mode, unsigned weight) {
  const TRange some{kMiB / 4, kMiB / 4 + 8 * kMiB - 1};
  return {.Mode = mode,
          .Weight = weight,
          .Up = mode == TMode::ServerStall ? Bytes(16 * kMiB) : some,
          .Down = mode == TMode::ClientNeverReads ? Bytes(64 * kMiB) : some,
          .FaultFrom = 0,
          .FaultTo = 1,
          .HoldMs = {100, 999}};
}

// Thousands held open beside four busy connections; the held phase runs
// it twice.
const std::vector<TGroup> kHeldRound = {
    {.Name = "held",
     .Mix = {{.Mode = TMode::Hold, .Down = Bytes(8), .MaxBlock = 64, .PauseChance = 0}},
     .Count = Option(&TSoakOptions::Held),
     .Concurrency = Fixed(12),
     .Await = TAwait::Up},
    {.Name = "4 active beside them",
     .Mix = {Normal(Bytes(64 * kMiB), Bytes(64 * kMiB))},
     .Count = Fixed(4),
     .Concurrency = kAllAtOnce,
     .Await = TAwait::ClientsEnded},
};

bool HoldsConnections(const TSoakOptions& options) {
  return options.Held > 0;
}

// Endless connections, all active while the relay is switched off.
const std::vector<TGroup> kClosing = {
    {.Name = "active",
     .Mix = {{.Mode = TMode::Endless,
              .Up = Bytes(kEndless),
              .Down = Bytes(kEndless),
              .MaxBlock = 16384,
              .PauseChance = 20}},
     .Count = Option(&TSoakOptions::Closing),
     .Concurrency = kAllAtOnce,
     .Await = TAwait::Up},
};

}  // namespace

const std::vector<TPhase>& SoakPhases() {
  static const std::vector<TPhase> kPhases = {
      {.Name = "warm-up",
       .Groups = {{.Mix = {Normal(Bytes(kMiB), Bytes(kMiB))},
                   .Count = Option(&TSoakOptions::Connections),
                   .Concurrency = Option(&TSoakOptions::Connections)}},
       .CheckAfter = false,
       .TakesBaseline = true},
      {.Name = "throughput",
       .Groups = {{.Mix = {Normal({8 * kMiB, 96 * kMiB}, {8 * kMiB, 96 * kMiB})},
                   .Concurrency = Option(&TSoakOptions::Connections),
                   .FillGiB = true}}},
      {.Name = "faults",
       .Groups = {{.Mix = {WithFault(TMode::Normal, 30), WithFault(TMode::ServerReset, 14),
                           WithFault(TMode::ServerClose, 14), WithFault(TMode::ClientAbort, 14),
                           WithFault(TMode::ServerStall, 14),
                           WithFault(TMode::ClientNeverReads, 14)},
                   .Count = Option(&TSoakOptions::FaultConnections),
                   .Concurrency = Option(&TSoakOptions::Connections)}}},
      // The server stops listening for a while: connections that arrive
      // meanwhile are ended by the relay, those already relayed go on, and
      // once it listens again everything relays as before.
      {.Name = "server not listening",
       .Groups = {{.Name = "running through it",
                   .Mix = {Normal(Bytes(48 * kMiB), Bytes(48 * kMiB), 20)},
                   .Count = Fixed(16),
                   .Concurrency = kAllAtOnce,
                   .Await = TAwait::Up},
                  {.Name = "refused",
                   .Mix = {Normal(Bytes(kMiB), Bytes(kMiB))},
                   .Count = Fixed(32),
                   .Concurrency = Fixed(8),
                   .Before = TBefore::StopListening,
                   .Await = TAwait::ClientsEnded},
                  {.Name = "after",
                   .Mix = {Normal(Bytes(2 * kMiB), Bytes(2 * kMiB))},
                   .Count = Fixed(16),
                   .Concurrency = kAllAtOnce,
                   .Before = TBefore::ListenAgain}}},
      // Servers that stop reading and clients that never read, all at once:
      // the relay must hold the senders back rather than buffer what they send.
      {.Name = "back-pressure",
       .Groups = {{.Mix = {{.Mode = TMode::ServerStall,
                            .Up = Bytes(64 * kMiB),
                            .Down = Bytes(kMiB),
                            .FaultFrom = 1.0 / 64,
                            .FaultTo = 1.0 / 64,
                            .HoldMs = Bytes(3000),
                            .PauseChance = 0},
                           {.Mode = TMode::ClientNeverReads,
                            .Up = Bytes(kMiB),
                            .Down = Bytes(256 * kMiB),
                            .HoldMs = Bytes(3000),
                            .PauseChance = 0}},
                   .Count = Fixed(32),
                   .Concurrency = kAllAtOnce}},
       .RssGrowthMiB = &TSoakOptions::BackPressureMiB},
      // Held connections, twice: Asio keeps the state of every socket it has
      // seen for reuse, so the heap after the first round is the high-water
      // mark that the second round must not go beyond (a leak would).
      {.Name = "held: 4 active alone",
       .Groups = {{.Mix = {Normal(Bytes(64 * kMiB), Bytes(64 * kMiB))},
                   .Count = Fixed(4),
                   .Concurrency = kAllAtOnce}},
       .Runs = HoldsConnections,
       .CheckAfter = false},
      {.Name = "held, round 1",
       .Groups = kHeldRound,
       .Ending = TEnding::ReleaseHeld,
       .Runs = HoldsConnections,
       .CheckAfter = false,
       .SetsHeapReference = true},
      {.Name = "held, round 2",
       .Groups = kHeldRound,
       .Ending = TEnding::ReleaseHeld,
       .Runs = HoldsConnections},
      {.Name = "closing relay host",
       .Groups = kClosing,
       .Ending = TEnding::SwitchOff,
       .CheckAfter = false},
      {.Name = "closing dbtap",
       .Groups = kClosing,
       .Ending = TEnding::SwitchOff,
       .Relay = TRelayKind::Dbtap,
       .Runs = [](const TSoakOptions& options) { return !options.Dbtap.empty(); },
       .CheckAfter = false},
  };
  return kPhases;
}

const TPhase& StillRelaysPhase() {
  static const TPhase kStillRelays = {
      .Name = "still relays",
      .Groups = {{.Mix = {Normal(Bytes(256 * kKiB), Bytes(256 * kKiB))},
                  .Count = Fixed(8),
                  .Concurrency = Fixed(8)}},
      .CheckAfter = false};
  return kStillRelays;
}

}  // namespace dbtap::soak
