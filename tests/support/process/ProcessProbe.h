#pragma once

#include <sys/types.h>
#include <cstddef>
#include <string>

namespace dbtap::process {

// What the kernel says about a process: resident and peak resident memory,
// threads and open descriptors (/proc/PID/status and /proc/PID/fd).
struct TProcessFigures {
  std::size_t RssKiB = 0;
  std::size_t PeakRssKiB = 0;
  int Threads = 0;
  int Descriptors = 0;
  int Sockets = 0;  // of the descriptors
  int Pipes = 0;
  bool CatchesSigterm = false;

  std::string Text() const;
};

// Empty figures (Threads 0) once the process is gone.
TProcessFigures ProbeProcess(pid_t pid);

// CPU seconds a process has used, its reaped children included (socat runs
// each connection in a child of its own).
double CpuSeconds(pid_t pid);

// CPU seconds of one process's main thread, and of all its other threads.
struct TThreadsCpu {
  double Main = 0;
  double Others = 0;
};
TThreadsCpu ThreadsCpuSeconds(pid_t pid);

}  // namespace dbtap::process
