/*
 * Makes the process DPI aware and tells the DPI of a window or of the primary monitor. Calls that
 * older Windows lacks are looked up at run time, so the program still starts there. Both jobs try
 * the newer calls first and fall back to older ones.
 */
#include "Dpi.h"

namespace dbtap {

namespace {

// Null when the module or the function is absent. A module loaded here is never freed, so the
// returned pointer stays valid.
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
using TGetDpiForWindow = UINT(WINAPI*)(HWND);

const HANDLE kPerMonitorAwareV2 = reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-4));
constexpr int kProcessPerMonitorDpiAware = 2;

}  // namespace

void BecomeDpiAware() {
  if (auto set = Find<TSetContext>(L"user32.dll", "SetProcessDpiAwarenessContext"))
    if (set(kPerMonitorAwareV2)) return;
  if (auto set = Find<TSetAwareness>(L"shcore.dll", "SetProcessDpiAwareness"))
    if (SUCCEEDED(set(kProcessPerMonitorDpiAware))) return;
  if (auto set = Find<TSetAware>(L"user32.dll", "SetProcessDPIAware")) set();
}

UINT PrimaryMonitorDpi() {
  HDC screen = ::GetDC(nullptr);
  const int dpi = ::GetDeviceCaps(screen, LOGPIXELSY);
  ::ReleaseDC(nullptr, screen);
  return dpi > 0 ? static_cast<UINT>(dpi) : USER_DEFAULT_SCREEN_DPI;
}

UINT WindowDpi(HWND window) {
  static const auto get = Find<TGetDpiForWindow>(L"user32.dll", "GetDpiForWindow");
  // GetDpiForWindow returns 0 for an invalid window, which also leads to the primary monitor's
  // value.
  if (get != nullptr && window != nullptr)
    if (const UINT dpi = get(window)) return dpi;
  return PrimaryMonitorDpi();
}

}  // namespace dbtap
