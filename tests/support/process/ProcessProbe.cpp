/*
 * Measures a process from outside through Linux's /proc. ProbeProcess takes memory, threads and
 * signal masks from the status file, then counts descriptors if a thread count was found. The two
 * CPU functions share StatSeconds, which picks tick counts out of a stat file by position. Files
 * are read one after another, so the figures of a running process are not a single snapshot, and a
 * file that cannot be opened adds nothing.
 */
#include "tests/support/process/ProcessProbe.h"

#include <dirent.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>

namespace dbtap::process {
namespace {

void CountDescriptors(pid_t pid, TProcessFigures& figures) {
  const std::string path = "/proc/" + std::to_string(pid) + "/fd";
  DIR* dir = opendir(path.c_str());
  if (dir == nullptr) return;
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    // Counted before the link is read, so a descriptor closed in between still counts, but without
    // a kind.
    ++figures.Descriptors;
    char target[64];
    const std::string link = path + "/" + entry->d_name;
    const ssize_t length = readlink(link.c_str(), target, sizeof target - 1);
    if (length <= 0) continue;
    // readlink writes no terminating null, so the view takes its length from the result. A target
    // cut at 63 bytes still shows its prefix.
    const std::string_view kind(target, static_cast<std::size_t>(length));
    if (kind.starts_with("socket:")) ++figures.Sockets;
    if (kind.starts_with("pipe:")) ++figures.Pipes;
  }
  closedir(dir);
}

// utime + stime of a /proc stat file in seconds, with cutime + cstime (the
// reaped children's) when `field_count` is 4.
double StatSeconds(const std::string& stat_file, int field_count) {
  std::ifstream file(stat_file);
  std::string line;
  std::getline(file, line);
  // The program name stands in parentheses and may itself hold spaces or ')', so only the last ')'
  // surely ends it.
  const auto name_end = line.rfind(')');
  if (name_end == std::string::npos) return 0;
  std::istringstream fields(line.substr(name_end + 2));
  std::string field;
  double ticks = 0;
  // The first field read is the state, field 3 of the file, so index 11 is field 14, utime. A
  // count of 2 adds indexes 11 and 12, a count of 4 goes on to 14.
  for (int i = 0; i < 11 + field_count && fields >> field; ++i) {
    if (i >= 11) ticks += std::atof(field.c_str());
  }
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

}  // namespace

std::string TProcessFigures::Text() const {
  char text[160];
  std::snprintf(
      text, sizeof text,
      "rss %.1f MiB (peak %.1f MiB), %d threads, %d descriptors (%d sockets, %d pipe ends)",
      RssKiB / 1024.0, PeakRssKiB / 1024.0, Threads, Descriptors, Sockets, Pipes);
  return text;
}

TProcessFigures ProbeProcess(pid_t pid) {
  TProcessFigures figures;
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    std::istringstream fields(line);
    std::string key;
    fields >> key;
    if (key == "VmRSS:") fields >> figures.RssKiB;
    if (key == "VmHWM:") fields >> figures.PeakRssKiB;
    if (key == "Threads:") fields >> figures.Threads;
    if (key == "SigCgt:" || key == "SigBlk:") {  // a handler, or taken by sigwait
      unsigned long long mask = 0;
      fields >> std::hex >> mask;
      // Bit n - 1 stands for signal n: SIGTERM is 15, so a mask of 4000 hex gives 1. The "or"
      // keeps a hit from either of the two lines.
      figures.CatchesSigterm = figures.CatchesSigterm || ((mask >> (SIGTERM - 1)) & 1);
    }
  }
  if (figures.Threads > 0) CountDescriptors(pid, figures);
  return figures;
}

double CpuSeconds(pid_t pid) {
  return StatSeconds("/proc/" + std::to_string(pid) + "/stat", 4);
}

TThreadsCpu ThreadsCpuSeconds(pid_t pid) {
  TThreadsCpu cpu;
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  std::error_code error;
  // With `error` given, a process that is gone yields an empty range instead of an exception here.
  for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
    // Reaped children's time belongs to the whole process, not to a thread, so only two fields are
    // added. The main thread is the one whose id equals the process id.
    const double seconds = StatSeconds(task.path().string() + "/stat", 2);
    (task.path().filename() == std::to_string(pid) ? cpu.Main : cpu.Others) += seconds;
  }
  return cpu;
}

}  // namespace dbtap::process
