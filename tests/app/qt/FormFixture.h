#pragma once

#include <cstdint>
#include <memory>

#include <QCoreApplication>
#include <QPlainTextEdit>

#include "app/qt/Unit1.h"

namespace dbtap::test {

// The form's relay as tests run it: listening on a port the system picks and
// forwarding to `server_port` on loopback (never the design ports).
inline TRelaySettings TestRelaySettings(std::uint16_t server_port = 9) {
  TRelaySettings settings = TRelaySettings{};
  settings.DefaultPort = 0;
  settings.MappedPort = server_port;
  return settings;
}

inline std::unique_ptr<TMainForm> MakeTestForm(std::uint16_t server_port = 9) {
  return std::make_unique<TMainForm>(TestRelaySettings(server_port));
}

inline QString LogText(const TMainForm& form) {
  return form.Log->toPlainText();
}

}  // namespace dbtap::test
