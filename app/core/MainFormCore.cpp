#include "app/core/MainFormCore.h"

#include <utility>

#include "app/core/LogHandOff.h"
#include "relay/TraceConnection.h"

namespace dbtap {
namespace {

// The trace connection the window puts under every relayed connection. It
// shares ownership of the log's hand-off, so a connection thread that is
// still finishing after the window is gone writes into a closed hand-off,
// which drops its lines, and never into freed memory.
class TLogTraceConnection final : public TTraceConnection {
 public:
  explicit TLogTraceConnection(std::shared_ptr<TLogHandOff> hand_off)
      : TTraceConnection(*hand_off), hand_off_(std::move(hand_off)) {}

 private:
  std::shared_ptr<TLogHandOff> hand_off_;
};

}  // namespace

TMainFormCore::TMainFormCore(const TRelaySettings& mapped_port, TLogView& log_view,
                             TLogPumpHost& log_host)
    : MappedPort(mapped_port), log_pump_(log_view, log_host) {}

TMainFormCore::~TMainFormCore() {
  SwitchOff();
}

void TMainFormCore::FormCreate() {
  MappedPort.SetActive(true);
}

void TMainFormCore::MappedPortConnect(TRelayConnection& connection) {
  connection.SetIOHandler(std::make_unique<TLogTraceConnection>(log_pump_.HandOff()));
}

void TMainFormCore::SwitchOff(const std::function<void()>& hide) {
  log_pump_.Close();
  if (hide) hide();
  MappedPort.SetActive(false);
}

}  // namespace dbtap
