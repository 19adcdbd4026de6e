#pragma once

#include <array>
#include <cmath>
#include <string_view>

namespace dbtap {

// The main window's design: every value the form and its log are built from,
// in one place (the relay component's design values are its settings'
// defaults, relay/settings/RelaySettings.h). Sizes are pixels of a 96 dpi
// desktop; the form scales them to the screen's real resolution
// (ScaledToDpi). The icon, a 32 x 32 image in 16 colours, is each window's
// own resource.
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

inline constexpr TMainFormDesign kMainFormDesign{};
inline constexpr TLogDesign kLogDesign{};

// Design pixels to pixels of a screen of `dpi` dots per inch.
inline int ScaledToDpi(int design_pixels, double dpi) {
  return static_cast<int>(std::lround(design_pixels * dpi / kMainFormDesign.DesignDpi));
}

}  // namespace dbtap
