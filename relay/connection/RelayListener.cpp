#include "relay/connection/RelayListener.h"

#include <asio/post.hpp>

#include <cerrno>
#include <chrono>
#include <utility>

#include "relay/connection/RelayLink.h"
#include "relay/platform/RelayPlatform.h"

namespace dbtap {

namespace {

// Accept failures that last until descriptors or memory are freed are retried
// after this pause: accepting again at once would only spin.
constexpr std::chrono::milliseconds kResourceRetry{100};

void Check(const asio::error_code& error, unsigned short port) {
  if (error) throw TRelayBindError(BindErrorText(BindFailure(error.value(), port)));
}

}  // namespace

std::string BindErrorText(int error) {
  if (IsAddressInUse(error)) return "Could not bind socket. Address and port are already in use.";
  return "Socket Error # " + std::to_string(error) + "\r\n" + ErrorDescription(error);
}

void ClaimListenAddress(asio::ip::tcp::acceptor& acceptor, asio::error_code& error) {
#ifdef _WIN32
  (void)acceptor;
  error.clear();
#else
  acceptor.set_option(asio::socket_base::reuse_address(true), error);
#endif
}

TRelayListener::TRelayListener(std::shared_ptr<TRelayContext> context,
                               std::vector<std::shared_ptr<TRelayWorker>> workers)
    : context_(std::move(context)), workers_(std::move(workers)) {}

TRelayListener::~TRelayListener() {
  Stop();
}

// On POSIX systems the listening socket is non-blocking: the listener accepts
// until no client is left waiting, and an accept never waits.
void TRelayListener::Listen() {
  const std::uint16_t port = context_->Settings.DefaultPort;
  asio::error_code error;
  acceptor_.open(asio::ip::tcp::v4(), error);
  Check(error, port);
  SetCloseOnExec(acceptor_.native_handle());
  ClaimListenAddress(acceptor_, error);
  Check(error, port);
  acceptor_.bind({asio::ip::address_v4::any(), port}, error);
  Check(error, port);
  acceptor_.listen(context_->Settings.ListenBacklog, error);
  Check(error, port);
#ifndef _WIN32
  acceptor_.native_non_blocking(true, error);
  Check(error, port);
#endif
  port_ = acceptor_.local_endpoint(error).port();
  Check(error, port);
}

void TRelayListener::Run() {
  AcceptNext();
  thread_ = std::thread([this] {
    for (;;) {
      try {
        io_.run();
        return;
      } catch (...) {
        // Only an allocation can fail here; keep accepting.
      }
    }
  });
}

// The posted close ends the accept loop. When the loop has already run out of
// work (an accept completed after the stop flag was set, and no new accept
// was started), the close never runs there: once the thread is gone the
// socket is closed here, so the port is released in every case.
void TRelayListener::Stop() {
  if (thread_.joinable()) {
    asio::post(io_, [this] { Close(); });
    thread_.join();
  }
  Close();
}

void TRelayListener::Close() {
  asio::error_code ignored;
  acceptor_.close(ignored);
  retry_.cancel();
}

void TRelayListener::RetryLater() {
  retry_.expires_after(kResourceRetry);
  retry_.async_wait([this](const asio::error_code& waited) {
    if (!waited && acceptor_.is_open()) AcceptNext();
  });
}

TRelayWorker& TRelayListener::NextWorker() {
  TRelayWorker& worker = *workers_[next_worker_];
  next_worker_ = (next_worker_ + 1) % workers_.size();
  return worker;
}

bool TRelayListener::Stopping() const {
  return context_->Stopping.load(std::memory_order_acquire);
}

#ifndef _WIN32
// ---- POSIX systems: plain sockets, each wrapped by its own worker ----------------
//
// The listener accepts plain sockets itself (non-blocking and close-on-exec
// from the accept) and posts each to its worker, which alone wraps it for its
// event loop: no socket is ever touched by two threads' event loops.

namespace {

// Clients accepted in one turn; a flood of them then waits behind the
// listener's other work (its stop, its retry timer) for one turn.
constexpr int kAcceptsPerTurn = 64;

// On the worker's thread. A client that cannot be wrapped is closed.
void StartLink(TRelayWorker& worker, TOwnedSocket client) {
  try {
    TRelaySocket socket(worker.Loop());
    if (!socket.Adopt(client.Get())) return;
    client.Release();  // the wrapped socket closes it from now on
    std::make_shared<TRelayLink>(worker, std::move(socket))->Start();
  } catch (...) {
    // Out of memory for this client: it is dropped, the worker goes on.
  }
}

// Out of memory for the handover: the client is closed (by its owner) and
// the listener goes on. A handover that never runs (its worker's event loop
// destroyed at switch-off) closes its client too.
void HandOver(TRelayWorker& worker, TOwnedSocket client) {
  try {
    auto owned = std::make_shared<TOwnedSocket>(std::move(client));
    worker.Post([&worker, owned] { StartLink(worker, std::move(*owned)); });
  } catch (...) {
  }
}

}  // namespace

// Accepts the clients waiting now, at most one turn's worth, then waits for
// the socket to turn readable. Once the relay is stopping, a client still
// accepted is closed and the listener waits for no more.
void TRelayListener::AcceptNext() {
  for (int accepted = 0; accepted < kAcceptsPerTurn; ++accepted) {
    const TAcceptResult result = AcceptClient(acceptor_.native_handle());
    switch (result.Status) {
      case TAcceptStatus::kWouldBlock:
        acceptor_.async_wait(asio::socket_base::wait_read, [this](const asio::error_code& error) {
          if (!error && acceptor_.is_open()) AcceptNext();
        });
        return;
      case TAcceptStatus::kOutOfResources:
        return RetryLater();
      case TAcceptStatus::kFailed:
        continue;  // that client is gone; the next one may be fine
      case TAcceptStatus::kAccepted:
        break;
    }
    TOwnedSocket client(result.Socket);
    if (Stopping()) return;
    HandOver(NextWorker(), std::move(client));
  }
  asio::post(io_, [this] {
    if (acceptor_.is_open()) AcceptNext();
  });
}

#else
// ---- Windows: Asio's accept, straight onto the worker's event loop ------------------
//
// The listener's own accept of plain sockets lost clients under Wine (its
// wait on the system's accept event missed some), so Asio accepts each client
// onto the event loop of the worker it goes to, and that loop runs its
// connection.

namespace {

// Accept failures that last until descriptors or memory are freed.
bool OutOfResources(const asio::error_code& error) {
#ifdef ENFILE
  if (error.value() == ENFILE && error.category() == asio::system_category()) return true;
#endif
  return error == asio::error::no_descriptors || error == asio::error::no_buffer_space ||
         error == asio::error::no_memory;
}

// A client that cannot be made ready is closed with its socket.
void StartLink(TRelayWorker& worker, TRelaySocket::TBase client) {
  SetCloseOnExec(client.native_handle());
  asio::error_code error;
  client.native_non_blocking(true, error);
  if (error) return;
  try {
    auto link = std::make_shared<TRelayLink>(worker, TRelaySocket(std::move(client)));
    worker.Post([link] { link->Start(); });
  } catch (...) {
    // Out of memory for this client: it is dropped, the listener goes on.
  }
}

}  // namespace

// Once the relay is stopping, a client still accepted is closed and the
// listener accepts no more.
void TRelayListener::AcceptNext() {
  TRelayWorker& worker = NextWorker();
  acceptor_.async_accept(worker.Loop().Io(), [this, &worker](const asio::error_code& error,
                                                             TRelaySocket::TBase client) {
    if (error == asio::error::operation_aborted || !acceptor_.is_open()) return;
    if (Stopping()) return;
    if (OutOfResources(error)) return RetryLater();
    if (!error) StartLink(worker, std::move(client));
    AcceptNext();
  });
}

#endif

}  // namespace dbtap
