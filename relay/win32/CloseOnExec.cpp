/*
 * Clears the handle's inherit flag, so child processes do not inherit the socket.
 */
#include "CloseOnExec.h"

#include <windows.h>
#include <winsock2.h>

namespace dbtap {

void SetCloseOnExec(TNativeSocket socket) noexcept {
  ::SetHandleInformation(reinterpret_cast<HANDLE>(socket), HANDLE_FLAG_INHERIT, 0);
}

}  // namespace dbtap
