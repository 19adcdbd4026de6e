#pragma once

#include <asio/error.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/address_v4.hpp>
#include <asio/ip/tcp.hpp>

#include <cerrno>
#include <cstdint>
#include <utility>

#include "relay/platform/RelayPlatform.h"

namespace dbtap {

// A relayed connection's socket: Asio's stream socket, which also takes over
// a socket the relay accepted or opened itself.
class TRelaySocket
    : public asio::basic_stream_socket<asio::ip::tcp, asio::io_context::executor_type> {
 public:
  using TBase = asio::basic_stream_socket<asio::ip::tcp, asio::io_context::executor_type>;
  using TBase::TBase;
  explicit TRelaySocket(TBase&& socket) : TBase(std::move(socket)) {}

  // Takes over a socket the relay accepted or opened itself: already
  // non-blocking, close-on-exec, and held by this process alone. False (the
  // socket not taken) when the event loop could not register it.
  bool Adopt(TNativeSocket socket) noexcept;

  // Opens the socket of a connection's server side, non-blocking and
  // close-on-exec; false when the system has none to give.
  bool OpenServerSide() noexcept;

  // Connects to `address`:`port` and then calls `handler(error)`, on POSIX
  // systems at once when the connect ends at once. On POSIX systems the
  // connect runs on the socket itself; on Windows Asio connects, since
  // Windows tells a failed connect only as an exceptional condition, which a
  // wait for writability never sees, and Asio's connect watches for both.
  template <typename THandler>
  void Connect(std::uint32_t address, std::uint16_t port, THandler&& handler);
};

template <typename THandler>
void TRelaySocket::Connect(std::uint32_t address, std::uint16_t port, THandler&& handler) {
#ifdef _WIN32
  async_connect({asio::ip::address_v4(address), port}, std::forward<THandler>(handler));
#else
  const auto error = [](int number) { return asio::error_code(number, asio::system_category()); };
  const int started = StartConnect(native_handle(), address, port);
  if (started != EINPROGRESS) return handler(error(started));
  async_wait(wait_write, [this, error, handler = std::forward<THandler>(handler)](
                             const asio::error_code& waited) mutable {
    handler(waited ? waited : error(ConnectResult(native_handle())));
  });
#endif
}

}  // namespace dbtap
