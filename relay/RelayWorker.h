#pragma once

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "LentBlock.h"
#include "LentPipe.h"
#include "RelayPlatform.h"
#include "RelayContext.h"

namespace dbtap {

class TRelayLink;

// One relay thread and the connections it runs. Every connection belongs to
// exactly one worker and all its work runs on that worker's thread, so it
// needs no locks. The worker lends its connections one receive buffer and one
// pipe, each for one step only (TLentBlock, TLentPipe); a connection takes
// them for itself (THeldBlock, THeldPipe) only while it holds bytes the other
// side could not take yet, so an idle connection holds no buffer at all.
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
  // Joins the thread if it ends by `deadline`, otherwise lets it go: it keeps
  // this worker alive by itself and ends the process never waits for it.
  void Finish(std::chrono::steady_clock::time_point deadline);

  // From the worker's own thread only.
  TLentBlock LendBlock();
  void ReturnBuffer(TBlockBuffer buffer);
  TLentPipe LendPipe();
  void ReturnPipe(TPipe pipe);
  void Enlist(TRelayLink& link);
  void Delist(TRelayLink& link);
  void CloseAll();

 private:
  void Loop();

  std::shared_ptr<TRelayContext> context_;
  TBlockBuffer buffer_;
  std::vector<TBlockBuffer> spare_buffers_;
  TPipe pipe_;
  std::vector<TPipe> spare_pipes_;
  TRelayLink* first_link_ = nullptr;

  std::mutex finish_mutex_;
  std::condition_variable finished_signal_;
  bool finished_ = false;
  std::thread thread_;

  std::optional<asio::io_context> io_;
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work_;
};

}  // namespace dbtap
