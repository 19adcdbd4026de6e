#pragma once

#include <cstddef>

#include "NativeSocket.h"
#include "Pipe.h"
#include "SocketCalls.h"

namespace dbtap {

// Moving replies from socket to socket through a pipe, never through user
// memory (Linux splice). Elsewhere no pipe is ever made and the relay copies
// replies through its buffer instead.
bool SpliceAvailable();

// Socket to pipe, up to the pipe's capacity, and pipe to socket, up to
// `length` bytes; non-blocking. Results as SendSome and ReceiveSome.
std::ptrdiff_t SpliceToPipe(TNativeSocket from, const TPipe& to);
std::ptrdiff_t SpliceFromPipe(const TPipe& from, TNativeSocket to, std::size_t length);

}  // namespace dbtap
