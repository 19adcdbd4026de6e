#include "RelayServer.h"

#include "RelayEngine.h"

namespace dbtap {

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

std::uint16_t TRelayServer::ListeningPort() const {
  return engine_ ? engine_->Port() : 0;
}

const TRelaySettings& TRelayServer::Settings() const {
  return settings_;
}

}  // namespace dbtap
