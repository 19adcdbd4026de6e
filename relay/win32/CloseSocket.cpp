/*
 * Closes a Winsock socket, which takes closesocket rather than a descriptor close.
 */
#include "CloseSocket.h"

#include <winsock2.h>

namespace dbtap {

void CloseSocket(TNativeSocket socket) noexcept {
  ::closesocket(static_cast<SOCKET>(socket));
}

}  // namespace dbtap
