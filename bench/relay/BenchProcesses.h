#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace dbtap::bench {

// A relay running as a child process; ending it closes its stdin (dbtap's
// relay switches itself off) or sends SIGTERM (socat), then reaps it.
class TChildRelay {
 public:
  TChildRelay() = default;
  ~TChildRelay();
  TChildRelay(TChildRelay&& other) noexcept;
  TChildRelay& operator=(TChildRelay&& other) noexcept;

  // This program again, as a dbtap relay with tracing in front of `target`.
  static TChildRelay Dbtap(const std::string& self, std::uint16_t target, bool splice = true);
  // socat -b 65536 TCP-LISTEN:port,fork,reuseaddr,nodelay TCP:127.0.0.1:target,nodelay
  static TChildRelay Socat(std::uint16_t target);
  // haproxy in TCP mode, two threads, 64 KiB buffers, its configuration in a
  // folder of its own under the temp folder.
  static TChildRelay Haproxy(std::uint16_t target);
  // The real dbtap program on the offscreen platform: it listens on 3051 and
  // relays to 3050, so run the benchmark in a network namespace of its own.
  static TChildRelay Program(const std::string& path);

  bool Running() const { return pid_ > 0 && port_ != 0; }
  std::uint16_t Port() const { return port_; }
  pid_t Pid() const { return pid_; }
  void End();

 private:
  void RemoveFolder();

  pid_t pid_ = -1;
  int input_ = -1;
  std::uint16_t port_ = 0;
  bool terminate_ = false;
  std::string folder_;  // removed when the relay ends
};

// The dbtap relay child's main: relays to `target` with a trace handler on a
// discarding log, prints "PORT n", runs until its stdin closes.
int RunRelayChild(std::uint16_t target, bool splice);

// CPU seconds of one process's main thread, and of all its other threads.
struct TThreadsCpu {
  double Main = 0;
  double Others = 0;
};
TThreadsCpu ThreadsCpuSeconds(pid_t pid);

// Resident memory of a process in bytes (VmRSS), or -1.
long ResidentBytes(pid_t pid);

// CPU seconds a process has used, its reaped children included (socat runs
// each connection in a child of its own).
double CpuSeconds(pid_t pid);

}  // namespace dbtap::bench
