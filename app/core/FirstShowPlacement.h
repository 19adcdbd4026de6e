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
TWindowPosition FirstShowPosition(int desktop_width, int desktop_height, int window_width,
                                  int window_height);

struct TWindowRect {
  int Left;
  int Top;
  int Width;
  int Height;
  bool operator==(const TWindowRect&) const = default;
};

// The window's outer rectangle of the design when it is first shown, on a
// desktop of `dpi` dots per inch whose monitors together span
// `desktop_width` x `desktop_height`: the design size scaled to that
// resolution (ScaledToDpi), placed by FirstShowPosition.
TWindowRect FirstShowRect(int desktop_width, int desktop_height, double dpi);

// The frame a window manager puts around the window, as it reports it (on X,
// _NET_FRAME_EXTENTS).
struct TFrameExtents {
  int Left;
  int Top;
  int Right;
  int Bottom;
};

// Whether a reported frame can be taken out of an outer size: no side
// negative, and a client area of at least one pixel left inside it. A frame
// reported before the window manager has settled it may be neither.
bool FrameFits(const TFrameExtents& frame, int outer_width, int outer_height);

}  // namespace dbtap
