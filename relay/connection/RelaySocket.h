#pragma once

// A relayed connection's socket (TRelaySocket) and the event loop of the
// worker that runs it (TRelayLoop). Both back ends give them the same
// operations, with Asio's error codes:
//   Connect(address, port, handler(error))
//   Receive(buffer, handler(error, length))  as soon as the socket has bytes
//   WaitWritable(handler(error))
//   ReceiveSome(data, length)                 a receive made now
//   Close()                                   what is pending completes with operation_aborted
// and the loop: Post(work) from any thread, Run(), Stop().
#ifdef _WIN32
#include "relay/connection/AsioSocket.h"  // Asio on I/O completion ports
#else
#include "relay/connection/EpollSocket.h"  // the relay's own epoll loop (Linux)
#endif
