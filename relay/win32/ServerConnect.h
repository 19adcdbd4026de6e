#pragma once

#include <asio/ip/address_v4.hpp>
#include <asio/ip/tcp.hpp>

#include <cstdint>
#include <utility>

#include "RelaySocket.h"

namespace dbtap {

// A connection's server side on Windows: Asio opens and connects the socket.
// Windows tells a failed connect only as an exceptional condition, which a
// wait for writability never sees; Asio's own connect watches for both.

// Opens the socket into `socket`, non-blocking and not inheritable; false
// when the system has none to give.
bool OpenServerSocket(TRelaySocket& socket) noexcept;

// Connects to `address`:`port` and then calls `handler(error)`.
template <typename THandler>
void ConnectServerSocket(TRelaySocket& socket, std::uint32_t address, std::uint16_t port,
                         THandler&& handler) {
  socket.async_connect({asio::ip::address_v4(address), port}, std::forward<THandler>(handler));
}

}  // namespace dbtap
