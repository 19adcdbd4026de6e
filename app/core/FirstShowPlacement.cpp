#include "FirstShowPlacement.h"

#include <algorithm>

namespace dbtap {

TWindowPosition FirstShowPosition(int desktopWidth, int desktopHeight, int windowWidth,
                                  int windowHeight) {
  return {std::max(0, (desktopWidth - windowWidth) / 2),
          std::max(0, (desktopHeight - windowHeight) / 2)};
}

bool FrameFits(const TFrameExtents& frame, int outerWidth, int outerHeight) {
  const bool noneNegative =
      frame.Left >= 0 && frame.Top >= 0 && frame.Right >= 0 && frame.Bottom >= 0;
  return noneNegative && frame.Left + frame.Right < outerWidth &&
         frame.Top + frame.Bottom < outerHeight;
}

}  // namespace dbtap
