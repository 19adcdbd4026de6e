/*
 * Starts relays of several kinds as child processes and finds out when they are ready to be used.
 * Library learns the port from the child's first output line; the other factories know the port
 * beforehand and let StartListening poll the kernel's socket tables until it appears there. A
 * port_ of 0 stands for a relay that did not come up, so the factories report failure through
 * Running() and not by an exception. End stops the child before it removes the folder the child
 * may still be using.
 */
#include "tests/support/process/RelayProcess.h"

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <utility>

#include "tests/support/LoopbackSockets.h"

namespace dbtap::process {
namespace {

// Whether a socket listens on `port`, on any address: state 0A in the
// kernel's tables of this network namespace. Unlike a trial connection, this
// leaves the relay, and the server behind it, untouched.
bool Listening(std::uint16_t port) {
  for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    std::ifstream lines(table);
    std::string line;
    std::getline(lines, line);  // the heading
    while (std::getline(lines, line)) {
      std::istringstream fields(line);
      std::string slot, local, remote, state;
      fields >> slot >> local >> remote >> state;
      // The address is hexadecimal, as in 0100007F:0BEB, where 0BEB is port 3051. The search runs
      // from the right to take the part after the last colon.
      const std::size_t colon = local.rfind(':');
      if (state == "0A" && colon != std::string::npos &&
          std::strtoul(local.c_str() + colon + 1, nullptr, 16) == port)
        return true;
    }
  }
  return false;
}

std::string HaproxyConfig(std::uint16_t port, std::uint16_t target, std::size_t buffer_bytes) {
  return "global\n"
         "  nbthread 2\n"
         "  tune.bufsize " +
         std::to_string(buffer_bytes) +
         "\n"
         "  maxconn 9000\n"
         "defaults\n"
         "  mode tcp\n"
         "  timeout connect 5s\n"
         "  timeout client 60s\n"
         "  timeout server 60s\n"
         "frontend relay\n"
         "  bind 127.0.0.1:" +
         std::to_string(port) +
         "\n"
         "  default_backend server\n"
         "backend server\n"
         "  server bench 127.0.0.1:" +
         std::to_string(target) + "\n";
}

}  // namespace

TRelayProcess::~TRelayProcess() {
  End();
}

// Port and folder are emptied in the source, so that it no longer counts as running and its
// destructor does not delete the folder the new owner needs.
TRelayProcess::TRelayProcess(TRelayProcess&& other) noexcept
    : process_(std::move(other.process_)),
      port_(std::exchange(other.port_, 0)),
      folder_(std::exchange(other.folder_, {})) {}

TRelayProcess& TRelayProcess::operator=(TRelayProcess&& other) noexcept {
  if (this != &other) {
    // Ends the relay held so far; otherwise its folder name would be overwritten and the folder
    // left behind.
    End();
    process_ = std::move(other.process_);
    port_ = std::exchange(other.port_, 0);
    folder_ = std::exchange(other.folder_, {});
  }
  return *this;
}

TRelayProcess TRelayProcess::Library(const std::string& host, std::uint16_t target, bool splice) {
  TRelayProcess relay;
  relay.process_.Start(
      {host, "relay-host", "0", std::to_string(target), splice ? "splice" : "copy"});
  // The child was given port 0 and chooses one itself. With no line in 10 s, or one of another
  // form, port_ stays 0.
  const auto line = relay.process_.ReadLine(std::chrono::seconds(10));
  unsigned port = 0;
  if (line && std::sscanf(line->c_str(), "port %u", &port) == 1)
    relay.port_ = static_cast<std::uint16_t>(port);
  return relay;
}

TRelayProcess TRelayProcess::Program(const std::string& path) {
  constexpr std::uint16_t kDesignPort = 3051;
  TRelayProcess relay;
  // With the port already taken, StartListening would mistake the other listener for the new
  // program, so nothing is started.
  if (Listening(kDesignPort)) return relay;
  relay.StartListening({path}, kDesignPort, {"QT_QPA_PLATFORM=offscreen"});
  return relay;
}

TRelayProcess TRelayProcess::Socat(std::uint16_t target) {
  TRelayProcess relay;
  const std::uint16_t port = test::UnusedPort();
  relay.StartListening(
      {"socat", "-b", "65536",
       "TCP-LISTEN:" + std::to_string(port) + ",fork,reuseaddr,nodelay,bind=127.0.0.1",
       "TCP:127.0.0.1:" + std::to_string(target) + ",nodelay"},
      port);
  return relay;
}

TRelayProcess TRelayProcess::Haproxy(std::uint16_t target, std::size_t buffer_bytes) {
  TRelayProcess relay;
  // mkdtemp writes the final name over the X's, so the template has to be a writable array.
  char folder[] = "/tmp/dbtap-bench-haproxy-XXXXXX";
  if (mkdtemp(folder) == nullptr) return relay;
  relay.folder_ = folder;
  const std::uint16_t port = test::UnusedPort();
  const std::string config = relay.folder_ + "/haproxy.cfg";
  // The temporary stream closes at the end of this statement, so the configuration is on disk
  // before haproxy reads it.
  std::ofstream(config) << HaproxyConfig(port, target, buffer_bytes);
  // -db keeps haproxy in the foreground, so the child started here is the one that End signals.
  relay.StartListening({"haproxy", "-db", "-q", "-f", config}, port);
  return relay;
}

void TRelayProcess::StartListening(const std::vector<std::string>& argv, std::uint16_t port,
                                   const std::vector<std::string>& environment) {
  process_.Start(argv, environment);
  // 1000 rounds with 10 ms of sleep give the program about 10 s. After that port_ is still 0,
  // while the child remains until End.
  for (int i = 0; i < 1000; ++i) {
    if (Listening(port)) {
      port_ = port;
      return;
    }
    if (process_.Wait(std::chrono::milliseconds(0))) return;  // it ended: never listened
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void TRelayProcess::End() {
  process_.Stop(SIGTERM, std::chrono::seconds(7));
  port_ = 0;
  if (folder_.empty()) return;
  // The overload with an error code reports a failed removal without throwing, which matters
  // because the destructor and the noexcept move assignment call End.
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
  folder_.clear();
}

}  // namespace dbtap::process
