#include "RelayListener.h"

#include <asio/post.hpp>

#include <chrono>

#include "AcceptClient.h"
#include "BindErrorText.h"
#include "CloseOnExec.h"
#include "ListenAddressRule.h"
#include "RelayBindError.h"

namespace dbtap {

namespace {

// Accept failures that last until descriptors or memory are freed are retried
// after this pause: accepting again at once would only spin.
constexpr std::chrono::milliseconds kResourceRetry{100};

// Clients accepted in one turn; a flood of them then waits behind the
// listener's other work (its stop, its retry timer) for one turn.
constexpr int kAcceptsPerTurn = 64;

void Check(const asio::error_code& error, unsigned short port) {
  if (error) throw TRelayBindError(BindErrorText(BindFailure(error, port)));
}

}  // namespace

TRelayListener::TRelayListener(std::shared_ptr<TRelayContext> context,
                               std::vector<std::shared_ptr<TRelayWorker>> workers)
    : context_(std::move(context)), workers_(std::move(workers)) {}

TRelayListener::~TRelayListener() {
  Stop();
}

// The listening socket is non-blocking: the listener accepts until no client
// is left waiting, and an accept never waits.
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
  acceptor_.native_non_blocking(true, error);
  Check(error, port);
  arrival_.Watch(error);
  Check(error, port);
  port_ = acceptor_.local_endpoint(error).port();
  Check(error, port);
}

void TRelayListener::Run() {
  WaitForClients();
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
// work (a client was accepted after the stop flag was set, and the listener
// waits for no more), the close never runs there: once the thread is gone the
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
  arrival_.Close();
  retry_.cancel();
}

void TRelayListener::WaitForClients() {
  arrival_.AsyncWait([this](const asio::error_code& error) {
    if (error || !acceptor_.is_open()) return;  // closed
    AcceptWaiting();
  });
}

// Accepts the clients waiting now, at most one turn's worth. Once the relay
// is stopping, a client still accepted is closed and the listener waits for
// no more.
void TRelayListener::AcceptWaiting() {
  arrival_.Rearm();
  for (int accepted = 0; accepted < kAcceptsPerTurn; ++accepted) {
    const TAcceptResult result = AcceptClient(acceptor_.native_handle());
    switch (result.Status) {
      case TAcceptStatus::WouldBlock:
        return WaitForClients();
      case TAcceptStatus::OutOfResources:
        return RetryLater();
      case TAcceptStatus::Failed:
        continue;  // that client is gone; the next one may be fine
      case TAcceptStatus::Accepted:
        break;
    }
    TAcceptedSocket client(result.Socket);
    if (context_->Stopping.load(std::memory_order_acquire)) return;
    HandOver(std::move(client));
  }
  asio::post(io_, [this] {
    if (acceptor_.is_open()) AcceptWaiting();
  });
}

void TRelayListener::RetryLater() {
  retry_.expires_after(kResourceRetry);
  retry_.async_wait([this](const asio::error_code& waited) {
    if (!waited && acceptor_.is_open()) AcceptWaiting();
  });
}

// Out of memory for the handover: the client is closed (by its owner) and
// the listener goes on.
void TRelayListener::HandOver(TAcceptedSocket client) {
  TRelayWorker& worker = *workers_[next_worker_];
  next_worker_ = (next_worker_ + 1) % workers_.size();
  try {
    asio::post(worker.Context(), [&worker, client = std::move(client)]() mutable {
      worker.Adopt(std::move(client));
    });
  } catch (...) {
  }
}

}  // namespace dbtap
