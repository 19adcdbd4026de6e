#pragma once

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "relay/connection/RelayContext.h"
#include "relay/connection/RelayWorker.h"

namespace dbtap {

// The text shown when the listening socket cannot be bound, from the error
// number of the failed call:
//   "Could not bind socket. Address and port are already in use."
//   "Socket Error # N" CR LF "<the system's one-line description of N>"
std::string BindErrorText(int error);

// How the listening socket claims its port, set between open and bind, so a
// second live listener on the port always fails to bind.
//   POSIX:   address reuse, so a restarted relay binds while its old
//            connections linger in TIME_WAIT; a live listener still holds the
//            port against it (EADDRINUSE).
//   Windows: the system's default, no option at all. A second listener fails
//            with WSAEADDRINUSE, a restarted relay binds past its old
//            connections at once, and programs of other users cannot take the
//            port with SO_REUSEADDR. (Address reuse would let any program bind
//            over it; exclusive use would keep a restarted relay out while its
//            old connections linger.)
void ClaimListenAddress(asio::ip::tcp::acceptor& acceptor, asio::error_code& error);

// The listening socket and its thread: accepts clients and hands each one to
// the next worker in turn. It never runs code of the program's own, so
// stopping it is never held up. On POSIX systems it accepts plain sockets
// itself and posts each to its worker; on Windows Asio accepts each client
// onto its worker's event loop (RelayListener.cpp).
class TRelayListener {
 public:
  TRelayListener(std::shared_ptr<TRelayContext> context,
                 std::vector<std::shared_ptr<TRelayWorker>> workers);
  ~TRelayListener();
  TRelayListener(const TRelayListener&) = delete;
  TRelayListener& operator=(const TRelayListener&) = delete;

  // Binds all local IPv4 addresses at the listening port; throws TRelayBindError.
  void Listen();
  std::uint16_t Port() const { return port_; }

  void Run();
  // Closes the listening socket and joins the thread.
  void Stop();

 private:
  void Close();
  // Accepts the clients that come, from now on until the socket is closed,
  // the relay stops, or accepting fails for want of resources (then
  // RetryLater).
  void AcceptNext();
  void RetryLater();
  TRelayWorker& NextWorker();
  bool Stopping() const;

  std::shared_ptr<TRelayContext> context_;
  std::vector<std::shared_ptr<TRelayWorker>> workers_;
  std::size_t next_worker_ = 0;
  std::uint16_t port_ = 0;
  asio::io_context io_{kRelayLoopConcurrency};
  asio::ip::tcp::acceptor acceptor_{io_};
  asio::steady_timer retry_{io_};
  std::thread thread_;
};

}  // namespace dbtap
