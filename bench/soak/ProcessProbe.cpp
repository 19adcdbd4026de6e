/*
 * Takes a snapshot of one process from /proc: memory, threads and SIGTERM handling from its status
 * file, then descriptors from its fd directory. A pid without a status file leaves the figures as
 * they were constructed.
 */
#include "ProcessProbe.h"

#include <dirent.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string_view>

namespace dbtap::soak {
namespace {

void CountDescriptors(pid_t pid, TProcessFigures& figures) {
  const std::string path = "/proc/" + std::to_string(pid) + "/fd";
  DIR* dir = opendir(path.c_str());
  if (dir == nullptr) return;
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    ++figures.Descriptors;
    char target[64];
    const std::string link = path + "/" + entry->d_name;
    // readlink adds no terminator, so the length bounds the view; a target cut at 63 bytes still
    // shows its prefix, which is all that is compared.
    const ssize_t length = readlink(link.c_str(), target, sizeof target - 1);
    if (length <= 0) continue;
    const std::string_view kind(target, static_cast<std::size_t>(length));
    if (kind.starts_with("socket:")) ++figures.Sockets;
    // A process holding both ends of one pipe adds two here.
    if (kind.starts_with("pipe:")) ++figures.Pipes;
  }
  closedir(dir);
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
      // Signal n is bit n - 1 of the mask: SIGTERM is 15, so 0x4000 sets it. The "or" keeps a hit
      // from either line.
      figures.CatchesSigterm = figures.CatchesSigterm || ((mask >> (SIGTERM - 1)) & 1);
    }
  }
  if (figures.Threads > 0) CountDescriptors(pid, figures);
  return figures;
}

}  // namespace dbtap::soak
