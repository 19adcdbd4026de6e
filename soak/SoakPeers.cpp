/*
 * Supplies the connections of both sides. The server's accept loop hands each new socket to a
 * TSoakEnd; a client batch starts ends until its limits are reached, and the callbacks of those
 * ends give places back and start the next. The batch counters and the acceptor are used on the
 * io_context's thread, without locks. Calls that wait on a promise need that context running on a
 * thread other than the caller's.
 */
#include "soak/SoakPeers.h"

#include <asio/post.hpp>

#include <future>

namespace dbtap::soak {

using asio::ip::tcp;

std::uint16_t TSoakServer::Listen(std::uint16_t port) {
  std::promise<std::uint16_t> bound;
  asio::post(io_, [&] {
    try {
      acceptor_.emplace(io_);
      const tcp::endpoint endpoint(asio::ip::address_v4::loopback(), port);
      acceptor_->open(endpoint.protocol());
      // Lets the same port be bound again while earlier connections on it still exist.
      acceptor_->set_option(asio::socket_base::reuse_address(true));
      acceptor_->bind(endpoint);
      acceptor_->listen(4096);
      AcceptNext();
      bound.set_value(acceptor_->local_endpoint().port());
    } catch (...) {
      // Drops a half-opened acceptor; the caller gets the exception from the future.
      acceptor_.reset();
      bound.set_exception(std::current_exception());
    }
  });
  return bound.get_future().get();
}

void TSoakServer::StopListening() {
  std::promise<void> stopped;
  asio::post(io_, [&] {
    // Destroying the acceptor aborts the pending accept, which ends the accept loop; connections
    // already accepted go on.
    acceptor_.reset();
    stopped.set_value();
  });
  stopped.get_future().wait();
}

void TSoakServer::AcceptNext() {
  acceptor_->async_accept(
      [this, acceptor = &*acceptor_](const asio::error_code& error, tcp::socket socket) {
        if (error == asio::error::operation_aborted || !acceptor_ || acceptor != &*acceptor_)
          return;
        if (!error) TSoakEnd::Server(std::move(socket), results_)->Start();
        AcceptNext();
      });
}

// Connections are started at most `Concurrency` at a time, and at most
// kLaunching of them before they are up (the first reply byte came), so the
// soak measures relaying rather than connect bursts (see connect_burst.py).
constexpr std::size_t kLaunching = 8;

struct TSoakClients::TBatch {
  tcp::endpoint Relay;
  std::size_t Count;
  std::size_t Concurrency;
  std::function<TPlan(std::size_t)> Make;
  std::size_t Next = 0;
  std::size_t Running = 0;
  std::size_t Launching = 0;
};

void TSoakClients::Run(tcp::endpoint relay, std::size_t count, std::size_t concurrency,
                       std::function<TPlan(std::size_t)> make) {
  auto batch = std::make_shared<TBatch>(TBatch{relay, count, concurrency, std::move(make)});
  asio::post(io_, [this, batch] { StartNext(batch); });
}

// With Concurrency 64, eight start at first; each one that comes up lets another start, until 64
// run.
void TSoakClients::StartNext(const std::shared_ptr<TBatch>& batch) {
  while (batch->Next < batch->Count && batch->Running < batch->Concurrency &&
         batch->Launching < kLaunching) {
    const TPlan plan = batch->Make(batch->Next++);
    ++started_;
    ++batch->Running;
    ++batch->Launching;
    const bool hold = plan.Mode == TMode::Hold;
    // Client posts its connect, so neither callback can run inside this loop.
    auto end = TSoakEnd::Client(
        io_, batch->Relay, plan, results_,
        [this, batch, hold](TSoakEnd&) {
          ++established_;
          --batch->Launching;
          if (hold) --batch->Running;  // held connections do not count as running
          StartNext(batch);
        },
        [this, batch, hold](TSoakEnd& ended) {
          if (!ended.WasEstablished()) --batch->Launching;
          // A held connection that came up gave its place back then; counting it off twice would
          // wrap the unsigned counter.
          if (!hold || !ended.WasEstablished()) --batch->Running;
          StartNext(batch);
        });
    if (hold) held_.push_back(end);
  }
}

void TSoakClients::ReleaseHeld() {
  std::promise<void> released;
  asio::post(io_, [&] {
    // Release only posts the close, so the ends may still be open when this function returns.
    for (auto& end : held_) end->Release();
    held_.clear();
    released.set_value();
  });
  released.get_future().wait();
}

}  // namespace dbtap::soak
