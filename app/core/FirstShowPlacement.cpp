/*
 * Works out the window's first outer rectangle by scaling the design size to the resolution and
 * centring it, and checks reported frame extents against an outer size, all as arithmetic without
 * any state.
 */
#include "app/core/FirstShowPlacement.h"

#include <algorithm>

#include "app/core/Unit1Design.h"

namespace dbtap {

TWindowPosition FirstShowPosition(int desktop_width, int desktop_height, int window_width,
                                  int window_height) {
  // A desktop 1001 wide and a window 389 wide give 306; a window wider than the desktop gives a
  // negative offset, which becomes 0.
  return {std::max(0, (desktop_width - window_width) / 2),
          std::max(0, (desktop_height - window_height) / 2)};
}

TWindowRect FirstShowRect(int desktop_width, int desktop_height, double dpi) {
  const int width = ScaledToDpi(kMainFormDesign.Width, dpi);
  const int height = ScaledToDpi(kMainFormDesign.Height, dpi);
  const TWindowPosition position = FirstShowPosition(desktop_width, desktop_height, width, height);
  return {position.Left, position.Top, width, height};
}

bool FrameFits(const TFrameExtents& frame, int outer_width, int outer_height) {
  const bool none_negative =
      frame.Left >= 0 && frame.Top >= 0 && frame.Right >= 0 && frame.Bottom >= 0;
  return none_negative && frame.Left + frame.Right < outer_width &&
         frame.Top + frame.Bottom < outer_height;
}

}  // namespace dbtap
