#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "relay/buffers/BufferPool.h"
#include "relay/connection/RelayContext.h"
#include "relay/connection/RelayLinks.h"
#include "relay/connection/RelaySocket.h"

namespace dbtap {

class TRelayLink;

// One relay thread and the connections it runs. Every connection belongs to
// exactly one worker and all its work runs on that worker's thread, so it
// needs no locks. The worker lends its connections its buffers
// (TBufferPool), one step at a time.
class TRelayWorker : public std::enable_shared_from_this<TRelayWorker> {
 public:
  explicit TRelayWorker(std::shared_ptr<TRelayContext> context);
  ~TRelayWorker();
  TRelayWorker(const TRelayWorker&) = delete;
  TRelayWorker& operator=(const TRelayWorker&) = delete;

  TRelayLoop& Loop() { return *loop_; }
  TRelayContext& Shared() { return *context_; }

  // From any thread: runs `work` on the worker's thread.
  void Post(std::function<void()> work) { loop_->Post(std::move(work)); }

  // From the owning thread.
  void Run();
  void Stop();
  // Joins the thread if it ends by `deadline`; otherwise lets it go: the
  // thread keeps this worker alive by itself, and nothing waits for it.
  void Finish(std::chrono::steady_clock::time_point deadline);

  // From the worker's own thread only.
  TBufferPool& Buffers() { return buffers_; }
  void Enlist(TRelayLink& link);
  void Delist(TRelayLink& link);
  void CloseAll();

 private:
  void RunLoop();

  std::shared_ptr<TRelayContext> context_;
  TBufferPool buffers_;
  TLinkList links_;

  std::mutex finish_mutex_;
  std::condition_variable finished_signal_;
  bool finished_ = false;
  std::thread thread_;

  std::optional<TRelayLoop> loop_;
};

}  // namespace dbtap
