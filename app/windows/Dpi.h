#pragma once

#include <windows.h>

#include <functional>

namespace dbtap {

// Declares the process per-monitor DPI aware, with whichever call the running
// Windows has (Windows 10 1703+, 8.1, Vista, in that order; Wine has the
// first). Before any window is created.
void BecomeDpiAware();

// The DPI of the monitor a rectangle of the screen lies on most, the one a
// window there takes its DPI from (Windows 8.1+; before, the primary's).
UINT MonitorDpiAt(const RECT& rectangle);

// Where the form first opens, and the one DPI its size and font are scaled
// for: that of the monitor it opens on. Its outer size is the design's at that
// DPI, centred on the desktop (FirstShowPosition); as the size depends on the
// DPI and the monitor on the size, the DPI is looked up again until the two
// agree. `dpi_at` is MonitorDpiAt, or a stand-in for it.
struct TFormBounds {
  int Left;
  int Top;
  int Width;
  int Height;
  UINT Dpi;
};
TFormBounds FirstShowBounds(int desktop_width, int desktop_height,
                            const std::function<UINT(const RECT&)>& dpi_at);

}  // namespace dbtap
