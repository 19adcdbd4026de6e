/*
 * Drives planned connections through a relay process, with both the clients and the server in this
 * program, and judges how each side ended and what the relay's memory, sockets and threads did.
 * Run starts the relay host and takes the phases in order; RunPhase starts a phase's groups, waits
 * for its ending and evaluates the connections. The peers run on two event loop threads and leave
 * their outcomes in results_, keyed by plan id, which the main thread polls. The baseline must be
 * taken before any growth check or check after a phase, since both compare with it.
 */
#include "soak/Soak.h"

#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <stdexcept>

namespace dbtap::soak {
namespace {

using Clock = std::chrono::steady_clock;
using asio::ip::tcp;
using process::ProbeProcess;
constexpr std::uint64_t kMiB = 1 << 20;
// Caps a plan's size in sums: two capped directions give at most 2^63, which still fits in 64
// bits.
constexpr std::uint64_t kEndless = std::uint64_t{1} << 62;
// Two workers with four spare 32 KiB receive buffers each, and some slack.
constexpr std::size_t kHeapToleranceBytes = 512 * 1024;
// How long a group may take to come up, or its clients to end.
constexpr auto kAwaitLimit = std::chrono::seconds(300);
// dbtap's ports are fixed: 3051 for clients, 127.0.0.1:3050 for the server.
constexpr std::uint16_t kDbtapPort = 3051;
constexpr std::uint16_t kDbtapServerPort = 3050;

double Seconds(Clock::duration duration) {
  return std::chrono::duration<double>(duration).count();
}

double MiB(std::uint64_t bytes) {
  return bytes / double(kMiB);
}

// `value` with `decimals` digits after the point.
std::string Fixed(double value, int decimals = 1) {
  char text[32];
  // Text longer than 31 characters is cut, as snprintf keeps room for the terminating zero.
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

tcp::endpoint Loopback(std::uint16_t port) {
  return tcp::endpoint(asio::ip::address_v4::loopback(), port);
}

// How each side of a connection of this mode must end.
std::pair<TEnd, TEnd> ExpectedEnds(TMode mode) {
  // The client's end comes first and the server's second, the order in which Evaluate unpacks
  // them. A fault is expected on the side that causes it or is cut off by it, and modes not named
  // here must complete on both sides.
  switch (mode) {
    case TMode::ServerReset:
    case TMode::ServerClose:
      return {TEnd::PeerEnded, TEnd::Faulted};
    case TMode::ClientAbort:
    case TMode::ClientNeverReads:
      return {TEnd::Faulted, TEnd::PeerEnded};
    case TMode::Hold:
      return {TEnd::Released, TEnd::Completed};
    case TMode::Endless:
      return {TEnd::PeerEnded, TEnd::PeerEnded};
    default:
      return {TEnd::Completed, TEnd::Completed};
  }
}

std::uint64_t StreamBytes(const TPlan& plan) {
  return std::min(plan.Up, kEndless) + std::min(plan.Down, kEndless);
}

// The shape of every connection of a group of `count`: each shape's exact
// share of the mix, the remainder to the first shapes.
std::vector<const TShape*> ShapesOf(const std::vector<TShape>& mix, std::size_t count) {
  // The weights must not add up to zero, as the shares below are divided by this total.
  const unsigned total = std::accumulate(
      mix.begin(), mix.end(), 0u, [](unsigned sum, const TShape& s) { return sum + s.Weight; });
  std::vector<const TShape*> shapes;
  // Integer division rounds each share down. With weights 3 and 1 and a count of 10, the shares
  // are 7 and 2, and the loop below gives the missing one to the first shape, for 8 and 2. The
  // pointers refer into `mix`, which must outlive the result.
  for (const TShape& shape : mix) shapes.insert(shapes.end(), count * shape.Weight / total, &shape);
  for (std::size_t i = 0; shapes.size() < count; ++i) shapes.push_back(&mix[i % mix.size()]);
  return shapes;
}

}  // namespace

TSoak::TSoak(TSoakOptions options) : options_(std::move(options)), random_(options_.Seed) {
  // The work guards keep run() from returning while a loop has nothing to do, so they must exist
  // before the threads start. Each loop has a single thread, so its handlers do not run at the
  // same time as one another.
  client_work_ = std::make_unique<asio::executor_work_guard<asio::io_context::executor_type>>(
      client_io_.get_executor());
  server_work_ = std::make_unique<asio::executor_work_guard<asio::io_context::executor_type>>(
      server_io_.get_executor());
  client_thread_ = std::thread([this] { client_io_.run(); });
  server_thread_ = std::thread([this] { server_io_.run(); });
}

TSoak::~TSoak() {
  // stop() makes run() return in spite of the work guards. Both threads must be joined here,
  // before the loops and peers they use are destroyed; destroying a joinable std::thread would
  // also terminate the program.
  client_io_.stop();
  server_io_.stop();
  client_thread_.join();
  server_thread_.join();
}

// Every random choice comes from random_, so the order of the draws is part of what a seed
// reproduces: adding or moving a draw changes all later plans.
TPlan TSoak::NewPlan(const TShape& shape) {
  const auto draw = [this](TRange range) {
    // Both ends are included: for 10 to 13 the remainder is 0 to 3. A range whose Max does not
    // exceed its Min gives Min and uses up no random number.
    return range.Min + (range.Max > range.Min ? random_() % (range.Max - range.Min + 1) : 0);
  };
  TPlan plan;
  plan.Mode = shape.Mode;
  plan.Id = next_id_++;
  plan.Seed = random_();
  plan.Up = draw(shape.Up);
  plan.Down = draw(shape.Down);
  // A fault needs at least one byte on either side of it, so a plan with fewer than two bytes up
  // keeps the default FaultAt.
  if (shape.FaultTo > 0 && plan.Up > 1) {
    // Shifting by 11 leaves 53 random bits, as many as a double holds exactly, and multiplying by
    // 2^-53 maps them to at least 0 and below 1. The share thus falls between FaultFrom and
    // FaultTo.
    const double share =
        shape.FaultFrom + (shape.FaultTo - shape.FaultFrom) * double(random_() >> 11) * 0x1.0p-53;
    const auto at = static_cast<std::uint64_t>(static_cast<double>(plan.Up) * share);
    // Keeps the fault strictly inside the stream: with Up = 1000 a share of 0.25 gives 250, while
    // with Up = 2 a share of 0.1 rounds down to 0 and is raised to 1.
    plan.FaultAt = std::clamp<std::uint64_t>(at, 1, plan.Up - 1);
  }
  plan.HoldMs = static_cast<std::uint32_t>(draw(shape.HoldMs));
  static constexpr std::uint32_t kBlocks[] = {4096, 16384, 65536, 262144};
  // A shape's own block limit wins; zero means one of the four sizes is drawn for this connection.
  plan.MaxBlock = shape.MaxBlock != 0 ? shape.MaxBlock : kBlocks[random_() % 4];
  plan.PauseChance = shape.PauseChance;
  return plan;
}

std::vector<TPlan> TSoak::NewPlans(const TGroup& group) {
  std::vector<TPlan> plans;
  // Here the number of plans follows from the volume asked for, and the shapes simply take turns,
  // so their weights play no part.
  if (group.FillGiB) {
    const auto target = static_cast<std::uint64_t>(options_.GiB * 1024 * kMiB);
    // The increment runs after the body, so plans.back() is the plan just added. The last plan may
    // overshoot the target, and each plan must carry bytes for the loop to advance.
    for (std::uint64_t planned = 0; planned < target; planned += StreamBytes(plans.back()))
      plans.push_back(NewPlan(group.Mix[plans.size() % group.Mix.size()]));
    return plans;
  }
  std::vector<const TShape*> shapes = ShapesOf(group.Mix, group.Count.Of(options_));
  // ShapesOf returns equal shapes next to each other; shuffling spreads them over the group's run,
  // in an order the seed repeats.
  std::shuffle(shapes.begin(), shapes.end(), random_);
  for (const TShape* shape : shapes) plans.push_back(NewPlan(*shape));
  return plans;
}

bool TSoak::StartRelayHost() {
  // The server listens first because the host is started with its port; port 0 lets the system
  // pick a free one.
  server_port_ = server_.Listen(0);
  host_ = TRelayProcess::Library(options_.Self, server_port_);
  if (!host_.Running()) {
    std::printf("soak: the relay host did not start\n");
    return false;
  }
  host_endpoint_ = relay_endpoint_ = Loopback(host_.Port());
  std::printf("soak: relay host pid %d on 127.0.0.1:%u, forwarding to 127.0.0.1:%u\n", host_.Pid(),
              host_.Port(), server_port_);
  // Taken before any connection is relayed; TakeBaseline later waits for the socket count to
  // return to this one.
  start_ = ProbeProcess(host_.Pid());
  Report("start", start_);
  return true;
}

// Asks the relay host, not the relay of the current phase: SIGUSR1 makes it write a line such as
// "heap 204800", which is read back within 5 seconds. Without such a line the result is 0.
std::size_t TSoak::HeapInUse() {
  host_.Process().Signal(SIGUSR1);
  const std::optional<std::string> line = host_.Process().ReadLine(std::chrono::seconds(5));
  unsigned long long bytes = 0;
  if (!line || std::sscanf(line->c_str(), "heap %llu", &bytes) != 1) return 0;
  return bytes;
}

void TSoak::Report(const std::string& phase, const TProcessFigures& figures) {
  std::printf("soak: [%s] relay %s\n", phase.c_str(), figures.Text().c_str());
  std::fflush(stdout);
}

// Waits in slices of 200 ms and samples the relay's resident memory after each slice that did not
// finish the wait. Connections that all end within the first slice therefore leave peak_rss_kib_
// at 0.
bool TSoak::WaitWithProbe(std::size_t clients, std::size_t servers, std::chrono::seconds limit) {
  const auto until = Clock::now() + limit;
  while (Clock::now() < until) {
    if (results_.WaitFor(clients, servers, std::chrono::milliseconds(200))) return true;
    peak_rss_kib_ = std::max(peak_rss_kib_, ProbeProcess(relay_->Pid()).RssKiB);
  }
  return false;
}

// The one engine every phase runs on: its groups one after the other, each
// with what the server does before it and what is awaited after it, then the
// phase's ending, then every connection is judged.
bool TSoak::RunPhase(const TPhase& phase, const std::string& name) {
  const TReady ready = UseRelay(phase.Relay);
  // A skipped phase counts as passed; only a relay that should have come up and did not fails the
  // run.
  if (ready != TReady::Ready) return ready == TReady::Skipped;
  // Must follow UseRelay, whose trial connections through dbtap leave results of their own.
  results_.Clear();
  peak_rss_kib_ = 0;
  row_ = TPhaseRow();
  row_.Phase = name;
  const auto start = Clock::now();
  std::vector<TStarted> started;
  bool ok = true;
  // StartGroup stands before `&& ok` so that it runs even after an earlier failure; the other way
  // round, the remaining groups would be left out.
  for (const TGroup& group : phase.Groups) ok = StartGroup(name, group, started) && ok;
  ok = End(name, phase.Ending, started) && ok;
  const double took = Seconds(Clock::now() - start);

  ok = NoBadPlans(name) && ok;
  const std::uint64_t before = verified_bytes_;
  std::size_t connections = 0;
  for (const TStarted& group : started) {
    const std::uint64_t group_before = verified_bytes_;
    const bool as_expected = Evaluate(name, group);
    ok = as_expected && ok;
    connections += group.Plans.size();
    // With a single group its line would repeat the phase's line below.
    if (started.size() == 1) continue;
    std::printf("soak: [%s / %s] %zu connections, %s, %.1f MiB verified\n", name.c_str(),
                group.Name.c_str(), group.Plans.size(), as_expected ? "all as expected" : "FAILED",
                MiB(verified_bytes_ - group_before));
  }
  const std::uint64_t verified = verified_bytes_ - before;
  // The time is taken as at least 1 ms, so that a phase that ends at once does not divide by zero.
  std::printf("soak: [%s] %zu connections, %s, %.1f MiB verified in %.1f s (%.0f MiB/s)",
              name.c_str(), connections, ok ? "all as expected" : "FAILED", MiB(verified), took,
              MiB(verified) / std::max(took, 0.001));
  // Sampled while waiting, so only in phases that outlast a sample.
  if (peak_rss_kib_ > 0) std::printf("; relay rss peak sampled %.1f MiB", peak_rss_kib_ / 1024.0);
  std::printf("\n");
  std::fflush(stdout);
  row_.VerifiedBytes = verified;
  row_.Seconds = took;
  row_.SampledRssKiB = peak_rss_kib_;
  // Keeps the highest sample of the run together with the phase that reached it.
  if (peak_rss_kib_ > memory_.SampledRssKiB) {
    memory_.SampledRssKiB = peak_rss_kib_;
    memory_.SampledIn = name;
  }

  // RssGrowthMiB is a pointer to a member of the options, so a phase names which limit applies to
  // it; null means no limit.
  if (phase.RssGrowthMiB != nullptr) ok = CheckGrowth(name, options_.*phase.RssGrowthMiB) && ok;
  if (phase.TakesBaseline) TakeBaseline();
  // Later checks allow the larger of this figure and the baseline heap, so a phase that raises the
  // heap's high-water mark is not held against the ones after it.
  if (phase.SetsHeapReference) {
    heap_reference_ = HeapInUse();
    std::printf("soak: [%s] relay heap in use: %.1f KiB\n", name.c_str(), heap_reference_ / 1024.0);
    row_.After =
        "heap in use " + Fixed(heap_reference_ / 1024.0) + " KiB: the most later checks allow";
  }
  return ok;
}

TSoak::TReady TSoak::UseRelay(TRelayKind relay) {
  if (relay == TRelayKind::Host) {
    // Switching to the host changes only the target of the clients and probes. It does not move
    // the server back to server_port_, so phases against the host belong before those against
    // dbtap.
    relay_ = &host_;
    relay_endpoint_ = host_endpoint_;
    return TReady::Ready;
  }
  // Only where both of dbtap's ports are free (the soak script gives it a
  // network namespace of its own).
  server_.StopListening();
  try {
    server_.Listen(kDbtapServerPort);
  } catch (const std::exception& error) {
    std::printf("soak: [closing dbtap] skipped, port %u is taken: %s\n", kDbtapServerPort,
                error.what());
    return TReady::Skipped;
  }
  if (!UseDbtap()) {
    failures_.push_back("closing dbtap: dbtap did not relay on 127.0.0.1:3051");
    return TReady::Failed;
  }
  Report("dbtap started", ProbeProcess(dbtap_.Pid()));
  return TReady::Ready;
}

// Starts the dbtap program and waits until a connection through it relays.
bool TSoak::UseDbtap() {
  dbtap_ = TRelayProcess::Program(options_.Dbtap);
  relay_ = &dbtap_;
  relay_endpoint_ = Loopback(kDbtapPort);
  // Gives up after 100 attempts, or sooner if the process has ended. Each attempt clears the
  // results and uses a plan with a new id, then allows 5 seconds for both sides to end.
  for (int attempt = 0; attempt < 100 && dbtap_.Running(); ++attempt) {
    results_.Clear();
    TPlan probe = NewPlan(StillRelaysPhase().Groups.front().Mix.front());
    clients_.Run(relay_endpoint_, 1, 1, [probe](std::size_t) { return probe; });
    if (results_.WaitFor(1, 1, std::chrono::seconds(5)) &&
        results_.Clients().at(probe.Id).End == TEnd::Completed)
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

bool TSoak::StartGroup(const std::string& phase, const TGroup& group,
                       std::vector<TStarted>& started) {
  // The server's state has to change before the clients start, as it decides how this group's
  // connections must end.
  bool ok = Before(phase, group.Before);
  std::vector<TPlan> plans = NewPlans(group);
  // A concurrency of zero means all of the group's connections at once.
  const std::size_t concurrency =
      group.Concurrency.Of(options_) != 0 ? group.Concurrency.Of(options_) : plans.size();
  // Read before Run, so that AwaitUp counts only the connections this group adds.
  const std::size_t established_before = clients_.Established();
  // The lambda holds its own copy of the plans, because the originals are moved into `started`
  // below while clients may still ask for theirs.
  clients_.Run(relay_endpoint_, plans.size(), concurrency,
               [plans](std::size_t index) { return plans[index]; });
  const std::string what = phase + (group.Name[0] != '\0' ? " / " + std::string(group.Name) : "");
  if (group.Await == TAwait::Up) ok = AwaitUp(what, established_before, plans.size()) && ok;
  if (group.Await == TAwait::ClientsEnded) ok = AwaitClientsEnded(what, plans) && ok;
  // Stores listening_ as it is now, since a later group may change it before End and Evaluate look
  // at this one.
  started.push_back({group.Name, std::move(plans), listening_});
  return ok;
}

bool TSoak::Before(const std::string& phase, TBefore before) {
  if (before == TBefore::StopListening) {
    server_.StopListening();
    listening_ = false;
    stopped_listening_ = Clock::now();
  }
  if (before == TBefore::ListenAgain) {
    // Keeps the port closed for at least a second, so that the time without a listener is not just
    // an instant.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    if (!ListenAgain()) return false;
    listening_ = true;
    std::printf("soak: [%s] server not listening for %.1f s\n", phase.c_str(),
                Seconds(Clock::now() - stopped_listening_));
  }
  return true;
}

bool TSoak::AwaitUp(const std::string& what, std::size_t established_before, std::size_t count) {
  const auto start = Clock::now();
  while (clients_.Established() < established_before + count && Clock::now() < start + kAwaitLimit)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // Counted again after the loop, so the figure is right both when the group came up and when the
  // 300 seconds ran out.
  const std::size_t up = clients_.Established() - established_before;
  std::printf("soak: [%s] %zu of %zu connections up in %.1f s\n", what.c_str(), up, count,
              Seconds(Clock::now() - start));
  Report(what, ProbeProcess(relay_->Pid()));
  if (up >= count) return true;
  failures_.push_back(what + ": only " + std::to_string(up) + " connections came up");
  return false;
}

bool TSoak::AwaitClientsEnded(const std::string& what, const std::vector<TPlan>& plans) {
  const auto start = Clock::now();
  for (;;) {
    const auto clients = results_.Clients();
    // Looks for this group's own ids, because the results also hold clients of the phase's earlier
    // groups and a bare count could be met by those.
    const bool all = std::all_of(plans.begin(), plans.end(),
                                 [&](const TPlan& plan) { return clients.count(plan.Id) > 0; });
    if (all) break;
    if (Clock::now() > start + kAwaitLimit) {
      failures_.push_back(what + ": not every client ended within the limit");
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::printf("soak: [%s] %zu clients ended in %.2f s\n", what.c_str(), plans.size(),
              Seconds(Clock::now() - start));
  return true;
}

// Listening again on the same port, which the server's open connections
// still use.
bool TSoak::ListenAgain() {
  // Tries up to 101 times with 100 ms between attempts, so for about 10 seconds, before it records
  // a failure.
  for (int attempt = 0;; ++attempt) {
    try {
      server_.Listen(server_port_);
      return true;
    } catch (const std::exception& error) {
      // Only the first failure prints the error and a count of the sockets on the port by state,
      // to show what holds it without repeating that for each attempt.
      if (attempt == 0) {
        std::printf("soak: listening again on %u failed: %s\n", server_port_, error.what());
        std::system(("ss -tan | grep ':" + std::to_string(server_port_) +
                     " ' | awk '{print $1, $4}' | sort | uniq -c")
                        .c_str());
      }
      if (attempt == 100) {
        failures_.push_back("server not listening: could not listen again");
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
}

bool TSoak::End(const std::string& phase, TEnding ending, const std::vector<TStarted>& started) {
  // SwitchOff does its own waiting and timing, so the general wait below does not apply to it.
  if (ending == TEnding::SwitchOff) return SwitchOff(phase, started);
  if (ending == TEnding::ReleaseHeld) {
    // Gives the held connections two seconds in which to stay open before they are let go.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    clients_.ReleaseHeld();
  }
  std::size_t clients = 0, servers = 0;
  std::uint64_t bytes = 0;
  for (const TStarted& group : started) {
    clients += group.Plans.size();
    // A group started while the server was not listening has no server ends to wait for.
    if (group.Listening) servers += group.Plans.size();
    for (const TPlan& plan : group.Plans) bytes += StreamBytes(plan);
  }
  // The limit grows with the volume, one second for each 40 MiB on top of 120: for 8 GiB that is
  // 8192 / 40 = 204 more, 324 seconds in all.
  if (WaitWithProbe(clients, servers, std::chrono::seconds(120 + bytes / (40 * kMiB)))) return true;
  failures_.push_back(phase + ": not every connection ended within the limit");
  return false;
}

// SIGTERM to the relay with every connection active: it must end on its own,
// in order, exit status 0 (a sanitizer report at exit, or a crash while
// closing, shows here), and every connection with it, within 5.5 s.
bool TSoak::SwitchOff(const std::string& phase, const std::vector<TStarted>& started) {
  // Lets the streams get going, so that the signal arrives in the middle of traffic.
  std::this_thread::sleep_for(std::chrono::seconds(2));
  const TProcessFigures before = ProbeProcess(relay_->Pid());
  Report(phase, before);
  // memory_ describes the relay host, so dbtap's peak stays out of it.
  if (relay_ == &host_) memory_.PeakRssKiB = std::max(memory_.PeakRssKiB, before.PeakRssKiB);
  // The relay host takes SIGTERM with sigwait, which /proc does not show
  // while it waits; for dbtap a handler or a blocked SIGTERM is what shows.
  const char* takes = relay_ == &host_        ? "switched off on"
                      : before.CatchesSigterm ? "handles"
                                              : "does NOT handle (is killed by)";
  std::printf("soak: [%s] it %s SIGTERM\n", phase.c_str(), takes);
  std::fflush(stdout);

  std::size_t count = 0;
  for (const TStarted& group : started) count += group.Plans.size();
  const auto start = Clock::now();
  relay_->Process().Signal(SIGTERM);
  // Waits longer than the 5.5 seconds allowed, so that a late exit is still measured and reported
  // with its time.
  const std::optional<int> status = relay_->Process().Wait(std::chrono::seconds(10));
  const double gone = Seconds(Clock::now() - start);
  const bool all_ended = results_.WaitFor(count, count, std::chrono::seconds(10));
  // Starting from 0 drops connections that ended before the signal, whose times relative to
  // `start` are negative.
  double last_client = 0, last_server = 0;
  std::uint64_t moved = 0;
  for (const auto& [id, result] : results_.Clients()) {
    last_client = std::max(last_client, Seconds(result.EndedAt - start));
    moved += result.Received;
  }
  for (const auto& [id, result] : results_.Servers()) {
    last_server = std::max(last_server, Seconds(result.EndedAt - start));
    moved += result.Received;
  }
  std::printf(
      "soak: [%s] %.1f MiB verified; process gone after %.3f s (%s, status %d); "
      "last client side closed at %.3f s, last server side at %.3f s\n",
      phase.c_str(), MiB(moved), gone, status ? "ended" : "STILL RUNNING at 10 s",
      status ? *status : -1, last_client, last_server);
  row_.During = std::string("SIGTERM (") + takes + " it): process gone after " + Fixed(gone, 3) +
                " s, exit status " + (status ? std::to_string(*status) : "none") +
                "; last client side closed at " + Fixed(last_client, 3) +
                " s, last server side at " + Fixed(last_server, 3) + " s (limit 5.5 s)";
  if (all_ended && status && *status == 0 && gone <= 5.5 && last_client <= 5.5 &&
      last_server <= 5.5)
    return true;
  failures_.push_back(phase + ": not every connection closed and the process gone within 5.5 s");
  return false;
}

bool TSoak::Evaluate(const std::string& phase, const TStarted& group) {
  const std::string what = phase + (group.Name.empty() ? "" : " / " + group.Name);
  const auto clients = results_.Clients();
  const auto servers = results_.Servers();
  bool ok = true;
  std::size_t shown = 0;
  auto fail = [&](const std::string& failure) {
    // Prints five failures of a group at most, and adds to failures_ only while it holds fewer
    // than 40, so that a broken relay does not flood the output.
    if (shown++ < 5) std::printf("soak: [%s] failure: %s\n", what.c_str(), failure.c_str());
    ok = false;
    if (failures_.size() < 40) failures_.push_back(what + ": " + failure);
  };
  for (const TPlan& plan : group.Plans) {
    const auto client = clients.find(plan.Id);
    const auto server = servers.find(plan.Id);
    auto [client_end, server_end] = ExpectedEnds(plan.Mode);
    // Connections made while the server was not listening form a kind of their own, because their
    // mode no longer decides how they must end.
    const std::string mode = group.Listening ? ModeName(plan.Mode) : "server-not-listening";
    TTally& tally = row_.Kinds[mode];
    ++tally.Connections;
    std::string text = "connection " + std::to_string(plan.Id) + " (" + mode + "): client ";
    text += client == clients.end() ? "did not end" : EndName(client->second.End);
    if (client != clients.end()) {
      text += " (sent " + std::to_string(client->second.Sent) + ", received " +
              std::to_string(client->second.Received) + ")";
    }
    text += ", server ";
    text += server == servers.end() ? "none" : EndName(server->second.End);
    // Comes first because the checks below read the client's result, which does not exist here.
    if (client == clients.end()) {
      fail(text);
      continue;
    }
    if (!group.Listening) {
      // The relay could not reach the server: it must end the client's
      // connection without a byte, and the server sees nothing.
      if (client->second.End != TEnd::PeerEnded || client->second.Received != 0 ||
          server != servers.end()) {
        fail(text);
        continue;
      }
    } else if (server == servers.end() || client->second.End != client_end ||
               server->second.End != server_end) {
      fail(text);
      continue;
    }
    ++tally.AsExpected;
    // Only connections that ended as expected count as verified, each with the bytes received on
    // both sides.
    verified_bytes_ += client->second.Received;
    if (server != servers.end()) verified_bytes_ += server->second.Received;
  }
  return ok;
}

// Server ends that never received a whole plan: bytes the relay made up or lost.
bool TSoak::NoBadPlans(const std::string& phase) {
  const auto servers = results_.Servers();
  // The results are ordered by id and the ids from kBadPlanIds up stand for such ends, so all of
  // them lie from lower_bound to the end. Ordinary plan ids must stay below that value.
  const auto bad = std::distance(servers.lower_bound(kBadPlanIds), servers.end());
  if (bad == 0) return true;
  const std::string failure =
      phase + ": " + std::to_string(bad) + " server ends received bytes but no whole plan";
  std::printf("soak: failure in %s\n", failure.c_str());
  failures_.push_back(failure);
  return false;
}

void TSoak::TakeBaseline() {
  const auto until = Clock::now() + std::chrono::seconds(10);
  // Sockets of ended connections may take a moment to close, so this probes for up to 10 seconds
  // until the count matches the start. If it never does, the last probe becomes the baseline.
  do {
    baseline_ = ProbeProcess(host_.Pid());
    if (baseline_.Sockets == start_.Sockets) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  } while (Clock::now() < until);
  Report("baseline", baseline_);
  baseline_heap_ = HeapInUse();
  std::printf("soak: [baseline] relay heap in use %.1f KiB\n", baseline_heap_ / 1024.0);
  memory_.BaselineRssKiB = baseline_.RssKiB;
  memory_.BaselineHeap = baseline_heap_;
  row_.After = "baseline taken: " + std::to_string(baseline_.Sockets) + " sockets, " +
               std::to_string(baseline_.Threads) + " threads, rss " +
               Fixed(baseline_.RssKiB / 1024.0) + " MiB, heap in use " +
               Fixed(baseline_heap_ / 1024.0) + " KiB";
}

bool TSoak::CheckGrowth(const std::string& phase, double allowed_mib) {
  // The figures are unsigned, so the baseline is capped at the peak to keep the difference from
  // wrapping. A peak of 30720 KiB over a baseline of 20480 gives 10 MiB; a peak below the baseline
  // gives 0.
  const double growth = (peak_rss_kib_ - std::min(peak_rss_kib_, baseline_.RssKiB)) / 1024.0;
  std::printf("soak: [%s] relay rss peak %.1f MiB above baseline\n", phase.c_str(), growth);
  row_.During = "highest rss sample " + Fixed(growth) + " MiB above the baseline (allowed " +
                Fixed(allowed_mib) + (options_.MemoryChecks ? "" : ", not checked") + ")";
  // Without memory checks the growth is still printed and put in the row, but it cannot fail the
  // phase.
  if (!options_.MemoryChecks || growth <= allowed_mib) return true;
  failures_.push_back(phase + ": the relay's memory grew by " + std::to_string(growth) + " MiB");
  return false;
}

bool TSoak::CheckAfterPhase(const std::string& phase) {
  // This replaces row_ with the check's own row, so the caller must copy the row of the phase
  // before it.
  bool ok = RunPhase(StillRelaysPhase(), phase + " / still relays");
  const std::string relays = KindsText(row_.Kinds);
  // Adds this check to the totals in checks_, which become a single row of the summary.
  for (const auto& [kind, tally] : row_.Kinds) {
    checks_.Kinds[kind].Connections += tally.Connections;
    checks_.Kinds[kind].AsExpected += tally.AsExpected;
  }
  checks_.VerifiedBytes += row_.VerifiedBytes;
  checks_.Seconds += row_.Seconds;
  TProcessFigures now;
  const auto until = Clock::now() + std::chrono::seconds(15);
  // Allows 15 seconds for closing sockets and threads to go; the figures of the last probe are the
  // ones judged.
  do {
    now = ProbeProcess(host_.Pid());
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
  // With a baseline of 300 KiB and a reference of 900 KiB, up to 900 + 512 = 1412 KiB passes.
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
  const std::string checked = options_.MemoryChecks ? "" : ", not checked";
  // Run appends this text to the row of the phase that was just checked.
  after_ = "still relays (" + relays + "); " + std::to_string(now.Sockets) + " sockets, " +
           std::to_string(now.Threads) + " threads (baseline " + std::to_string(baseline_.Sockets) +
           ", " + std::to_string(baseline_.Threads) + "); heap in use " + Fixed(heap / 1024.0) +
           " KiB (allowed " +
           Fixed((std::max(baseline_heap_, heap_reference_) + kHeapToleranceBytes) / 1024.0) +
           checked + "); rss " + Fixed(now.RssKiB / 1024.0) + " MiB (allowed " +
           Fixed(baseline_.RssKiB / 1024.0 + options_.RssToleranceMiB) + checked + ")";
  // The final figures are overwritten by each check, so those of the last one remain, while the
  // peak keeps its maximum.
  memory_.FinalRssKiB = now.RssKiB;
  memory_.FinalHeap = heap;
  memory_.PeakRssKiB = std::max(memory_.PeakRssKiB, now.PeakRssKiB);
  return ok;
}

// Returns 0 when everything was as expected, 1 when a phase or check failed, and 2 when the relay
// host did not start. A failed phase does not stop the ones after it.
int TSoak::Run() {
  const auto start = Clock::now();
  if (!StartRelayHost()) return 2;
  bool ok = true;
  checks_.Phase = "still relays, after each phase above that names it";
  for (const TPhase& phase : SoakPhases()) {
    // A phase without a Runs condition is always run.
    if (phase.Runs != nullptr && !phase.Runs(options_)) continue;
    ok = RunPhase(phase, phase.Name) && ok;
    // Copied now, because CheckAfterPhase runs a phase of its own and overwrites row_.
    TPhaseRow row = row_;
    if (phase.CheckAfter) {
      ok = CheckAfterPhase(phase.Name) && ok;
      row.After += (row.After.empty() ? "" : "; ") + after_;
    }
    summary_.push_back(std::move(row));
  }
  // Goes last because its totals are complete only after the final phase.
  summary_.push_back(checks_);

  std::printf("\nsoak: %s after %.0f s\n", ok ? "PASSED" : "FAILED", Seconds(Clock::now() - start));
  PrintSummary(summary_, memory_, options_.Commit, options_.Command);
  for (const std::string& failure : failures_) std::printf("soak: FAILURE %s\n", failure.c_str());
  return ok ? 0 : 1;
}

}  // namespace dbtap::soak
