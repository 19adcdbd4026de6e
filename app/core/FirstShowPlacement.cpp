#include "app/core/FirstShowPlacement.h"

#include <algorithm>

namespace dbtap {

TWindowPosition FirstShowPosition(int desktop_width, int desktop_height, int window_width,
                                  int window_height) {
  return {std::max(0, (desktop_width - window_width) / 2),
          std::max(0, (desktop_height - window_height) / 2)};
}

bool FrameFits(const TFrameExtents& frame, int outer_width, int outer_height) {
  const bool none_negative =
      frame.Left >= 0 && frame.Top >= 0 && frame.Right >= 0 && frame.Bottom >= 0;
  return none_negative && frame.Left + frame.Right < outer_width &&
         frame.Top + frame.Bottom < outer_height;
}

}  // namespace dbtap
