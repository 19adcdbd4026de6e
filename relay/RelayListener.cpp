#include "RelayListener.h"

#include <asio/post.hpp>

#include <chrono>

#include "BindErrorText.h"
#include "CloseOnExec.h"
#include "ListenAddressRule.h"
#include "RelayBindError.h"

namespace dbtap {

namespace {

// Accept failures that last until descriptors or memory are freed are retried
// after this pause: accepting again at once would only spin.
constexpr std::chrono::milliseconds kResourceRetry{100};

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
  PrepareAccept(error);
  Check(error, port);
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

}  // namespace dbtap
