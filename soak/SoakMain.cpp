// dbtap's soak and fault program. Loopback only, bounded in time and count,
// stops by itself:
//   dbtap_soak [--gib N] [--connections N] [--faults N] [--held N]
//              [--closing N] [--dbtap PATH] [--seed N] [--limit-minutes N]
//              [--memory-checks 0]   (for sanitizer builds: their allocators
//                                     keep freed memory; every other check stays)
//              [--commit TEXT] [--command TEXT]   (named by the closing table)
//   dbtap_soak relay-host PORT TARGET [splice|copy]   (started by the soak itself)
// Exits 0 when every phase passed.

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>

#include "relay/platform/RelayPlatform.h"
#include "soak/Soak.h"
#include "tests/support/process/RelayHost.h"

namespace {

// The whole soak is bounded: past the limit it stops, as a failure.
void StartWatchdog(int minutes) {
  std::thread([minutes] {
    std::this_thread::sleep_for(std::chrono::minutes(minutes));
    std::printf("soak: FAILED, still running after %d minutes\n", minutes);
    std::fflush(stdout);
    std::_Exit(3);
  }).detach();
}

}  // namespace

int main(int argc, char* argv[]) {
  std::signal(SIGPIPE, SIG_IGN);
  dbtap::RaiseDescriptorLimit();
  if (const auto status = dbtap::process::RunAsRelayHost(argc, argv)) return *status;
  dbtap::soak::TSoakOptions options;
  char self[4096];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  options.Self.assign(self, length > 0 ? static_cast<std::size_t>(length) : 0);
  int limit_minutes = 30;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string_view name = argv[i];
    const std::string value = argv[i + 1];
    if (name == "--gib")
      options.GiB = std::stod(value);
    else if (name == "--connections")
      options.Connections = std::stoul(value);
    else if (name == "--faults")
      options.FaultConnections = std::stoul(value);
    else if (name == "--held")
      options.Held = std::stoul(value);
    else if (name == "--closing")
      options.Closing = std::stoul(value);
    else if (name == "--dbtap")
      options.Dbtap = value;
    else if (name == "--seed")
      options.Seed = std::stoull(value);
    else if (name == "--memory-checks")
      options.MemoryChecks = value != "0";
    else if (name == "--commit")
      options.Commit = value;
    else if (name == "--command")
      options.Command = value;
    else if (name == "--limit-minutes")
      limit_minutes = std::stoi(value);
    else {
      std::fprintf(stderr, "dbtap_soak: unknown option %s\n", argv[i]);
      return 2;
    }
  }
  StartWatchdog(limit_minutes);
  setvbuf(stdout, nullptr, _IOLBF, 0);
  return dbtap::soak::TSoak(options).Run();
}
