#pragma once

#include <windows.h>

namespace dbtap {

// Declares the process per-monitor DPI aware, with whichever call the running
// Windows has (Windows 10 1703+, 8.1, Vista, in that order; Wine has the
// first). Before any window is created.
void BecomeDpiAware();

// The DPI of the monitor a window is on, or of the primary monitor.
UINT WindowDpi(HWND window);
UINT PrimaryMonitorDpi();

}  // namespace dbtap
