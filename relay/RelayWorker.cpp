/*
 * Runs one event loop on one thread and keeps what its connections share: the list of open links,
 * and a current buffer and pipe with a few spares. Run starts the loop, Stop ends it, and Finish
 * then joins the thread or lets it go. Lists and spares take no lock, so they are for the loop's
 * thread alone.
 */
#include "RelayWorker.h"

#include "RelayLink.h"
#include "RelayPlatform.h"

namespace dbtap {

namespace {

constexpr std::size_t kSpareBuffers = 4;
constexpr std::size_t kSparePipes = 2;
constexpr std::size_t kPipeCapacity = 256 * 1024;

}  // namespace

TRelayWorker::TRelayWorker(std::shared_ptr<TRelayContext> context) : context_(std::move(context)) {
  io_.emplace(kRelayLoopConcurrency);
  work_.emplace(io_->get_executor());
}

TRelayWorker::~TRelayWorker() {
  work_.reset();
  io_.reset();  // its pending steps hold the connections; they go first
  // Destroying a joinable std::thread would end the program.
  if (thread_.joinable()) thread_.detach();
}

void TRelayWorker::Run() {
  // The thread's own reference keeps the worker alive after Finish detaches it.
  thread_ = std::thread([self = shared_from_this()] { self->Loop(); });
}

void TRelayWorker::Loop() {
  BlockBrokenPipeSignal();
  for (;;) {
    try {
      io_->run();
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
  io_->stop();
}

void TRelayWorker::Finish(std::chrono::steady_clock::time_point deadline) {
  if (!thread_.joinable()) return;
  bool finished;
  {
    std::unique_lock lock(finish_mutex_);
    // The predicate also catches a loop that finished before this wait began; false means the
    // deadline passed first.
    finished = finished_signal_.wait_until(lock, deadline, [this] { return finished_; });
  }
  if (finished) {
    thread_.join();
  } else {
    thread_.detach();
  }
}

TLentBlock TRelayWorker::LendBlock() {
  if (!buffer_) {
    if (!spare_buffers_.empty()) {
      buffer_ = std::move(spare_buffers_.back());
      spare_buffers_.pop_back();
    } else {
      buffer_ = std::make_unique_for_overwrite<std::uint8_t[]>(context_->Settings.ReceiveBlockSize);
    }
  }
  return TLentBlock(buffer_, context_->Settings.ReceiveBlockSize);
}

void TRelayWorker::ReturnBuffer(TBlockBuffer buffer) {
  if (!buffer_) {
    // Refills the current slot first; with that and four spares held, a sixth buffer is dropped.
    buffer_ = std::move(buffer);
  } else if (spare_buffers_.size() < kSpareBuffers) {
    spare_buffers_.push_back(std::move(buffer));
  }
}

TLentPipe TRelayWorker::LendPipe() {
  if (!pipe_) {
    if (!spare_pipes_.empty()) {
      pipe_ = std::move(spare_pipes_.back());
      spare_pipes_.pop_back();
    } else {
      pipe_ = TPipe::Create(kPipeCapacity);
    }
  }
  return TLentPipe(pipe_);
}

void TRelayWorker::ReturnPipe(TPipe pipe) {
  if (!pipe_) {
    pipe_ = std::move(pipe);
  } else if (spare_pipes_.size() < kSparePipes) {
    spare_pipes_.push_back(std::move(pipe));
  }
}

void TRelayWorker::Enlist(TRelayLink& link) {
  link.next_ = first_link_;
  link.previous_ = nullptr;
  if (first_link_) first_link_->previous_ = &link;
  first_link_ = &link;
  link.listed_ = true;
}

void TRelayWorker::Delist(TRelayLink& link) {
  // A link delists in Close and again in its destructor; the second call must change nothing.
  if (!link.listed_) return;
  if (link.previous_)
    link.previous_->next_ = link.next_;
  else
    first_link_ = link.next_;
  if (link.next_) link.next_->previous_ = link.previous_;
  link.previous_ = link.next_ = nullptr;
  link.listed_ = false;
}

// Close delists the link, so the head moves on until the list is empty.
void TRelayWorker::CloseAll() {
  while (first_link_) first_link_->Close();
}

}  // namespace dbtap
