/*
 * Adds close-on-exec while keeping the descriptor's other flags; if they cannot be read, nothing
 * is changed.
 */
#include "CloseOnExec.h"

#include <fcntl.h>

namespace dbtap {

void SetCloseOnExec(int fd) noexcept {
  const int flags = ::fcntl(fd, F_GETFD);
  if (flags >= 0 && (flags & FD_CLOEXEC) == 0) ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
}

}  // namespace dbtap
