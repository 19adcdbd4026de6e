/*
 * Runs one event loop on a thread that holds a shared reference to its worker, so the worker
 * outlives the run. The thread raises a flag when the loop ends, because Finish needs a time limit
 * and a join has none.
 */
#include "relay/connection/RelayWorker.h"

#include "relay/connection/RelayLink.h"
#include "relay/platform/RelayPlatform.h"

namespace dbtap {

TRelayWorker::TRelayWorker(std::shared_ptr<TRelayContext> context)
    : context_(std::move(context)), buffers_(context_->Settings.ReceiveBlockSize) {
  loop_.emplace();
}

TRelayWorker::~TRelayWorker() {
  loop_.reset();  // its pending steps hold the connections; they go first
  // The thread itself may drop the last reference, and it cannot join itself; destroying a
  // joinable std::thread would terminate the program.
  if (thread_.joinable()) thread_.detach();
}

void TRelayWorker::Run() {
  thread_ = std::thread([self = shared_from_this()] { self->RunLoop(); });
}

void TRelayWorker::RunLoop() {
  BlockBrokenPipeSignal();
  for (;;) {
    try {
      loop_->Run();
      break;
    } catch (...) {
      // Every step of a connection catches its own failures; go on regardless.
    }
  }
  std::lock_guard lock(finish_mutex_);
  finished_ = true;
  finished_signal_.notify_all();
}

void TRelayWorker::Stop() {
  loop_->Stop();
}

void TRelayWorker::Finish(std::chrono::steady_clock::time_point deadline) {
  if (!thread_.joinable()) return;
  bool finished;
  {
    std::unique_lock lock(finish_mutex_);
    finished = finished_signal_.wait_until(lock, deadline, [this] { return finished_; });
  }
  if (finished) {
    thread_.join();
  } else {
    thread_.detach();
  }
}

void TRelayWorker::Enlist(TRelayLink& link) {
  links_.Add(link);
}

void TRelayWorker::Delist(TRelayLink& link) {
  links_.Remove(link);
}

// Fetches the last link afresh each turn, so no list position is kept across a Close.
void TRelayWorker::CloseAll() {
  while (TRelayLink* link = links_.Last()) link->Close();
}

}  // namespace dbtap
