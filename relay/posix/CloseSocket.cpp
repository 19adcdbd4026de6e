/*
 * Closes a POSIX socket as a plain descriptor, ignoring the result.
 */
#include "CloseSocket.h"

#include <unistd.h>

namespace dbtap {

void CloseSocket(TNativeSocket socket) noexcept {
  ::close(socket);
}

}  // namespace dbtap
