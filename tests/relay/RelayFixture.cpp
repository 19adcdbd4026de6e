/*
 * Runs a relay for one test and keeps a send log for each connection given the recording handler.
 * OnConnect counts the connection, then calls install_ or adds a log that the handler shares. Both
 * hooks are read without a lock, so set them before clients connect.
 */
#include "tests/relay/RelayFixture.h"

#include "tests/support/LoopbackSockets.h"
#include "tests/support/TestData.h"

namespace dbtap::test {

TRelayFixture::~TRelayFixture() {
  // mutex_ and send_logs_ are destroyed before relay_, so OnConnect must have stopped by then.
  if (relay_) relay_->SetActive(false);
}

TRelaySettings TRelayFixture::SettingsFor(std::uint16_t mapped_port) {
  TRelaySettings settings;
  settings.DefaultPort = 0;
  settings.MappedPort = mapped_port;
  settings.WorkerThreads = 2;
  return settings;
}

void TRelayFixture::StartRelay(std::uint16_t mapped_port) {
  StartRelay(SettingsFor(mapped_port));
}

void TRelayFixture::StartRelay(const TRelaySettings& settings) {
  relay_ = std::make_unique<TRelayServer>(settings);
  relay_->OnConnect = [this](TRelayConnection& connection) {
    // Counted before install_ runs, so a lone first client is number 1 there.
    ++connects_;
    if (install_) {
      install_(connection);
    } else {
      InstallRecorder(connection);
    }
  };
  relay_->SetActive(true);
}

void TRelayFixture::InstallRecorder(TRelayConnection& connection) {
  auto sends = std::make_shared<TSendLog>();
  // Outside the mutex, so a hook that waits does not block SendLogs.
  if (prepare_send_log_) prepare_send_log_(*sends);
  {
    std::lock_guard lock(mutex_);
    send_logs_.push_back(sends);
  }
  connection.SetIOHandler(std::make_unique<TRecordingConnection>(lines_, sends));
}

std::vector<std::shared_ptr<TSendLog>> TRelayFixture::SendLogs() const {
  std::lock_guard lock(mutex_);
  return send_logs_;
}

std::shared_ptr<TSendLog> TRelayFixture::WaitForSendLog(std::size_t index) const {
  std::shared_ptr<TSendLog> found;
  WaitUntil(
      [&] {
        std::lock_guard lock(mutex_);
        if (send_logs_.size() > index) found = send_logs_[index];
        return found != nullptr;
      },
      kSocketTimeout);
  // Null if no such log appeared in time.
  return found;
}

}  // namespace dbtap::test
