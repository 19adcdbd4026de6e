/*
 * Makes the process DPI aware and works out where the main window first opens and how large. Size
 * and monitor depend on each other: the DPI sets the size, and the resulting rectangle decides
 * which monitor's DPI counts. FirstShowBounds therefore repeats the two steps until they agree,
 * with the DPI lookup passed in as a function of the rectangle.
 */
#include "app/windows/Dpi.h"

#include "app/core/FirstShowPlacement.h"
#include "app/core/Unit1Design.h"

namespace dbtap {

namespace {

template <typename TFunction>
TFunction Find(const wchar_t* module, const char* name) {
  HMODULE handle = ::GetModuleHandleW(module);
  if (handle == nullptr) handle = ::LoadLibraryW(module);
  if (handle == nullptr) return nullptr;
  // Through void*: the calls' real types are the ones of the TFunction asked for.
  return reinterpret_cast<TFunction>(reinterpret_cast<void*>(::GetProcAddress(handle, name)));
}

using TSetContext = BOOL(WINAPI*)(HANDLE);
using TSetAwareness = HRESULT(WINAPI*)(int);
using TSetAware = BOOL(WINAPI*)();
using TGetDpiForMonitor = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);

const HANDLE kPerMonitorAwareV2 = reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-4));
constexpr int kProcessPerMonitorDpiAware = 2;
constexpr int kEffectiveDpi = 0;  // MDT_EFFECTIVE_DPI
// A monitor layout settles within a few lookups; a pathological one (where
// each size lands on the other monitor) keeps the last DPI looked up.
constexpr int kDpiLookups = 3;

// Keeps the DPI together with the rectangle computed from it, so the two always match in the
// result.
TFormBounds BoundsAt(int desktop_width, int desktop_height, UINT dpi) {
  const TWindowRect outer = FirstShowRect(desktop_width, desktop_height, dpi);
  return {outer.Left, outer.Top, outer.Width, outer.Height, dpi};
}

UINT PrimaryMonitorDpi() {
  HDC screen = ::GetDC(nullptr);
  const int dpi = ::GetDeviceCaps(screen, LOGPIXELSY);
  ::ReleaseDC(nullptr, screen);
  return dpi > 0 ? static_cast<UINT>(dpi) : USER_DEFAULT_SCREEN_DPI;
}

}  // namespace

void BecomeDpiAware() {
  // A call that is absent or refuses leads on to the next older one; the first success ends the
  // search.
  if (auto set = Find<TSetContext>(L"user32.dll", "SetProcessDpiAwarenessContext"))
    if (set(kPerMonitorAwareV2)) return;
  if (auto set = Find<TSetAwareness>(L"shcore.dll", "SetProcessDpiAwareness"))
    if (SUCCEEDED(set(kProcessPerMonitorDpiAware))) return;
  if (auto set = Find<TSetAware>(L"user32.dll", "SetProcessDPIAware")) set();
}

UINT MonitorDpiAt(const RECT& rectangle) {
  static const auto get = Find<TGetDpiForMonitor>(L"shcore.dll", "GetDpiForMonitor");
  UINT x = 0, y = 0;
  // The nearest-monitor flag yields a monitor even for a rectangle that lies on none. A missing
  // call, a failure or a zero DPI falls through to the primary monitor.
  if (get != nullptr &&
      SUCCEEDED(
          get(::MonitorFromRect(&rectangle, MONITOR_DEFAULTTONEAREST), kEffectiveDpi, &x, &y)) &&
      y > 0)
    return y;
  return PrimaryMonitorDpi();
}

TFormBounds FirstShowBounds(int desktop_width, int desktop_height,
                            const std::function<UINT(const RECT&)>& dpi_at) {
  TFormBounds bounds = BoundsAt(desktop_width, desktop_height, kMainFormDesign.DesignDpi);
  for (int lookup = 0; lookup < kDpiLookups; ++lookup) {
    const RECT rectangle{bounds.Left, bounds.Top, bounds.Left + bounds.Width,
                         bounds.Top + bounds.Height};
    const UINT dpi = dpi_at(rectangle);
    // The rectangle was computed for the very DPI of its monitor, so another round would change
    // nothing. If the design DPI were 96 and the monitor's 144, the first lookup would resize to
    // 144 and the second would stop here. If the answers kept alternating, the three lookups would
    // give 144, 96, 144, and the bounds for 144 would be returned.
    if (dpi == bounds.Dpi) break;
    bounds = BoundsAt(desktop_width, desktop_height, dpi);
  }
  return bounds;
}

}  // namespace dbtap
