#pragma once

namespace dbtap {

struct TWindowPosition {
  int Left;
  int Top;
  bool operator==(const TWindowPosition&) const = default;
};

// Where the window goes when it is first shown: centred on the whole desktop
// spanning all monitors, measured from the primary monitor's top-left corner
// (add that corner's coordinates), never above or left of it. All sizes are
// outer sizes, frame included, in the screen's pixels.
TWindowPosition FirstShowPosition(int desktopWidth, int desktopHeight, int windowWidth,
                                  int windowHeight);

}  // namespace dbtap
