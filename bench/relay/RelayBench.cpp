// Relay benchmark: the same loads, in one run and alternating target by
// target, against a direct connection, dbtap's relay library (tracing every
// send into a discarding log), socat, haproxy (64 KiB buffers) and haproxy at
// dbtap's own block size (32 KiB, the like-for-like anchor), and with --program
// the real dbtap program with its window (offscreen) tracing into its log;
// prints medians, ratios to the best of the peers, and the CPU time each relay
// process spent per unit of work (for the program, its main thread and its
// other threads apart).
//
//   relay_bench                   full run (a few minutes)
//   relay_bench --quick           fewer rounds, smaller transfers
//   relay_bench --rounds N
//   relay_bench --copy-replies    also a dbtap relay that never splices replies
//   relay_bench --program PATH    also the real program (build/app/dbtap)
//
// socat and haproxy come from `scripts/deps.sh bench`.
//
// The program listens on 3051 and relays to 3050, where the benchmark's server
// then listens: run it in a network namespace of its own, e.g.
//   unshare -rn sh -c 'ip link set lo up; build/bench/relay/relay_bench --program build/app/dbtap'

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/relay/BenchLoads.h"
#include "bench/relay/BenchServer.h"
#include "bench/relay/ThisProgram.h"
#include "relay/platform/RelayPlatform.h"
#include "relay/settings/RelaySettings.h"
#include "tests/support/process/ProcessProbe.h"
#include "tests/support/process/RelayHost.h"
#include "tests/support/process/RelayProcess.h"

using namespace dbtap::bench;
using dbtap::process::CpuSeconds;
using dbtap::process::ThreadsCpuSeconds;
using dbtap::process::TRelayProcess;
using dbtap::process::TThreadsCpu;

