#include "CloseOnExec.h"

#include <fcntl.h>

namespace dbtap {

void SetCloseOnExec(TNativeSocket socket) noexcept {
  const int flags = ::fcntl(socket, F_GETFD);
  if (flags >= 0 && (flags & FD_CLOEXEC) == 0) ::fcntl(socket, F_SETFD, flags | FD_CLOEXEC);
}

}  // namespace dbtap
