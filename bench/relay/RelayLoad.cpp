// One load against one relay, for as long as you like: the figure to attach a
// profiler or a system-call counter to (the relay's pid is printed first).
//
//   relay_load pingpong64|churn library|haproxy|haproxy32|PROGRAM [seconds]
//
// PROGRAM is a path to dbtap (it listens on 3051 and relays to 3050, so run
// it in a network namespace of its own, as relay_bench says). Prints the
// load's rate and the relay's CPU per unit of work, main thread and other
// threads apart. haproxy32 is haproxy at dbtap's block size (32 KiB buffers).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/relay/BenchLoads.h"
#include "bench/relay/BenchServer.h"
#include "bench/relay/ThisProgram.h"
#include "relay/platform/RelayPlatform.h"
#include "relay/settings/RelaySettings.h"
#include "tests/support/process/ProcessProbe.h"
#include "tests/support/process/RelayHost.h"
#include "tests/support/process/RelayProcess.h"

namespace {

using dbtap::bench::TBenchServer;
using dbtap::process::TRelayProcess;

constexpr std::uint16_t kProgramServerPort = 3050;

TRelayProcess StartRelay(const std::string& target, std::uint16_t server_port) {
  if (target == "library") return TRelayProcess::Library(dbtap::bench::ThisProgram(), server_port);
  if (target == "haproxy") return TRelayProcess::Haproxy(server_port);
  if (target == "haproxy32")
    return TRelayProcess::Haproxy(server_port, dbtap::TRelaySettings{}.ReceiveBlockSize);
  return TRelayProcess::Program(target);
}

}  // namespace

int main(int argc, char** argv) {
  dbtap::RaiseDescriptorLimit();
  if (const auto status = dbtap::process::RunAsRelayHost(argc, argv)) return *status;
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s pingpong64|churn library|haproxy|haproxy32|PROGRAM [seconds]\n", argv[0]);
    return 2;
  }
  const std::string load = argv[1];
  const std::string target = argv[2];
  const double seconds = argc > 3 ? std::atof(argv[3]) : 10;
  const bool is_program = target != "library" && target.rfind("haproxy", 0) != 0;
  TBenchServer server(is_program ? kProgramServerPort : 0);
  TRelayProcess relay = StartRelay(target, server.Port());
  if (server.Port() == 0 || !relay.Running()) {
    std::fprintf(stderr, "could not start the server or the relay\n");
    return 1;
  }
  std::printf("relay pid %d\n", relay.Pid());
  std::fflush(stdout);

  const auto before = dbtap::process::ThreadsCpuSeconds(relay.Pid());
  const double rate = load == "churn"
                          ? dbtap::bench::ChurnRate(relay.Port(), 32, seconds)
                          : dbtap::bench::ConcurrentPingPongRate(relay.Port(), 64, seconds);
  const auto after = dbtap::process::ThreadsCpuSeconds(relay.Pid());
  if (rate <= 0) {
    std::fprintf(stderr, "the load failed\n");
    return 1;
  }
  const double work = rate * seconds;
  std::printf("%s through %s: %.0f %s, CPU per unit: main thread %.2f us, other threads %.2f us\n",
              load.c_str(), target.c_str(), rate, load == "churn" ? "conn/s" : "rt/s",
              (after.Main - before.Main) / work * 1e6, (after.Others - before.Others) / work * 1e6);
  return 0;
}
