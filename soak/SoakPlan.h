#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace dbtap::soak {

// What one soak connection does, and the fault it carries.
enum class TMode : std::uint32_t {
  Normal = 1,        // both directions in full, random blocks and pauses
  ServerReset,       // the server resets the connection after FaultAt bytes
  ServerClose,       // the server closes it after FaultAt bytes
  ClientAbort,       // the client resets it after sending FaultAt bytes
  ServerStall,       // the server stops reading for HoldMs after FaultAt bytes, then goes on
  ClientNeverReads,  // the client sends everything, never reads, resets after HoldMs
  Hold,              // a short exchange, then the client holds it open until released
  Endless,           // both directions until the relay ends it
};

const char* ModeName(TMode mode);

// The plan travels as the first bytes the client sends (through the relay, so
// the tracer sees them too); the server follows it.
struct TPlan {
  std::uint32_t Magic = kMagic;
  TMode Mode = TMode::Normal;
  std::uint64_t Id = 0;
  std::uint64_t Seed = 0;
  std::uint64_t Up = 0;       // stream bytes client -> server, after the plan
  std::uint64_t Down = 0;     // stream bytes server -> client
  std::uint64_t FaultAt = 0;  // byte count of the fault's direction
  std::uint32_t HoldMs = 0;
  std::uint32_t MaxBlock = 65536;  // largest single write or read
  std::uint32_t PauseChance = 0;   // per mille of blocks followed by a pause of 1-20 ms
  std::uint32_t Reserved = 0;

  static constexpr std::uint32_t kMagic = 0x4B414F53;  // "SOAK"
  std::uint64_t UpSeed() const { return Seed * 2 + 1; }
  std::uint64_t DownSeed() const { return Seed * 2 + 2; }
};

// How one side of a connection ended.
enum class TEnd : std::uint8_t {
  Completed,      // everything sent and verified, then closed in order
  PeerEnded,      // the other side (or the relay) ended it early
  Faulted,        // this side ended it early, as its plan said
  Released,       // a held connection, closed by the driver
  Mismatch,       // a byte differed from the stream, or extra bytes came
  TimedOut,       // nothing ended it within its deadline
  ConnectFailed,  // the relay could not be reached
  BadPlan,        // the server could not read a plan
};

const char* EndName(TEnd end);

// Server results of connections whose plan never arrived have ids from here on.
constexpr std::uint64_t kBadPlanIds = std::uint64_t{1} << 63;

struct TSideResult {
  TEnd End = TEnd::Completed;
  std::uint64_t Sent = 0;
  std::uint64_t Received = 0;  // verified stream bytes
  std::chrono::steady_clock::time_point EndedAt;
};

// Both sides' results by connection id. The two sides run on their own
// threads; the driver waits here for them.
class TResults {
 public:
  void Record(bool client, std::uint64_t id, const TSideResult& result);
  // Waits until `clients` client results and `servers` server results were
  // recorded in all, or until `limit` passes. True when they were.
  bool WaitFor(std::size_t clients, std::size_t servers, std::chrono::milliseconds limit);
  std::map<std::uint64_t, TSideResult> Clients() const;
  std::map<std::uint64_t, TSideResult> Servers() const;
  std::size_t ServerCount() const;
  void Clear();

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::uint64_t, TSideResult> clients_;
  std::map<std::uint64_t, TSideResult> servers_;
};

}  // namespace dbtap::soak