namespace {

struct TTarget {
  const char* Name;
  std::uint16_t Port;
  pid_t Pid;             // the relay process; 0 for the direct connection
  bool Threads = false;  // charge its main thread and its other threads apart
};

struct TOptions {
  int Rounds = 7;
  std::uint64_t Transfer = 256ull << 20;
  int Pings = 4000;
  double Seconds = 0.4;
  std::vector<int> IdleCounts = {5000, 8000};
  bool CopyReplies = false;
  std::string Program;
};

// What one run of a load gives: its figure, the work done (bytes, round
// trips, connections) and, for latency, the 99th percentile beside the median.
struct TRun {
  double Figure;
  double Work;
  double P99 = 0;
};

struct TSeries {
  std::vector<double> Figures;
  std::vector<double> P99;
  double Cpu = 0;
  TThreadsCpu Threads;
  double Work = 0;
};
using TResults = std::map<std::string, TSeries>;

double Median(std::vector<double> values) {
  return Percentile(std::move(values), 0.5);
}

// Runs one load on every target, round after round, alternating targets, and
// charges each relay process with the CPU it used meanwhile.
TResults Alternate(const std::vector<TTarget>& targets, int rounds,
                   const std::function<TRun(std::uint16_t)>& load) {
  TResults results;
  for (int round = 0; round < rounds; ++round) {
    for (const auto& target : targets) {
      const double cpu_before = target.Pid > 0 ? CpuSeconds(target.Pid) : 0;
      const TThreadsCpu threads_before =
          target.Threads ? ThreadsCpuSeconds(target.Pid) : TThreadsCpu{};
      const TRun run = load(target.Port);
      // Give socat time to reap the children of the connections just closed.
      std::this_thread::sleep_for(std::chrono::milliseconds(40));
      TSeries& series = results[target.Name];
      series.Figures.push_back(run.Figure);
      series.P99.push_back(run.P99);
      if (target.Pid > 0) series.Cpu += CpuSeconds(target.Pid) - cpu_before;
      if (target.Threads) {
        const TThreadsCpu threads_after = ThreadsCpuSeconds(target.Pid);
        series.Threads.Main += threads_after.Main - threads_before.Main;
        series.Threads.Others += threads_after.Others - threads_before.Others;
      }
      series.Work += run.Work;
    }
  }
  return results;
}

double MedianOf(const TResults& results, const char* name) {
  return Median(results.at(name).Figures);
}

const char* const kPeers[] = {"socat", "haproxy", "haproxy32"};

// The best of the peers for one load.
double BestPeer(const TResults& results, bool higher_better) {
  double best = MedianOf(results, kPeers[0]);
  for (const char* peer : kPeers) {
    const double median = MedianOf(results, peer);
    best = higher_better ? std::max(best, median) : std::min(best, median);
  }
  return best;
}

const char* const kColumns[] = {"direct", "dbtap", "socat", "haproxy", "haproxy32", "program"};

void Header(bool ratios) {
  std::printf("%-36s", "load");
  for (const char* column : kColumns) std::printf(" %9s", column);
  std::printf("  %-7s", "unit");
  if (ratios) std::printf(" %9s %9s", "dbtap/bp", "prog/bp");
  std::printf("\n");
}

void Row(const char* what, const TResults& results, const char* unit, double scale,
         bool higher_better = true) {
  std::printf("%-36s", what);
  for (const char* column : kColumns) {
    if (results.count(column)) {
      std::printf(" %9.1f", MedianOf(results, column) / scale);
    } else {
      std::printf(" %9s", "-");
    }
  }
  const double best = BestPeer(results, higher_better);
  std::printf("  %-7s %8.2fx", unit, MedianOf(results, "dbtap") / best);
  if (results.count("program")) std::printf(" %8.2fx", MedianOf(results, "program") / best);
  if (results.count("dbtap-copy")) {
    std::printf("   (dbtap copying replies: %.1f)", MedianOf(results, "dbtap-copy") / scale);
  }
  std::printf("\n");
}

void CpuRow(const char* what, const TResults& results, const char* unit, double scale) {
  const auto per = [&](const char* name) {
    const TSeries& series = results.at(name);
    return series.Cpu / series.Work * scale;
  };
  std::printf("%-36s %9s", what, "");
  for (const char* column : kColumns) {
    if (std::strcmp(column, "direct") == 0) continue;
    if (results.count(column)) {
      std::printf(" %9.2f", per(column));
    } else {
      std::printf(" %9s", "-");
    }
  }
  std::printf("  %-7s", unit);
  if (results.count("program")) {
    const TSeries& program = results.at("program");
    std::printf(" program: main thread %.2f, other threads %.2f",
                program.Threads.Main / program.Work * scale,
                program.Threads.Others / program.Work * scale);
  }
  if (results.count("dbtap-copy"))
    std::printf("   (dbtap copying replies: %.2f)", per("dbtap-copy"));
  std::printf("\n");
}

struct TVerdict {
  std::string What;
  double Value;
  std::string Target;
  bool Met;
};

// Resident memory of a process in bytes.
long ResidentBytes(pid_t pid) {
  return static_cast<long>(dbtap::process::ProbeProcess(pid).RssKiB * 1024);
}

// Memory per idle connection of a relay process: warmed up by one
// connection, then `count` connections that each made one round trip.
std::vector<std::pair<int, double>> IdleMemory(const TRelayProcess& relay,
                                               const std::vector<int>& counts) {
  std::vector<std::pair<int, double>> figures;
  if (!relay.Running()) return figures;
  ::close(OpenIdleConnection(relay.Port()));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const long before = ResidentBytes(relay.Pid());
  std::vector<int> open;
  for (const int count : counts) {
    while (static_cast<int>(open.size()) < count) {
      const int fd = OpenIdleConnection(relay.Port());
      if (fd < 0) break;
      open.push_back(fd);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const long after = ResidentBytes(relay.Pid());
    figures.emplace_back(static_cast<int>(open.size()),
                         static_cast<double>(after - before) / static_cast<double>(open.size()));
  }
  for (const int fd : open) ::close(fd);
  return figures;
}

TOptions ParseOptions(int argc, char** argv) {
  TOptions options;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--quick") == 0) {
      options.Rounds = 3;
      options.Transfer = 128ull << 20;
      options.Pings = 2000;
      options.Seconds = 0.25;
      options.IdleCounts = {2000};
    } else if (std::strcmp(argv[i], "--copy-replies") == 0) {
      options.CopyReplies = true;
    } else if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) {
      options.Rounds = std::max(1, std::atoi(argv[++i]));
    } else if (std::strcmp(argv[i], "--program") == 0 && i + 1 < argc) {
      options.Program = argv[++i];
    }
  }
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  dbtap::RaiseDescriptorLimit();
  if (const auto status = dbtap::process::RunAsRelayHost(argc, argv)) return *status;
  const TOptions options = ParseOptions(argc, argv);
  const std::string self = ThisProgram();

  // Every target reaches a server of its own. A client that closes first
  // leaves its side of the connection in TIME-WAIT for a minute, and the
  // kernel lets a new connection to the same address and port reuse such a
  // local port only once it is a second old: targets sharing one server port
  // would each pay for the thousands of connections the previous target had
  // just closed (measured: whichever relay ran right after the direct
  // connections made a third to a half fewer connections per second than
  // when it ran elsewhere in the round).
  // The program relays to 3050 by design: its server listens there.
  constexpr std::uint16_t kProgramServerPort = 3050;
  std::unique_ptr<TBenchServer> program_server;
  if (!options.Program.empty()) {
    program_server = std::make_unique<TBenchServer>(kProgramServerPort);
    if (program_server->Port() == 0) {
      std::fprintf(stderr,
                   "port %u is taken: run the benchmark in a network namespace of its own:\n"
                   "  unshare -rn sh -c 'ip link set lo up; %s --program %s'\n",
                   kProgramServerPort, argv[0], options.Program.c_str());
      return 1;
    }
  }
  TBenchServer direct_server, dbtap_server, socat_server, haproxy_server, haproxy32_server,
      copying_server;
  TRelayProcess dbtap = TRelayProcess::Library(self, dbtap_server.Port());
  TRelayProcess socat = TRelayProcess::Socat(socat_server.Port());
  TRelayProcess haproxy = TRelayProcess::Haproxy(haproxy_server.Port());
  TRelayProcess haproxy32 =
      TRelayProcess::Haproxy(haproxy32_server.Port(), dbtap::TRelaySettings{}.ReceiveBlockSize);
  TRelayProcess copying;
  TRelayProcess program;
  if (!dbtap.Running() || !socat.Running() || !haproxy.Running() || !haproxy32.Running()) {
    std::fprintf(stderr, "could not start the relays (dbtap %d, socat %d, haproxy %d, %d)\n",
                 dbtap.Running(), socat.Running(), haproxy.Running(), haproxy32.Running());
    return 1;
  }
  std::vector<TTarget> targets = {{"direct", direct_server.Port(), 0},
                                  {"dbtap", dbtap.Port(), dbtap.Pid()},
                                  {"socat", socat.Port(), socat.Pid()},
                                  {"haproxy", haproxy.Port(), haproxy.Pid()},
                                  {"haproxy32", haproxy32.Port(), haproxy32.Pid()}};
  if (options.CopyReplies) {
    copying = TRelayProcess::Library(self, copying_server.Port(), false);
    targets.push_back({"dbtap-copy", copying.Port(), copying.Pid()});
  }
  if (!options.Program.empty()) {
    program = TRelayProcess::Program(options.Program);
    if (!program.Running()) {
      std::fprintf(stderr, "could not start %s listening on 3051\n", options.Program.c_str());
      return 1;
    }
    targets.push_back({"program", program.Port(), program.Pid(), true});
  }
  std::printf("relay benchmark: %d rounds, alternating the targets; medians\n", options.Rounds);
  std::printf("dbtap: the relay library tracing into a discarding log; program: %s\n",
              options.Program.empty() ? "not run (--program)" : options.Program.c_str());
  std::printf(
      "bp: the best of socat and haproxy (nbthread 2, mode tcp; tune.bufsize 65536, and 32768 as "
      "haproxy32: dbtap's block size)\n\n");

  const double bytes = static_cast<double>(options.Transfer);
  const auto upload = Alternate(targets, options.Rounds, [&](std::uint16_t port) {
    return TRun{UploadRate(port, options.Transfer), bytes};
  });
  const auto download = Alternate(targets, options.Rounds, [&](std::uint16_t port) {
    return TRun{DownloadRate(port, options.Transfer), bytes};
  });
  const auto latency = Alternate(targets, options.Rounds, [&](std::uint16_t port) {
    const auto times = PingPongMicros(port, options.Pings);
    return TRun{Percentile(times, 0.5), static_cast<double>(times.size()), Percentile(times, 0.99)};
  });
  const auto concurrent = Alternate(targets, options.Rounds, [&](std::uint16_t port) {
    const double rate = ConcurrentPingPongRate(port, 64, options.Seconds);
    return TRun{rate, rate * options.Seconds};
  });
  const auto churn = Alternate(targets, options.Rounds, [&](std::uint16_t port) {
    const double rate = ChurnRate(port, 32, options.Seconds);
    return TRun{rate, rate * options.Seconds};
  });
  socat.End();
  haproxy.End();
  haproxy32.End();
  dbtap.End();
  copying.End();
  program.End();
  const auto memory =
      IdleMemory(TRelayProcess::Library(self, dbtap_server.Port()), options.IdleCounts);
  std::vector<std::pair<int, double>> program_memory;
  if (!options.Program.empty()) {
    program_memory = IdleMemory(TRelayProcess::Program(options.Program), options.IdleCounts);
  }

  TResults p99 = latency;
  for (auto& [name, series] : p99) series.Figures = series.P99;

  Header(true);
  Row("upload, one connection", upload, "MB/s", 1e6);
  Row("download, one connection", download, "MB/s", 1e6);
  Row("ping-pong round trip p50", latency, "us", 1, false);
  Row("ping-pong round trip p99", p99, "us", 1, false);
  Row("64 connections ping-pong", concurrent, "rt/s", 1);
  Row("churn: connect, round trip, close", churn, "conn/s", 1);
  std::printf("\nCPU time of the relay process per unit of work\n");
  Header(false);
  CpuRow("upload", upload, "s/GB", 1e9);
  CpuRow("download", download, "s/GB", 1e9);
  CpuRow("ping-pong", latency, "us/rt", 1e6);
  CpuRow("64 connections ping-pong", concurrent, "us/rt", 1e6);
  CpuRow("churn", churn, "us/conn", 1e6);
  std::printf("\n");
  for (const auto& [count, per_connection] : memory) {
    std::printf("dbtap memory per idle connection at %d connections: %.0f bytes\n", count,
                per_connection);
  }
  for (const auto& [count, per_connection] : program_memory) {
    std::printf("program memory per idle connection at %d connections: %.0f bytes\n", count,
                per_connection);
  }

  const double added_dbtap = MedianOf(latency, "dbtap") - MedianOf(latency, "direct");
  const double added_socat = MedianOf(latency, "socat") - MedianOf(latency, "direct");
  const auto ratio = [](const TResults& results, const char* name, const char* peer) {
    return MedianOf(results, name) / MedianOf(results, peer);
  };
  std::vector<TVerdict> verdicts = {
      {"upload dbtap/socat", ratio(upload, "dbtap", "socat"), ">= 1.2",
       ratio(upload, "dbtap", "socat") >= 1.2},
      {"download dbtap/socat", ratio(download, "dbtap", "socat"), ">= 1.4",
       ratio(download, "dbtap", "socat") >= 1.4},
      {"added p50 latency dbtap/socat", added_dbtap / added_socat, "<= 0.8",
       added_dbtap / added_socat <= 0.8},
      {"64-connection round trips dbtap/socat", ratio(concurrent, "dbtap", "socat"), ">= 2.5",
       ratio(concurrent, "dbtap", "socat") >= 2.5},
      {"churn dbtap/socat", ratio(churn, "dbtap", "socat"), ">= 15",
       ratio(churn, "dbtap", "socat") >= 15},
  };
  for (const auto& [count, per_connection] : memory) {
    verdicts.push_back({"bytes per idle connection at " + std::to_string(count), per_connection,
                        "<= 4096", per_connection <= 4096});
  }
  if (!options.Program.empty()) {
    const auto versus_best = [](const TResults& results) {
      return MedianOf(results, "program") / BestPeer(results, true);
    };
    verdicts.push_back(
        {"program upload / best peer", versus_best(upload), ">= 1", versus_best(upload) >= 1});
    verdicts.push_back({"program download / best peer", versus_best(download), ">= 0.95",
                        versus_best(download) >= 0.95});
    verdicts.push_back({"program 64-connection round trips / best", versus_best(concurrent), ">= 1",
                        versus_best(concurrent) >= 1});
    verdicts.push_back({"program churn / haproxy", ratio(churn, "program", "haproxy"), ">= 1.25",
                        ratio(churn, "program", "haproxy") >= 1.25});
    for (const auto& [count, per_connection] : program_memory) {
      verdicts.push_back({"program bytes per idle connection at " + std::to_string(count),
                          per_connection, "<= 2048", per_connection <= 2048});
    }
  }
  std::printf("\nadded p50 latency over direct: dbtap %.1f us, socat %.1f us\n\n", added_dbtap,
              added_socat);
  std::printf("%-44s %10s  %-8s\n", "target", "measured", "wanted");
  for (const auto& verdict : verdicts) {
    std::printf("%-44s %10.2f  %-8s %s\n", verdict.What.c_str(), verdict.Value,
                verdict.Target.c_str(), verdict.Met ? "met" : "NOT MET");
  }
  return 0;
}
