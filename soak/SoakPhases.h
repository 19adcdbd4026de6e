#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "soak/SoakOptions.h"
#include "soak/SoakPlan.h"

namespace dbtap::soak {

// Drawn uniformly from Min to Max, both included.
struct TRange {
  std::uint64_t Min = 0;
  std::uint64_t Max = 0;
};

// A number of connections: fixed, or the value of one of the options.
struct TAmount {
  std::size_t Fixed = 0;
  std::size_t TSoakOptions::*Option = nullptr;

  std::size_t Of(const TSoakOptions& options) const {
    return Option != nullptr ? options.*Option : Fixed;
  }
};

// One kind of connection in a group, and its share of the group.
struct TShape {
  TMode Mode = TMode::Normal;
  unsigned Weight = 1;
  TRange Up{};  // stream bytes client -> server
  TRange Down{};
  // Where the fault strikes, as a share of Up drawn from [FaultFrom, FaultTo].
  double FaultFrom = 0;
  double FaultTo = 0;
  TRange HoldMs{};
  std::uint32_t MaxBlock = 0;     // 0: 4, 16, 64 or 256 KiB, drawn
  std::uint32_t PauseChance = 3;  // per mille of blocks
};

// What the server does just before a group starts.
enum class TBefore {
  Nothing,
  StopListening,  // the relay must end the group's connections without a byte
  ListenAgain,    // a second later, on the same port
};

// What the soak waits for once a group is started, before the next one.
enum class TAwait {
  Nothing,
  Up,            // every connection of the group is up (timed)
  ClientsEnded,  // the group's client sides ended (timed)
};

// Connections started as one batch: Count of them in the exact shares of the
// mix, in random order, at most Concurrency at a time (0: all at once).
struct TGroup {
  const char* Name = "";
  std::vector<TShape> Mix{};
  TAmount Count{};
  TAmount Concurrency{};
  TBefore Before = TBefore::Nothing;
  TAwait Await = TAwait::Nothing;
  bool FillGiB = false;  // instead of Count: as many as it takes to relay --gib
};

// How a phase ends once its groups are started.
enum class TEnding {
  AllEnded,     // every connection ends
  ReleaseHeld,  // two seconds later the held connections are closed, then every one ends
  SwitchOff,    // two seconds later SIGTERM: the relay and every connection gone within 5.5 s
};

enum class TRelayKind {
  Host,   // the relay host the soak started
  Dbtap,  // the dbtap program (--dbtap) on its fixed ports, in place of the host
};

struct TPhase {
  const char* Name = "";
  std::vector<TGroup> Groups{};
  TEnding Ending = TEnding::AllEnded;
  TRelayKind Relay = TRelayKind::Host;
  bool (*Runs)(const TSoakOptions&) = nullptr;  // nothing: always
  // Then: the relay still relays, and its sockets, threads, heap in use and
  // resident memory are back at the baseline.
  bool CheckAfter = true;
  bool TakesBaseline = false;  // the relay's figures after it are the baseline
  // The heap in use after it is the high-water mark the later checks allow.
  bool SetsHeapReference = false;
  // How far the relay's resident memory may grow above the baseline meanwhile.
  double TSoakOptions::*RssGrowthMiB = nullptr;
};

// Every phase, in order.
const std::vector<TPhase>& SoakPhases();

// The check that the relay still relays, run after a phase.
const TPhase& StillRelaysPhase();

}  // namespace dbtap::soak
