#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "tests/support/process/ChildProcess.h"

namespace dbtap::process {

// A relay running as a child process, listening on loopback and forwarding
// to 127.0.0.1:target. End (or its end) sends it SIGTERM, gives it 7 s to go
// (dbtap's relay waits at most 5 s for its connections) and then kills it.
class TRelayProcess {
 public:
  TRelayProcess() = default;
  ~TRelayProcess();
  TRelayProcess(TRelayProcess&& other) noexcept;
  TRelayProcess& operator=(TRelayProcess&& other) noexcept;

  // `host` (a program that passes its arguments to RunAsRelayHost) as dbtap's
  // relay library with tracing on, on any free port.
  static TRelayProcess Library(const std::string& host, std::uint16_t target, bool splice = true);
  // The real dbtap program on the offscreen platform: it listens on 3051 and
  // relays to 3050, so run it in a network namespace of its own.
  static TRelayProcess Program(const std::string& path);
  // socat -b 65536 TCP-LISTEN:port,fork,reuseaddr,nodelay TCP:127.0.0.1:target,nodelay
  static TRelayProcess Socat(std::uint16_t target);
  // haproxy in TCP mode, two threads, buffers of `buffer_bytes` (tune.bufsize),
  // its configuration in a folder of its own under the temp folder.
  static TRelayProcess Haproxy(std::uint16_t target, std::size_t buffer_bytes = 65536);

  bool Running() const { return process_.Running() && port_ != 0; }
  std::uint16_t Port() const { return port_; }
  pid_t Pid() const { return process_.Pid(); }
  TChildProcess& Process() { return process_; }
  void End();

 private:
  // Starts `argv` and waits until it listens on loopback `port`.
  void StartListening(const std::vector<std::string>& argv, std::uint16_t port,
                      const std::vector<std::string>& environment = {});

  TChildProcess process_;
  std::uint16_t port_ = 0;
  std::string folder_;  // removed when the relay ends
};

}  // namespace dbtap::process
