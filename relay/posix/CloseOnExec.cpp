#include "CloseOnExec.h"

#include <fcntl.h>

namespace dbtap {

// Close-on-exec is the only descriptor flag there is, so it is set outright:
// one call a socket, not a read and a write.
void SetCloseOnExec(TNativeSocket socket) noexcept {
  ::fcntl(socket, F_SETFD, FD_CLOEXEC);
}

}  // namespace dbtap
