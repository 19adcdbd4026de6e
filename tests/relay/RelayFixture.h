#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "relay/RelayServer.h"
#include "tests/relay/RecordingConnection.h"
#include "tests/support/RecordingSink.h"

namespace dbtap::test {

// A relay on an ephemeral port in front of a test server. By default every
// connection gets a recording trace handler; `install_` replaces that choice.
class TRelayFixture : public ::testing::Test {
 protected:
  ~TRelayFixture() override;

  static TRelaySettings SettingsFor(std::uint16_t mapped_port);
  void StartRelay(std::uint16_t mapped_port);
  void StartRelay(const TRelaySettings& settings);
  std::uint16_t Port() const { return relay_->DefaultPort(); }

  // The send records of the connections, in the order OnConnect saw them.
  std::vector<std::shared_ptr<TSendLog>> SendLogs() const;
  std::shared_ptr<TSendLog> WaitForSendLog(std::size_t index) const;

  TRecordingSink lines_;
  std::function<void(TRelayConnection&)> install_;
  std::function<void(TSendLog&)> prepare_send_log_;  // runs in OnConnect for every new record
  std::atomic<std::size_t> connects_{0};
  std::unique_ptr<TRelayServer> relay_;

 private:
  void InstallRecorder(TRelayConnection& connection);

  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<TSendLog>> send_logs_;
};

}  // namespace dbtap::test
