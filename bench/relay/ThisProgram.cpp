/*
 * Resolves the /proc/self/exe link to the program's path, and falls back to the link itself.
 */
#include "bench/relay/ThisProgram.h"

#include <unistd.h>

namespace dbtap::bench {

std::string ThisProgram() {
  char path[4096];
  const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
  return length > 0 ? std::string(path, static_cast<std::size_t>(length)) : "/proc/self/exe";
}

}  // namespace dbtap::bench
