#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace dbtap::process {

// A program the benchmarks and the soak run and measure: a relay, dbtap
// itself, socat or haproxy. Its standard output is a pipe to us; it is killed
// when this object goes, and also when the process that started it dies.
class TChildProcess {
 public:
  TChildProcess() = default;
  ~TChildProcess();
  TChildProcess(TChildProcess&& other) noexcept;
  TChildProcess& operator=(TChildProcess&& other) noexcept;

  // Starts `argv` (argv[0] looked up in PATH when it has no slash) with
  // `environment` ("NAME=value") added. Throws when no process could be made.
  void Start(const std::vector<std::string>& argv,
             const std::vector<std::string>& environment = {});
  // The next line the process wrote, or nothing at the limit or its end.
  std::optional<std::string> ReadLine(std::chrono::milliseconds limit);
  pid_t Pid() const { return pid_; }
  bool Running() const { return pid_ > 0; }
  void Signal(int signal) const;
  // Waits for the process to end; its exit status, or nothing at the limit.
  std::optional<int> Wait(std::chrono::milliseconds limit);
  // Sends `signal`, gives the process `limit` to end, then kills it.
  void Stop(int signal, std::chrono::milliseconds limit);

 private:
  void Kill();

  pid_t pid_ = -1;
  int output_ = -1;
  std::string pending_;
};

}  // namespace dbtap::process
