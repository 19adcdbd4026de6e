#pragma once

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "relay/buffers/BufferPool.h"
#include "relay/connection/RelayContext.h"
#include "relay/connection/RelayLinks.h"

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

  asio::io_context& Context() { return *io_; }
  TRelayContext& Shared() { return *context_; }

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
  void Loop();

  std::shared_ptr<TRelayContext> context_;
  TBufferPool buffers_;
  TLinkList links_;

  std::mutex finish_mutex_;
  std::condition_variable finished_signal_;
  bool finished_ = false;
  std::thread thread_;

  std::optional<asio::io_context> io_;
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work_;
};

}  // namespace dbtap
