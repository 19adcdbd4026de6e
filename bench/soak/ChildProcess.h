#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace dbtap::soak {

// A program the soak runs and measures: the relay host or dbtap itself. It is
// killed when the soak ends, also when the soak is killed.
class TChildProcess {
 public:
  TChildProcess() = default;
  ~TChildProcess();
  TChildProcess(const TChildProcess&) = delete;
  TChildProcess& operator=(const TChildProcess&) = delete;

  // Starts `argv` with `environment` added; its standard output is readable
  // with ReadLine.
  void Start(const std::vector<std::string>& argv,
             const std::vector<std::string>& environment = {});
  std::optional<std::string> ReadLine(std::chrono::milliseconds limit);
  pid_t Pid() const { return pid_; }
  void Signal(int signal) const;
  // Waits for the process to end; its exit status, or nothing at the limit.
  std::optional<int> Wait(std::chrono::milliseconds limit);

 private:
  pid_t pid_ = -1;
  int output_ = -1;
  std::string pending_;
};

}  // namespace dbtap::soak
