#include <asio/post.hpp>

#include <memory>
#include <utility>

#include "AcceptClient.h"
#include "AcceptedSocket.h"
#include "RelayLink.h"
#include "RelayListener.h"

// The listener accepts plain sockets itself (non-blocking and close-on-exec
// from the accept) and posts each to its worker, which alone wraps it for its
// event loop: no socket is ever touched by two threads' event loops.

namespace dbtap {

namespace {

// Clients accepted in one turn; a flood of them then waits behind the
// listener's other work (its stop, its retry timer) for one turn.
constexpr int kAcceptsPerTurn = 64;

// On the worker's thread. A client that cannot be wrapped is closed.
void StartLink(TRelayWorker& worker, TAcceptedSocket client) {
  try {
    TRelaySocket socket(worker.Context());
    if (!socket.Adopt(client.Get())) return;
    client.Release();  // the wrapped socket closes it from now on
    std::make_shared<TRelayLink>(worker, std::move(socket))->Start();
  } catch (...) {
    // Out of memory for this client: it is dropped, the worker goes on.
  }
}

// Out of memory for the handover: the client is closed (by its owner) and
// the listener goes on.
void HandOver(TRelayWorker& worker, TAcceptedSocket client) {
  try {
    asio::post(worker.Context(), [&worker, client = std::move(client)]() mutable {
      StartLink(worker, std::move(client));
    });
  } catch (...) {
  }
}

}  // namespace

// The listening socket is non-blocking: the listener accepts until no client
// is left waiting, and an accept never waits.
void TRelayListener::PrepareAccept(asio::error_code& error) {
  acceptor_.native_non_blocking(true, error);
}

// Accepts the clients waiting now, at most one turn's worth, then waits for
// the socket to turn readable. Once the relay is stopping, a client still
// accepted is closed and the listener waits for no more.
void TRelayListener::AcceptNext() {
  for (int accepted = 0; accepted < kAcceptsPerTurn; ++accepted) {
    const TAcceptResult result = AcceptClient(acceptor_.native_handle());
    switch (result.Status) {
      case TAcceptStatus::WouldBlock:
        acceptor_.async_wait(asio::socket_base::wait_read, [this](const asio::error_code& error) {
          if (!error && acceptor_.is_open()) AcceptNext();
        });
        return;
      case TAcceptStatus::OutOfResources:
        return RetryLater();
      case TAcceptStatus::Failed:
        continue;  // that client is gone; the next one may be fine
      case TAcceptStatus::Accepted:
        break;
    }
    TAcceptedSocket client(result.Socket);
    if (Stopping()) return;
    HandOver(NextWorker(), std::move(client));
  }
  asio::post(io_, [this] {
    if (acceptor_.is_open()) AcceptNext();
  });
}

}  // namespace dbtap
