#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "relay/settings/RelaySettings.h"

namespace dbtap {

// The main window's design: every value the form and its components are built
// from, in one place. Sizes are pixels of a 96 dpi desktop; the form scales
// them to the screen's real resolution (ScaledToDpi). The icon, a 32 x 32
// image in 16 colours, is each window's own resource.
struct TMainFormDesign {
  std::string_view Caption = "MainForm";
  int Width = 389;  // outer size, frame included
  int Height = 268;
  int DesignDpi = 96;
  // "MS Sans Serif", 8 points; where it is missing, the first installed
  // sans-serif face of the list stands in for it.
  std::array<std::string_view, 5> FontFamilies{"MS Sans Serif", "Microsoft Sans Serif",
                                               "DejaVu Sans", "Liberation Sans", "Noto Sans"};
  int FontPoints = 8;
};

// The trace log box: an ordinary editable text box filling the client area,
// with no length limit (the box's own default: setting a line limit would
// also switch its undo off).
struct TLogDesign {
  bool ReadOnly = false;
  bool WrapLines = false;  // long lines run on to the right
  bool BothScrollBars = true;
  int TabStopCharacters = 8;  // a tab stop every 8 average character widths
  bool OnlyFocusableControl = true;
};

// The relay component placed on the form: dbtap's fixed addresses, which the
// relay's settings also start from (RelaySettings.h).
struct TMappedPortDesign {
  std::uint16_t DefaultPort = kDesignListeningPort;  // where clients connect
  std::string_view MappedHost = kDesignMappedHost;
  std::uint16_t MappedPort = kDesignMappedPort;  // where the database server listens
};

inline constexpr TMainFormDesign kMainFormDesign{};
inline constexpr TLogDesign kLogDesign{};
inline constexpr TMappedPortDesign kMappedPortDesign{};

// Design pixels to pixels of a screen of `dpi` dots per inch.
inline int ScaledToDpi(int design_pixels, double dpi) {
  return static_cast<int>(std::lround(design_pixels * dpi / kMainFormDesign.DesignDpi));
}

// The relay settings of the form's design; every other setting keeps the
// relay's own default.
inline TRelaySettings MappedPortSettings() {
  TRelaySettings settings;
  settings.DefaultPort = kMappedPortDesign.DefaultPort;
  settings.MappedHost = std::string(kMappedPortDesign.MappedHost);
  settings.MappedPort = kMappedPortDesign.MappedPort;
  return settings;
}

}  // namespace dbtap
