// Relay benchmark: the same loads, in one run and alternating target by
// target, against a direct connection, dbtap's relay (tracing every send into
// a discarding log) and socat; prints medians and dbtap's ratios to socat.
//
//   relay_bench            full run (about two minutes)
//   relay_bench --quick    fewer rounds, smaller transfers
//   relay_bench --rounds N

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "BenchLoads.h"
#include "BenchProcesses.h"
#include "BenchServer.h"
#include "RelayServer.h"

using namespace dbtap::bench;

namespace {

struct TTarget {
  const char* name;
  std::uint16_t port;
};

struct TOptions {
  int rounds = 5;
  std::uint64_t transfer = 512ull << 20;
  int pings = 5000;
  double seconds = 0.5;
  std::vector<int> idle_counts = {5000, 8000};
  bool copy_replies = false;  // also run dbtap with replies copied through user memory
};

double Median(std::vector<double> values) {
  return Percentile(std::move(values), 0.5);
}

// Runs one load on every target, round after round, alternating targets.
std::map<std::string, std::vector<double>> Alternate(
    const std::vector<TTarget>& targets, int rounds,
    const std::function<double(std::uint16_t)>& load) {
  std::map<std::string, std::vector<double>> results;
  for (int round = 0; round < rounds; ++round) {
    for (const auto& target : targets) results[target.name].push_back(load(target.port));
  }
  return results;
}

void Row(const char* what, const std::map<std::string, std::vector<double>>& results,
         const char* unit, double scale) {
  const double direct = Median(results.at("direct")) / scale;
  const double dbtap = Median(results.at("dbtap")) / scale;
  const double socat = Median(results.at("socat")) / scale;
  std::printf("%-34s %12.1f %12.1f %12.1f  %-8s %7.2fx", what, direct, dbtap, socat, unit,
              dbtap / socat);
  if (results.count("dbtap-copy")) {
    std::printf("   copying replies: %.1f", Median(results.at("dbtap-copy")) / scale);
  }
  std::printf("\n");
}

struct TVerdict {
  std::string what;
  double value;
  std::string target;
  bool met;
};

// Memory of dbtap's relay per idle connection: a fresh relay child, warmed up
// by one connection, then `count` connections that each made one round trip.
std::vector<std::pair<int, double>> IdleMemory(const std::string& self, std::uint16_t server,
                                               const std::vector<int>& counts) {
  std::vector<std::pair<int, double>> figures;
  TChildRelay relay = TChildRelay::Dbtap(self, server);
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

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--relay-child") == 0) {
    return RunRelayChild(static_cast<std::uint16_t>(std::atoi(argv[2])),
                         std::strcmp(argv[3], "splice") == 0);
  }
  TOptions options;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--quick") == 0) {
      options.rounds = 2;
      options.transfer = 128ull << 20;
      options.pings = 2000;
      options.seconds = 0.25;
      options.idle_counts = {2000};
    } else if (std::strcmp(argv[i], "--copy-replies") == 0) {
      options.copy_replies = true;
    } else if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) {
      options.rounds = std::max(1, std::atoi(argv[++i]));
    }
  }
  dbtap::RaiseDescriptorLimit();
  const std::string self = "/proc/self/exe";
  char path[4096];
  const ssize_t length = ::readlink(self.c_str(), path, sizeof path - 1);
  const std::string program = length > 0 ? std::string(path, length) : self;

  TBenchServer server;
  TChildRelay dbtap = TChildRelay::Dbtap(program, server.Port());
  TChildRelay socat = TChildRelay::Socat(server.Port());
  if (!dbtap.Running() || !socat.Running()) {
    std::fprintf(stderr, "could not start the relays (dbtap %d, socat %d)\n", dbtap.Running(),
                 socat.Running());
    return 1;
  }
  std::vector<TTarget> targets = {
      {"direct", server.Port()}, {"dbtap", dbtap.Port()}, {"socat", socat.Port()}};
  TChildRelay copying;
  if (options.copy_replies) {
    copying = TChildRelay::Dbtap(program, server.Port(), false);
    targets.push_back({"dbtap-copy", copying.Port()});
  }
  std::printf("relay benchmark: %d rounds, alternating direct, dbtap, socat; medians\n\n",
              options.rounds);

  const auto upload = Alternate(targets, options.rounds, [&](std::uint16_t port) {
    return UploadRate(port, options.transfer);
  });
  const auto download = Alternate(targets, options.rounds, [&](std::uint16_t port) {
    return DownloadRate(port, options.transfer);
  });
  std::map<std::string, std::vector<double>> p50, p99;
  for (int round = 0; round < options.rounds; ++round) {
    for (const auto& target : targets) {
      const auto times = PingPongMicros(target.port, options.pings);
      p50[target.name].push_back(Percentile(times, 0.5));
      p99[target.name].push_back(Percentile(times, 0.99));
    }
  }
  const auto concurrent = Alternate(targets, options.rounds, [&](std::uint16_t port) {
    return ConcurrentPingPongRate(port, 64, options.seconds);
  });
  const auto churn = Alternate(targets, options.rounds, [&](std::uint16_t port) {
    return ChurnRate(port, 32, options.seconds);
  });
  socat.End();
  dbtap.End();
  copying.End();
  const auto memory = IdleMemory(program, server.Port(), options.idle_counts);

  std::printf("%-34s %12s %12s %12s  %-8s %8s\n", "load", "direct", "dbtap", "socat", "unit",
              "dbtap/socat");
  Row("upload, one connection", upload, "MB/s", 1e6);
  Row("download, one connection", download, "MB/s", 1e6);
  Row("ping-pong round trip p50", p50, "us", 1);
  Row("ping-pong round trip p99", p99, "us", 1);
  Row("64 connections ping-pong", concurrent, "rt/s", 1);
  Row("churn: connect, round trip, close", churn, "conn/s", 1);
  for (const auto& [count, bytes] : memory) {
    std::printf("dbtap memory per idle connection at %d connections: %.0f bytes\n", count, bytes);
  }

  const double added_dbtap = Median(p50.at("dbtap")) - Median(p50.at("direct"));
  const double added_socat = Median(p50.at("socat")) - Median(p50.at("direct"));
  const auto ratio = [](const auto& results) {
    return Median(results.at("dbtap")) / Median(results.at("socat"));
  };
  std::vector<TVerdict> verdicts = {
      {"upload dbtap/socat", ratio(upload), ">= 1.2", ratio(upload) >= 1.2},
      {"download dbtap/socat", ratio(download), ">= 1.4", ratio(download) >= 1.4},
      {"added p50 latency dbtap/socat", added_dbtap / added_socat, "<= 0.8",
       added_dbtap / added_socat <= 0.8},
      {"64-connection round trips dbtap/socat", ratio(concurrent), ">= 2.5",
       ratio(concurrent) >= 2.5},
      {"churn dbtap/socat", ratio(churn), ">= 15", ratio(churn) >= 15},
  };
  for (const auto& [count, bytes] : memory) {
    verdicts.push_back(
        {"bytes per idle connection at " + std::to_string(count), bytes, "<= 4096", bytes <= 4096});
  }
  std::printf("\nadded p50 latency over direct: dbtap %.1f us, socat %.1f us\n\n", added_dbtap,
              added_socat);
  std::printf("%-42s %10s  %-8s %s\n", "target", "measured", "wanted", "");
  for (const auto& verdict : verdicts) {
    std::printf("%-42s %10.2f  %-8s %s\n", verdict.what.c_str(), verdict.value,
                verdict.target.c_str(), verdict.met ? "met" : "NOT MET");
  }
  return 0;
}
