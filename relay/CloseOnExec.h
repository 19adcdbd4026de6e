#pragma once

#include "NativeSocket.h"

namespace dbtap {

// Keeps a relay socket from being inherited by any program this process ever
// starts (an inherited listener would keep accepting on the relay's port after
// the relay closed it): close-on-exec on POSIX systems, not inheritable on
// Windows.
void SetCloseOnExec(TNativeSocket socket) noexcept;

}  // namespace dbtap
