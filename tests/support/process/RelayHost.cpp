/*
 * Runs the relay as a process that its parent steers through arguments, standard output and
 * signals. RunAsRelayHost picks out the arguments meant for it and hands ports and mode to
 * RelayHostMain, which blocks the signals, starts the relay, prints the port and then waits in
 * sigwait until a signal other than SIGUSR1 ends the loop. The blocking has to come before
 * SetActive, since threads take their mask from the thread that starts them.
 */
#include "tests/support/process/RelayHost.h"

#include <malloc.h>
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "relay/RelayServer.h"
#include "relay/TraceConnection.h"
#include "tests/support/CountingSink.h"

namespace dbtap::process {
namespace {

int RelayHostMain(std::uint16_t port, std::uint16_t target, bool splice) {
  // Every thread the relay starts inherits this mask; only sigwait below
  // takes the signals.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGUSR1);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  test::TCountingSink sink;
  TRelaySettings settings;
  settings.DefaultPort = port;
  settings.MappedHost = "127.0.0.1";
  settings.MappedPort = target;
  settings.SpliceReplies = splice;
  TRelayServer relay(settings);
  relay.OnConnect = [&sink](TRelayConnection& connection) {
    connection.SetIOHandler(std::make_unique<TTraceConnection>(sink));
  };
  relay.SetActive(true);
  std::printf("port %u\n", relay.DefaultPort());
  // Standard output to a pipe is buffered in full, so without the flush a parent waiting for the
  // port would not see the line.
  std::fflush(stdout);

  // SIGUSR1 asks for the heap in use (after giving free memory back), so the
  // soak can tell a leak from memory the allocator merely keeps.
  int signal = 0;
  for (;;) {
    sigwait(&stop_signals, &signal);
    if (signal != SIGUSR1) break;
    malloc_trim(0);
    const struct mallinfo2 heap = mallinfo2();
    // uordblks counts what is in use in the ordinary heap, hblkhd the large blocks mapped on their
    // own; either alone would miss memory.
    std::printf("heap %zu\n", heap.uordblks + heap.hblkhd);
    std::fflush(stdout);
  }
  const auto start = std::chrono::steady_clock::now();
  relay.SetActive(false);
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - start);
  std::fprintf(stderr, "relay-host: switched off in %lld ms; %llu lines (%llu bytes) traced\n",
               static_cast<long long>(took.count()), sink.Lines(), sink.Bytes());
  return 0;
}

std::uint16_t PortArgument(const char* text) {
  return static_cast<std::uint16_t>(std::stoi(text));
}

}  // namespace

std::optional<int> RunAsRelayHost(int argc, char** argv) {
  if ((argc != 4 && argc != 5) || std::string_view(argv[1]) != "relay-host") return std::nullopt;
  // Splicing is the default: a missing fifth argument, or one other than "copy", selects it.
  const bool splice = argc == 4 || std::string_view(argv[4]) != "copy";
  return RelayHostMain(PortArgument(argv[2]), PortArgument(argv[3]), splice);
}

}  // namespace dbtap::process
