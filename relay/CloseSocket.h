#pragma once

#include "NativeSocket.h"

namespace dbtap {

// Closes a socket that no event loop knows about (one Asio never wrapped).
void CloseSocket(TNativeSocket socket) noexcept;

}  // namespace dbtap
