#include "relay/RelayServer.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "relay/connection/RelayContext.h"
#include "relay/connection/RelayListener.h"
#include "relay/connection/RelayWorker.h"

namespace dbtap {

namespace {

unsigned WorkerCount(const TRelaySettings& settings) {
  if (settings.WorkerThreads > 0) return settings.WorkerThreads;
  return std::max(1u, std::thread::hardware_concurrency());
}

// Threads still busy when the shutdown wait has run out get this much longer
// to leave their event loop before they are let go.
constexpr std::chrono::milliseconds kLeaveGrace{50};

}  // namespace

// A switched-on relay: the listener and a fixed pool of workers. Built by
// binding (which may throw TRelayBindError); destroying it switches the relay
// off within the shutdown wait.
class TRelayEngine {
 public:
  TRelayEngine(const TRelaySettings& settings, std::function<void(TRelayConnection&)> on_connect);
  ~TRelayEngine();
  TRelayEngine(const TRelayEngine&) = delete;
  TRelayEngine& operator=(const TRelayEngine&) = delete;

  std::uint16_t Port() const { return listener_->Port(); }
  std::size_t Connections() const { return context_->Links.Count(); }

 private:
  void Stop();

  std::shared_ptr<TRelayContext> context_;
  std::vector<std::shared_ptr<TRelayWorker>> workers_;
  std::unique_ptr<TRelayListener> listener_;
};

TRelayEngine::TRelayEngine(const TRelaySettings& settings,
                           std::function<void(TRelayConnection&)> on_connect)
    : context_(std::make_shared<TRelayContext>()) {
  context_->Settings = settings;
  context_->OnConnect = std::move(on_connect);
  context_->TargetAddress = MappedAddress(settings.MappedHost);
  const unsigned count = WorkerCount(settings);
  for (unsigned i = 0; i < count; ++i) workers_.push_back(std::make_shared<TRelayWorker>(context_));
  listener_ = std::make_unique<TRelayListener>(context_, workers_);
  listener_->Listen();
  try {
    for (auto& worker : workers_) worker->Run();
    listener_->Run();
  } catch (...) {
    Stop();  // a thread could not be started: end those that were
    throw;
  }
}

TRelayEngine::~TRelayEngine() {
  Stop();
}

// Switching the relay off, the whole sequence in the order it runs:
//   1. The stop flag: from now on no connection starts a call of OnConnect or
//      of its handler, and the listener drops what it still accepts.
//   2. The listener closes its socket and its thread ends: the port is free.
//   3. Every worker closes its connections on its own thread; each closes
//      both its sockets.
//   4. Wait, looking again every ShutdownPoll, until no connection is left or
//      ShutdownWait has passed.
//   5. Every worker's event loop is stopped, and its thread is joined if it
//      leaves by the deadline (ShutdownWait from the start, at least
//      kLeaveGrace from now); a thread still busy in a handler is let go.
//   6. The engine's members go: a worker that was let go keeps itself and the
//      shared context alive until its thread ends; every other worker drops
//      its pending steps, and with them the last of its connections.
void TRelayEngine::Stop() {
  const auto started = std::chrono::steady_clock::now();
  const TRelaySettings& settings = context_->Settings;
  context_->Stopping.store(true, std::memory_order_release);
  listener_->Stop();
  for (auto& worker : workers_) {
    worker->Post([raw = worker.get()] { raw->CloseAll(); });
  }
  context_->Links.WaitForNone(settings.ShutdownWait, settings.ShutdownPoll);
  for (auto& worker : workers_) worker->Stop();
  const auto deadline =
      std::max(started + settings.ShutdownWait, std::chrono::steady_clock::now() + kLeaveGrace);
  for (auto& worker : workers_) worker->Finish(deadline);
}

TRelayServer::TRelayServer(TRelaySettings settings) : settings_(std::move(settings)) {}

TRelayServer::~TRelayServer() {
  SetActive(false);
}

void TRelayServer::SetActive(bool active) {
  if (active && !engine_) {
    engine_ = std::make_unique<TRelayEngine>(settings_, OnConnect);
  } else if (!active) {
    engine_.reset();
  }
}

bool TRelayServer::Active() const {
  return engine_ != nullptr;
}

std::uint16_t TRelayServer::DefaultPort() const {
  return engine_ ? engine_->Port() : 0;
}

std::size_t TRelayServer::ConnectionCount() const {
  return engine_ ? engine_->Connections() : 0;
}

const TRelaySettings& TRelayServer::Settings() const {
  return settings_;
}

}  // namespace dbtap
