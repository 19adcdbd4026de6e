#pragma once

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#ifdef _WIN32
#include <asio/windows/object_handle.hpp>
#endif

#include <utility>

namespace dbtap {

// How the listener learns, on its event loop, that a client may be waiting to
// be accepted. On POSIX systems the listening socket turns readable. On
// Windows Asio waits for a stream socket to be readable by a zero-byte
// receive, which a listening socket refuses, so the listener waits there for
// an event the system sets when a client arrives (WSAEventSelect).
class TClientArrival {
 public:
  explicit TClientArrival(asio::ip::tcp::acceptor& acceptor);
  TClientArrival(const TClientArrival&) = delete;
  TClientArrival& operator=(const TClientArrival&) = delete;

  // Once the socket listens.
  void Watch(asio::error_code& error);
  // Calls `handler(error)` once a client may be waiting; an error (also
  // operation_aborted after Close) means none will come this way.
  template <typename Handler>
  void AsyncWait(Handler&& handler) {
#ifdef _WIN32
    event_.async_wait(std::forward<Handler>(handler));
#else
    acceptor_.async_wait(asio::socket_base::wait_read, std::forward<Handler>(handler));
#endif
  }
  // Before each run of accepts: a client that arrives after it is told again.
  void Rearm() noexcept;
  void Close() noexcept;

 private:
  asio::ip::tcp::acceptor& acceptor_;
#ifdef _WIN32
  asio::windows::object_handle event_;
#endif
};

}  // namespace dbtap
