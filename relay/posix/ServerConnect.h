#pragma once

#include <asio/error.hpp>
#include <asio/socket_base.hpp>

#include <cstdint>
#include <utility>

#include "NativeSocket.h"
#include "RelaySocket.h"

namespace dbtap {

// A connection's server side on POSIX systems: the socket comes from the
// system non-blocking and close-on-exec (one call on Linux), and the connect
// runs on the socket itself.

// Opens the socket into `socket`; false when the system has none to give.
bool OpenServerSocket(TRelaySocket& socket) noexcept;

// Starts the connect: no error when it is done already, in_progress when it
// goes on by itself.
asio::error_code StartConnect(TNativeSocket socket, std::uint32_t address,
                              std::uint16_t port) noexcept;

// How a connect that was in progress ended, once the socket turned writable.
asio::error_code ConnectResult(TNativeSocket socket) noexcept;

// Connects to `address`:`port` and then calls `handler(error)`, at once when
// the connect ends at once.
template <typename THandler>
void ConnectServerSocket(TRelaySocket& socket, std::uint32_t address, std::uint16_t port,
                         THandler&& handler) {
  const asio::error_code started = StartConnect(socket.native_handle(), address, port);
  if (started != asio::error::in_progress) return handler(started);
  socket.async_wait(asio::socket_base::wait_write,
                    [&socket, handler = std::forward<THandler>(handler)](
                        const asio::error_code& waited) mutable {
                      handler(waited ? waited : ConnectResult(socket.native_handle()));
                    });
}

}  // namespace dbtap
