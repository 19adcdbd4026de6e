#include <asio/post.hpp>

#include <cerrno>
#include <memory>
#include <utility>

#include "CloseOnExec.h"
#include "RelayLink.h"
#include "RelayListener.h"

// The listener accepts with Asio, each client straight onto the event loop of
// the worker it goes to; that loop runs its connection.

namespace dbtap {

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
    asio::post(worker.Context(), [link] { link->Start(); });
  } catch (...) {
    // Out of memory for this client: it is dropped, the listener goes on.
  }
}

}  // namespace

void TRelayListener::PrepareAccept(asio::error_code& error) {
  error.clear();
}

// Once the relay is stopping, a client still accepted is closed and the
// listener accepts no more.
void TRelayListener::AcceptNext() {
  TRelayWorker& worker = NextWorker();
  acceptor_.async_accept(worker.Context(), [this, &worker](const asio::error_code& error,
                                                           TRelaySocket::TBase client) {
    if (error == asio::error::operation_aborted || !acceptor_.is_open()) return;
    if (Stopping()) return;
    if (OutOfResources(error)) return RetryLater();
    if (!error) StartLink(worker, std::move(client));
    AcceptNext();
  });
}

}  // namespace dbtap
