/*
 * Drives a relay process through phases of planned traffic and checks how every planned connection
 * ended on both sides. A phase builds plans with NewPlan, hands them to clients_, waits on
 * results_, which collects the ends of clients and servers, and lets Evaluate match those ends to
 * the plans by id. WarmUp must run first, because it records the sockets, threads, memory and heap
 * that CheckAfterPhase compares with after each later phase. Closing ends the process it is given,
 * so the relay host's turn comes after all the phases that need it. Failures gather in failures_
 * and decide, with each phase's result, what Run returns.
 */
#include "Soak.h"

#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <stdexcept>

namespace dbtap::soak {
namespace {

using Clock = std::chrono::steady_clock;
using asio::ip::tcp;
constexpr std::uint64_t kMiB = 1 << 20;
// 2^62, so that an Up and a Down of this size still add up within 64 bits, to 2^63.
constexpr std::uint64_t kEndless = std::uint64_t{1} << 62;
// Two workers with four spare 32 KiB receive buffers each, and some slack.
constexpr std::size_t kHeapToleranceBytes = 512 * 1024;

double Seconds(Clock::duration duration) {
  return std::chrono::duration<double>(duration).count();
}

double MiB(std::uint64_t bytes) {
  return bytes / double(kMiB);
}

// How each side of a connection of this mode must end.
std::pair<TEnd, TEnd> ExpectedEnds(TMode mode) {
  switch (mode) {
    case TMode::ServerReset:
    case TMode::ServerClose:
      // The first of the pair is the client's end, the second the server's: the side that breaks
      // the connection reports Faulted, the other sees its peer end.
      return {TEnd::PeerEnded, TEnd::Faulted};
    case TMode::ClientAbort:
    case TMode::ClientNeverReads:
      return {TEnd::Faulted, TEnd::PeerEnded};
    case TMode::Hold:
      // Held clients end only through ReleaseHeld, which their servers see as an ordinary
      // completion.
      return {TEnd::Released, TEnd::Completed};
    case TMode::Endless:
      // Neither side can finish an endless plan, so both must see the relay end the connection.
      return {TEnd::PeerEnded, TEnd::PeerEnded};
    default:
      return {TEnd::Completed, TEnd::Completed};
  }
}

}  // namespace

TSoak::TSoak(TSoakOptions options) : options_(std::move(options)), random_(options_.Seed) {
  // The work guards must exist before the threads start: without them run() would return at once,
  // as there is nothing to do yet, and later connections would have no thread.
  client_work_ = std::make_unique<asio::executor_work_guard<asio::io_context::executor_type>>(
      client_io_.get_executor());
  server_work_ = std::make_unique<asio::executor_work_guard<asio::io_context::executor_type>>(
      server_io_.get_executor());
  client_thread_ = std::thread([this] { client_io_.run(); });
  server_thread_ = std::thread([this] { server_io_.run(); });
}

TSoak::~TSoak() {
  // stop() makes run() return although the work guards still count as work. The joins must follow
  // it, or they would wait for ever.
  client_io_.stop();
  server_io_.stop();
  client_thread_.join();
  server_thread_.join();
}

TPlan TSoak::NewPlan(TMode mode, std::uint64_t up, std::uint64_t down) {
  TPlan plan;
  plan.Mode = mode;
  // Ids go on counting across phases, so a result can belong to one plan only, also when several
  // groups of plans share results_.
  plan.Id = next_id_++;
  // The seed and the block size are drawn from random_ in a fixed order, so the same options_.Seed
  // gives the same plans as long as the phases ask for them in the same order.
  plan.Seed = random_();
  plan.Up = up;
  plan.Down = down;
  static constexpr std::uint32_t kBlocks[] = {4096, 16384, 65536, 262144};
  plan.MaxBlock = kBlocks[random_() % 4];
  plan.PauseChance = 3;
  return plan;
}

bool TSoak::StartRelayHost() {
  // The server must listen first, since its port, picked by the system, is an argument of the
  // relay host. The host in turn picks its own port and reports it as "port N" on its output.
  server_port_ = server_.Listen(0);
  relay_.Start({options_.Self, "relay-host", "0", std::to_string(server_port_)});
  const std::optional<std::string> line = relay_.ReadLine(std::chrono::seconds(10));
  unsigned port = 0;
  if (!line || std::sscanf(line->c_str(), "port %u", &port) != 1 || port == 0) {
    std::printf("soak: the relay host did not start\n");
    return false;
  }
  relay_endpoint_ =
      tcp::endpoint(asio::ip::address_v4::loopback(), static_cast<std::uint16_t>(port));
  std::printf("soak: relay host pid %d on 127.0.0.1:%u, forwarding to 127.0.0.1:%u\n", relay_.Pid(),
              port, server_port_);
  // Taken before the first connection, so WarmUp can tell from the socket count when its own
  // connections are gone from the relay.
  start_ = ProbeProcess(relay_.Pid());
  Report("start", start_);
  return true;
}

std::size_t TSoak::HeapInUse() {
  // The relay host answers SIGUSR1 with one line, "heap N", on the same output that carried its
  // port. Without such a line within 5 s the result is 0.
  relay_.Signal(SIGUSR1);
  const std::optional<std::string> line = relay_.ReadLine(std::chrono::seconds(5));
  unsigned long long bytes = 0;
  if (!line || std::sscanf(line->c_str(), "heap %llu", &bytes) != 1) return 0;
  return bytes;
}

void TSoak::Report(const std::string& phase, const TProcessFigures& figures) {
  std::printf("soak: [%s] relay %s\n", phase.c_str(), figures.Text().c_str());
  std::fflush(stdout);
}

bool TSoak::WaitWithProbe(std::size_t clients, std::size_t servers, std::chrono::seconds limit) {
  // Waits in slices of 200 ms and samples the relay's resident memory between them. The peak is
  // the highest sample since the caller last set peak_rss_kib_ to 0; a wait that ends in its first
  // slice takes no sample.
  const auto until = Clock::now() + limit;
  while (Clock::now() < until) {
    if (results_.WaitFor(clients, servers, std::chrono::milliseconds(200))) return true;
    peak_rss_kib_ = std::max(peak_rss_kib_, ProbeProcess(relay_.Pid()).RssKiB);
  }
  return false;
}

bool TSoak::RunConnections(const std::string& phase, std::vector<TPlan> plans,
                           std::size_t concurrency, bool server_listening) {
  // Results of the phase before would otherwise count towards the numbers WaitWithProbe waits for.
  results_.Clear();
  std::uint64_t bytes = 0;
  for (const TPlan& plan : plans)
    bytes += std::min(plan.Up, kEndless) + std::min(plan.Down, kEndless);
  // Two minutes plus a second for every whole 40 MiB: plans adding up to 10 GiB (10240 MiB) get
  // 120 + 256 = 376 s, while the eight small probes of CheckAfterPhase (4 MiB in all) get just the
  // 120 s.
  const auto limit = std::chrono::seconds(120 + bytes / (40 * kMiB));
  const auto start = Clock::now();
  clients_.Run(relay_endpoint_, plans.size(), concurrency,
               [plans](std::size_t index) { return plans[index]; });
  // With the server not listening no server end can appear, so only the clients are waited for.
  const bool all_ended = WaitWithProbe(plans.size(), server_listening ? plans.size() : 0, limit);
  const double took = Seconds(Clock::now() - start);
  if (!all_ended) failures_.push_back(phase + ": not every connection ended within the limit");
  // Evaluate adds to the total of the whole soak; the difference is this phase's share.
  const std::uint64_t before = verified_bytes_;
  const bool as_expected = Evaluate(phase, plans, server_listening);
  const std::uint64_t verified = verified_bytes_ - before;
  std::printf("soak: [%s] %zu connections, %s, %.1f MiB verified in %.1f s (%.0f MiB/s)\n",
              phase.c_str(), plans.size(), as_expected && all_ended ? "all as expected" : "FAILED",
              MiB(verified), took, MiB(verified) / std::max(took, 0.001));
  std::fflush(stdout);
  return as_expected && all_ended;
}

bool TSoak::Evaluate(const std::string& phase, const std::vector<TPlan>& plans,
                     bool server_listening) {
  // Matches each plan with the client end and the server end that carry its id. It judges whatever
  // results_ holds now, so the caller must have waited first: a connection still open counts as
  // one that did not end.
  const auto clients = results_.Clients();
  const auto servers = results_.Servers();
  bool ok = true;
  std::size_t shown = 0;
  auto fail = [&](const std::string& what) {
    // Prints the first five failures of a call and keeps up to 40 for the summary, but every
    // failure makes the result false.
    if (shown++ < 5) std::printf("soak: [%s] failure: %s\n", phase.c_str(), what.c_str());
    ok = false;
    if (failures_.size() < 40) failures_.push_back(phase + ": " + what);
  };
  // Server ends that never got a whole plan have no id to match; they are filed from kBadPlanIds
  // upwards, so the ordered map yields them all from lower_bound on.
  for (auto bad = servers.lower_bound(kBadPlanIds); bad != servers.end(); ++bad) {
    fail("a server end received " + std::to_string(bad->second.Received) +
         " bytes but no whole plan");
  }
  for (const TPlan& plan : plans) {
    const auto client = clients.find(plan.Id);
    const auto server = servers.find(plan.Id);
    auto [client_end, server_end] = ExpectedEnds(plan.Mode);
    // Refused connections are tallied under a name of their own, as they must end differently from
    // others of their mode.
    const std::string mode = server_listening ? ModeName(plan.Mode) : "server-not-listening";
    TTally& tally = by_mode_[mode];
    ++tally.Connections;
    std::string what = "connection " + std::to_string(plan.Id) + " (" + mode + "): client ";
    what += client == clients.end() ? "did not end" : EndName(client->second.End);
    if (client != clients.end()) {
      what += " (sent " + std::to_string(client->second.Sent) + ", received " +
              std::to_string(client->second.Received) + ")";
    }
    what += ", server ";
    what += server == servers.end() ? "none" : EndName(server->second.End);
    // This has to come before the checks below, which read the client's result.
    if (client == clients.end()) {
      fail(what);
      continue;
    }
    if (!server_listening) {
      // The relay could not reach the server: it must end the client's
      // connection without a byte, and the server sees nothing.
      if (client->second.End != TEnd::PeerEnded || client->second.Received != 0 ||
          server != servers.end()) {
        fail(what);
        continue;
      }
    } else if (server == servers.end() || client->second.End != client_end ||
               server->second.End != server_end) {
      fail(what);
      continue;
    }
    ++tally.AsExpected;
    // Only connections that ended as expected count as verified. What the client received is the
    // download and what the server received the upload, so the sum covers both directions.
    verified_bytes_ += client->second.Received;
    if (server != servers.end()) verified_bytes_ += server->second.Received;
  }
  return ok;
}

bool TSoak::CheckAfterPhase(const std::string& phase) {
  std::vector<TPlan> probes;
  // Fresh connections come first: they show that the relay still works after the phase, and their
  // sockets must be gone again too before the figures below can match.
  for (int i = 0; i < 8; ++i) probes.push_back(NewPlan(TMode::Normal, 256 * 1024, 256 * 1024));
  bool ok = RunConnections(phase + " / still relays", probes, 8);
  TProcessFigures now;
  const auto until = Clock::now() + std::chrono::seconds(15);
  do {
    now = ProbeProcess(relay_.Pid());
    // Sockets and threads must match the baseline exactly, but closing takes the relay a moment,
    // so it gets up to 15 s before a difference is a failure.
    if (now.Sockets == baseline_.Sockets && now.Threads == baseline_.Threads) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  } while (Clock::now() < until);
  Report(phase + " / after", now);
  if (now.Sockets != baseline_.Sockets || now.Threads != baseline_.Threads) {
    failures_.push_back(phase + ": sockets or threads not back to baseline (" + now.Text() + ")");
    ok = false;
  }
  // The heap in use must come back (a little may stay: the workers keep a
  // few spare receive buffers); resident memory only within a tolerance, as
  // the allocator keeps freed memory for later.
  const std::size_t heap = HeapInUse();
  std::printf("soak: [%s / after] relay heap in use %.1f KiB (baseline %.1f KiB)\n", phase.c_str(),
              heap / 1024.0, std::max(baseline_heap_, heap_reference_) / 1024.0);
  // The higher of the two references counts. With a baseline of 1 MiB and 3 MiB after the first
  // held round, up to 3.5 MiB passes.
  if (options_.MemoryChecks &&
      heap > std::max(baseline_heap_, heap_reference_) + kHeapToleranceBytes) {
    failures_.push_back(phase + ": heap in use not back to baseline (" + std::to_string(heap) +
                        " bytes, baseline " + std::to_string(baseline_heap_) + ")");
    ok = false;
  }
  if (options_.MemoryChecks && now.RssKiB > baseline_.RssKiB + options_.RssToleranceMiB * 1024) {
    failures_.push_back(phase + ": memory not back to baseline (" + now.Text() + ")");
    ok = false;
  }
  return ok;
}

bool TSoak::WarmUp() {
  std::vector<TPlan> plans;
  for (std::size_t i = 0; i < options_.Connections; ++i) {
    // As many connections at once as the later phases use, so that what the relay allocates for
    // that load and then keeps is already part of the baseline.
    plans.push_back(NewPlan(TMode::Normal, kMiB, kMiB));
  }
  bool ok = RunConnections("warm-up", plans, options_.Connections);
  const auto until = Clock::now() + std::chrono::seconds(10);
  do {
    baseline_ = ProbeProcess(relay_.Pid());
    // The baseline must not include sockets of the warm-up that are still closing: later phases
    // are compared with its socket count exactly and could then never match it.
    if (baseline_.Sockets == start_.Sockets) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  } while (Clock::now() < until);
  Report("baseline", baseline_);
  baseline_heap_ = HeapInUse();
  std::printf("soak: [baseline] relay heap in use %.1f KiB\n", baseline_heap_ / 1024.0);
  return ok;
}

bool TSoak::Throughput() {
  // GiB to bytes: 2 gives 2 * 1024 * 1 MiB, that is 2048 MiB.
  const auto target = static_cast<std::uint64_t>(options_.GiB * 1024 * kMiB);
  std::vector<TPlan> plans;
  std::uint64_t planned = 0;
  while (planned < target) {
    // The remainder is 0 to 88, so each direction carries 8 to 96 whole MiB. Plans are added until
    // the target is reached, and the last one may overshoot it by less than 192 MiB.
    const std::uint64_t up = (8 + random_() % 89) * kMiB;
    const std::uint64_t down = (8 + random_() % 89) * kMiB;
    plans.push_back(NewPlan(TMode::Normal, up, down));
    planned += up + down;
  }
  // Starts the peak anew, so that it tells of this phase alone.
  peak_rss_kib_ = 0;
  const bool ok = RunConnections("throughput", plans, options_.Connections);
  std::printf("soak: [throughput] relay rss peak sampled %.1f MiB\n", peak_rss_kib_ / 1024.0);
  return ok;
}

bool TSoak::Faults() {
  std::vector<TPlan> plans;
  for (std::size_t i = 0; i < options_.FaultConnections; ++i) {
    const std::uint64_t up = kMiB / 4 + random_() % (8 * kMiB);
    const std::uint64_t down = kMiB / 4 + random_() % (8 * kMiB);
    const std::uint32_t pick = random_() % 100;
    TMode mode = TMode::Normal;
    // Picks 0 to 29 stay normal; the other 70 fall evenly on five modes, 14 each. A pick of 37
    // gives 2 + 7 % 5 = 4. The cast ties this to the numbering of TMode: the faults must keep the
    // values 2 to 6.
    if (pick >= 30)
      mode = static_cast<TMode>(2 + (pick - 30) % 5);  // the five faults of a connection
    TPlan plan = NewPlan(mode, up, down);
    // Between 1 and up - 1, so the fault falls inside the upload. As up is at least 256 KiB, the
    // divisor cannot be 0.
    plan.FaultAt = 1 + random_() % (up - 1);
    plan.HoldMs = 100 + random_() % 900;
    // The drawn upload stays below 8.25 MiB, so a stalled server is always sent 16 MiB, while
    // FaultAt still lies within the smaller, drawn size.
    if (mode == TMode::ServerStall) plan.Up = std::max<std::uint64_t>(up, 16 * kMiB);
    if (mode == TMode::ClientNeverReads) plan.Down = 64 * kMiB;
    plans.push_back(plan);
  }
  return RunConnections("faults", plans, options_.Connections);
}

// The server stops listening for a while: connections that arrive meanwhile
// are ended by the relay, those already relayed go on, and once it listens
// again everything relays as before.
bool TSoak::NotListening() {
  // Cleared once for all three groups of this phase, which overlap in time and are told apart by
  // their ids.
  results_.Clear();
  std::vector<TPlan> running;
  for (int i = 0; i < 16; ++i) {
    TPlan plan = NewPlan(TMode::Normal, 48 * kMiB, 48 * kMiB);
    plan.PauseChance = 20;
    running.push_back(plan);
  }
  // The count runs on from earlier phases, so only its growth tells how many of these connections
  // are up.
  const std::size_t established_before = clients_.Established();
  clients_.Run(relay_endpoint_, running.size(), running.size(),
               [running](std::size_t index) { return running[index]; });
  const auto until = Clock::now() + std::chrono::seconds(30);
  // All of them must be established before the server stops listening; one arriving later would be
  // refused and then fail as a running connection.
  while (clients_.Established() < established_before + running.size() && Clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  server_.StopListening();
  const auto stopped = Clock::now();
  std::vector<TPlan> refused;
  for (int i = 0; i < 32; ++i) refused.push_back(NewPlan(TMode::Normal, kMiB, kMiB));
  clients_.Run(relay_endpoint_, refused.size(), 8,
               [refused](std::size_t index) { return refused[index]; });
  // Waiting for a plain number of ended clients would not do here, because the running connections
  // may end meanwhile and be counted as refused ones.
  std::set<std::uint64_t> refused_ids;
  for (const TPlan& plan : refused) refused_ids.insert(plan.Id);
  const auto refused_until = Clock::now() + std::chrono::seconds(30);
  for (;;) {
    const auto clients = results_.Clients();
    const auto ended = std::count_if(refused_ids.begin(), refused_ids.end(),
                                     [&](std::uint64_t id) { return clients.count(id) > 0; });
    if (static_cast<std::size_t>(ended) == refused_ids.size() || Clock::now() > refused_until)
      break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::this_thread::sleep_for(std::chrono::seconds(1));
  if (!ListenAgain()) return false;
  std::printf("soak: [server not listening] for %.1f s\n", Seconds(Clock::now() - stopped));

  std::vector<TPlan> after;
  for (int i = 0; i < 16; ++i) after.push_back(NewPlan(TMode::Normal, 2 * kMiB, 2 * kMiB));
  clients_.Run(relay_endpoint_, after.size(), after.size(),
               [after](std::size_t index) { return after[index]; });
  const std::size_t clients = running.size() + refused.size() + after.size();
  // Refused connections have no server end: 16 + 32 + 16 = 64 clients are expected, but only 32
  // servers.
  bool ok = WaitWithProbe(clients, running.size() + after.size(), std::chrono::seconds(180));
  if (!ok) failures_.push_back("server not listening: not every connection ended within the limit");
  // Evaluate stands before "&& ok" so that it runs, and reports, also when something has already
  // failed. The same order is used wherever results are joined this way.
  ok = Evaluate("server not listening / refused", refused, false) && ok;
  ok = Evaluate("server not listening / running through it", running, true) && ok;
  ok = Evaluate("server not listening / after", after, true) && ok;
  std::printf("soak: [server not listening] %zu refused, %zu relayed through it, %zu after: %s\n",
              refused.size(), running.size(), after.size(), ok ? "all as expected" : "FAILED");
  return ok;
}

// Listening again on the same port, which the server's open connections
// still use.
bool TSoak::ListenAgain() {
  for (int attempt = 0;; ++attempt) {
    try {
      server_.Listen(server_port_);
      return true;
    } catch (const std::exception& error) {
      // Only the first failure prints the states of the sockets on that port; the tries after it
      // stay quiet.
      if (attempt == 0) {
        std::printf("soak: listening again on %u failed: %s\n", server_port_, error.what());
        std::system(("ss -tan | grep ':" + std::to_string(server_port_) +
                     " ' | awk '{print $1, $4}' | sort | uniq -c")
                        .c_str());
      }
      // Attempts 0 to 100 are 101 tries with 100 ms between them, so it gives up after about 10 s.
      if (attempt == 100) {
        failures_.push_back("server not listening: could not listen again");
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
}

// Servers that stop reading and clients that never read, all at once: the
// relay must hold the senders back rather than buffer what they send.
bool TSoak::BackPressure() {
  std::vector<TPlan> plans;
  // All 32 run at once. The clients that never read have 16 * 256 MiB = 4 GiB on its way to them,
  // so a relay that buffered it would show clearly in its memory.
  for (int i = 0; i < 16; ++i) {
    TPlan stall = NewPlan(TMode::ServerStall, 64 * kMiB, kMiB);
    stall.FaultAt = kMiB;
    stall.HoldMs = 3000;
    stall.PauseChance = 0;
    plans.push_back(stall);
    TPlan deaf = NewPlan(TMode::ClientNeverReads, kMiB, 256 * kMiB);
    deaf.HoldMs = 3000;
    deaf.PauseChance = 0;
    plans.push_back(deaf);
  }
  peak_rss_kib_ = 0;
  bool ok = RunConnections("back-pressure", plans, plans.size());
  // The smaller of peak and baseline is taken off, so growth is never below 0: a peak of 90 MiB
  // against a baseline of 100 MiB gives 90 - 90 = 0.
  const double growth = (peak_rss_kib_ - std::min(peak_rss_kib_, baseline_.RssKiB)) / 1024.0;
  std::printf("soak: [back-pressure] relay rss peak sampled %.1f MiB, %.1f MiB above baseline\n",
              peak_rss_kib_ / 1024.0, growth);
  if (options_.MemoryChecks && growth > options_.BackPressureMiB) {
    failures_.push_back("back-pressure: the relay's memory grew by " + std::to_string(growth) +
                        " MiB");
    ok = false;
  }
  return ok;
}

// Held connections, twice: Asio keeps the state of every socket it has seen
// for reuse, so the heap after the first round is the high-water mark that
// the second round must not go beyond (a leak would).
bool TSoak::HeldConnections() {
  // Builds new plans at every call, as each run needs ids of its own.
  auto active = [&] {
    std::vector<TPlan> plans;
    for (int i = 0; i < 4; ++i) plans.push_back(NewPlan(TMode::Normal, 64 * kMiB, 64 * kMiB));
    return plans;
  };
  const auto reference_start = Clock::now();
  bool ok = RunConnections("4 active, alone", active(), 4);
  // The time these four connections take with nothing beside them; both rounds print it next to
  // their own figure.
  const double alone = Seconds(Clock::now() - reference_start);
  ok = HeldRound(1, active(), alone) && ok;
  // Read between the rounds: CheckAfterPhase, which runs after the second one, then allows for
  // what the first has left behind.
  heap_reference_ = HeapInUse();
  std::printf("soak: [held] relay heap in use after round 1: %.1f KiB\n", heap_reference_ / 1024.0);
  ok = HeldRound(2, active(), alone) && ok;
  return ok;
}

bool TSoak::HeldRound(int round, const std::vector<TPlan>& busy, double alone) {
  const std::string phase = "held, round " + std::to_string(round);
  bool ok = true;
  results_.Clear();
  std::vector<TPlan> held;
  for (std::size_t i = 0; i < options_.Held; ++i) {
    TPlan plan = NewPlan(TMode::Hold, 0, 8);
    plan.MaxBlock = 64;
    plan.PauseChance = 0;
    held.push_back(plan);
  }
  const std::size_t established_before = clients_.Established();
  const auto open_start = Clock::now();
  clients_.Run(relay_endpoint_, held.size(), 12, [held](std::size_t index) { return held[index]; });
  const auto until = Clock::now() + std::chrono::seconds(300);
  // The busy connections must not start until the held ones are up, or they would be timed beside
  // fewer of them.
  while (clients_.Established() < established_before + held.size() && Clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  const std::size_t up = clients_.Established() - established_before;
  std::printf("soak: [%s] %zu of %zu connections up in %.1f s\n", phase.c_str(), up, held.size(),
              Seconds(Clock::now() - open_start));
  Report(phase, ProbeProcess(relay_.Pid()));
  if (up < held.size()) {
    failures_.push_back(phase + ": only " + std::to_string(up) + " connections came up");
    ok = false;
  }

  const auto busy_start = Clock::now();
  clients_.Run(relay_endpoint_, busy.size(), busy.size(),
               [busy](std::size_t index) { return busy[index]; });
  // Waits for the busy ones by id. The held ones cannot end yet, so waiting for all results would
  // only run into the limit.
  for (;;) {
    const auto clients = results_.Clients();
    const bool all = std::all_of(busy.begin(), busy.end(),
                                 [&](const TPlan& plan) { return clients.count(plan.Id) > 0; });
    if (all || Clock::now() - busy_start > std::chrono::seconds(300)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  const double beside = Seconds(Clock::now() - busy_start);
  std::printf(
      "soak: [%s] 4 active connections (64 MiB each way): %.2f s alone, %.2f s beside %zu held\n",
      phase.c_str(), alone, beside, up);
  std::this_thread::sleep_for(std::chrono::seconds(2));
  // Released only now, after the busy connections have been timed beside them; until this call the
  // held clients stay open and the wait below could not succeed.
  clients_.ReleaseHeld();
  ok = WaitWithProbe(held.size() + busy.size(), held.size() + busy.size(),
                     std::chrono::seconds(120)) &&
       ok;
  ok = Evaluate(phase, held, true) && ok;
  ok = Evaluate(phase + " / active beside them", busy, true) && ok;
  return ok;
}

bool TSoak::Closing(TChildProcess& relay, tcp::endpoint endpoint, const std::string& what) {
  // Brings up endless connections, lets them run, sends the process SIGTERM under full traffic and
  // times how long it and both sides of each connection take to end. The process is gone
  // afterwards.
  results_.Clear();
  std::vector<TPlan> plans;
  for (std::size_t i = 0; i < options_.Closing; ++i) {
    TPlan plan = NewPlan(TMode::Endless, kEndless, kEndless);
    plan.MaxBlock = 16384;
    plan.PauseChance = 20;
    plans.push_back(plan);
  }
  const std::size_t established_before = clients_.Established();
  clients_.Run(endpoint, plans.size(), plans.size(),
               [plans](std::size_t index) { return plans[index]; });
  const auto until = Clock::now() + std::chrono::seconds(120);
  // Connections that do not come up in time are not waited for further, but the check of "up"
  // below then fails the phase.
  while (clients_.Established() < established_before + plans.size() && Clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  const std::size_t up = clients_.Established() - established_before;
  std::this_thread::sleep_for(std::chrono::seconds(2));
  const TProcessFigures before = ProbeProcess(relay.Pid());
  Report("closing " + what, before);
  // The relay host takes SIGTERM with sigwait, which /proc does not show
  // while it waits; for dbtap a handler or a blocked SIGTERM is what shows.
  const char* takes = what != "dbtap"         ? "switched off on"
                      : before.CatchesSigterm ? "handles"
                                              : "does NOT handle (is killed by)";
  std::printf("soak: [closing %s] %zu of %zu connections active; it %s SIGTERM\n", what.c_str(), up,
              plans.size(), takes);
  std::fflush(stdout);

  // Taken before the signal, so that the end of the process and the ends of the connections are
  // all measured from the same moment.
  const auto start = Clock::now();
  relay.Signal(SIGTERM);
  const std::optional<int> status = relay.Wait(std::chrono::seconds(10));
  const double gone = Seconds(Clock::now() - start);
  // The ends may be noted a little after the process is gone, so both sides get up to 10 s more;
  // the stricter limit of 5.5 s is applied to the recorded times below.
  const bool all_ended = results_.WaitFor(plans.size(), plans.size(), std::chrono::seconds(10));
  double last_client = 0, last_server = 0;
  for (const auto& [id, result] : results_.Clients())
    last_client = std::max(last_client, Seconds(result.EndedAt - start));
  for (const auto& [id, result] : results_.Servers())
    last_server = std::max(last_server, Seconds(result.EndedAt - start));
  // All endless plans must show PeerEnded on both sides, and the process must have ended; its exit
  // status is judged further down.
  bool ok = Evaluate("closing " + what, plans, true) && all_ended && status.has_value() &&
            up == plans.size();
  std::uint64_t moved = 0;
  for (const auto& [id, result] : results_.Clients()) moved += result.Received;
  for (const auto& [id, result] : results_.Servers()) moved += result.Received;
  std::printf(
      "soak: [closing %s] %.1f MiB verified; process gone after %.3f s (%s, status %d); "
      "last client side closed at %.3f s, last server side at %.3f s\n",
      what.c_str(), MiB(moved), gone, status ? "ended" : "STILL RUNNING at 10 s",
      status ? *status : -1, last_client, last_server);
  // It must end on its own, in order: exit status 0 (a sanitizer report at
  // exit, or a crash while closing, shows here).
  if (!status || *status != 0 || gone > 5.5 || last_client > 5.5 || last_server > 5.5) ok = false;
  if (!ok)
    failures_.push_back("closing " + what +
                        ": not every connection closed and the process gone within 5.5 s");
  return ok;
}

bool TSoak::ClosingDbtap() {
  // dbtap's ports are fixed: 3051 for clients, 127.0.0.1:3050 for the server.
  // Run this only where both are free (the soak script gives it a network
  // namespace of its own).
  server_.StopListening();
  try {
    // A taken port skips this phase and counts as passed, since it says nothing about dbtap.
    server_.Listen(3050);
  } catch (const std::exception& error) {
    std::printf("soak: [closing dbtap] skipped, port 3050 is taken: %s\n", error.what());
    return true;
  }
  TChildProcess dbtap;
  dbtap.Start({options_.Dbtap}, {"QT_QPA_PLATFORM=offscreen"});
  const tcp::endpoint endpoint(asio::ip::address_v4::loopback(), 3051);
  const auto saved = relay_endpoint_;
  relay_endpoint_ = endpoint;
  bool up = false;
  // Start-up is tested by relaying: each try sends 4 KiB each way over one connection, until one
  // completes on the client's side. A try waits up to 5 s, and there are at most 100.
  for (int attempt = 0; attempt < 100 && !up; ++attempt) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    results_.Clear();
    TPlan probe = NewPlan(TMode::Normal, 4096, 4096);
    clients_.Run(endpoint, 1, 1, [probe](std::size_t) { return probe; });
    up = results_.WaitFor(1, 1, std::chrono::seconds(5)) &&
         results_.Clients().at(probe.Id).End == TEnd::Completed;
  }
  relay_endpoint_ = saved;
  if (!up) {
    failures_.push_back("closing dbtap: dbtap did not relay on 127.0.0.1:3051");
    return false;
  }
  Report("dbtap started", ProbeProcess(dbtap.Pid()));
  return Closing(dbtap, endpoint, "dbtap");
}

int TSoak::Run() {
  const auto start = Clock::now();
  // The return value is the verdict: 2 when the relay host did not start, 1 when something failed,
  // 0 when all passed.
  if (!StartRelayHost()) return 2;
  bool ok = WarmUp();
  auto phase = [&](const std::string& name, bool (TSoak::*run)()) {
    const bool passed = (this->*run)();
    // Runs also after a failed phase, so that what the failure left behind in the relay is
    // reported as well.
    const bool after = CheckAfterPhase(name);
    ok = passed && after && ok;
  };
  phase("throughput", &TSoak::Throughput);
  phase("faults", &TSoak::Faults);
  phase("server not listening", &TSoak::NotListening);
  phase("back-pressure", &TSoak::BackPressure);
  if (options_.Held > 0) phase("held", &TSoak::HeldConnections);
  // Comes after the last phase that uses relay_, because it ends that process; no check follows,
  // as there is nothing left to probe.
  ok = Closing(relay_, relay_endpoint_, "relay host") && ok;
  if (!options_.Dbtap.empty()) ok = ClosingDbtap() && ok;

  std::printf("\nsoak: %s after %.0f s\n", ok ? "PASSED" : "FAILED", Seconds(Clock::now() - start));
  std::printf("soak: %.2f GiB relayed and verified byte for byte (both directions)\n",
              verified_bytes_ / double(1024 * kMiB));
  for (const auto& [mode, tally] : by_mode_) {
    std::printf("soak:   %-22s %6zu connections, %6zu ended as expected\n", mode.c_str(),
                tally.Connections, tally.AsExpected);
  }
  for (const std::string& failure : failures_) std::printf("soak: FAILURE %s\n", failure.c_str());
  return ok ? 0 : 1;
}

}  // namespace dbtap::soak
