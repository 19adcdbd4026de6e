#pragma once

#include <cstdint>

#include "NativeSocket.h"

namespace dbtap {

// A new IPv4 stream socket for a connection's server side, already
// non-blocking and kept from programs the process starts (CloseOnExec.h), or
// kNoSocket when the system has none to give (errno / WSAGetLastError say why).
TNativeSocket OpenOutboundSocket() noexcept;

// Starting a non-blocking connect, and reading how it ended once the socket
// has become writable. Windows tells a failed connect only as an exceptional
// condition, not as writability, so there the relay leaves the connect to Asio.
#ifndef _WIN32
enum class TConnectStart { Connected, InProgress, Failed };

TConnectStart StartConnect(TNativeSocket socket, std::uint32_t address,
                           std::uint16_t port) noexcept;

// True when the connect started by StartConnect has succeeded.
bool ConnectSucceeded(TNativeSocket socket) noexcept;
#endif

}  // namespace dbtap
