// read_window.exe CAPTION: waits (at most 10 s) for a top-level window
// captioned CAPTION and prints where it is and how it is shown, one item a
// line, in screen pixels:
//   window: LEFT TOP WIDTH HEIGHT    (the outer rectangle, frame included)
//   client: LEFT TOP WIDTH HEIGHT    (its client area)
//   log: LEFT TOP WIDTH HEIGHT       (its first child window, the log)
//   state: normal | minimised | maximised | hidden
// Exits 1 when no such window appears. The desktop check compares it with
// what the window manager shows of dbtap.exe's window.

#include <windows.h>

#include <cstdio>

namespace {

void PrintRect(const char* name, const RECT& rect) {
  std::printf("%s: %ld %ld %ld %ld\n", name, rect.left, rect.top, rect.right - rect.left,
              rect.bottom - rect.top);
}

const char* StateOf(HWND window) {
  if (!::IsWindowVisible(window)) return "hidden";
  if (::IsIconic(window)) return "minimised";
  if (::IsZoomed(window)) return "maximised";
  return "normal";
}

}  // namespace

int wmain(int argc, wchar_t* argv[]) {
  if (argc != 2) return 2;
  HWND window = nullptr;
  for (int tries = 0; tries < 100 && window == nullptr; ++tries) {
    window = ::FindWindowW(nullptr, argv[1]);
    if (window == nullptr) ::Sleep(100);
  }
  if (window == nullptr) return 1;
  RECT outer{};
  ::GetWindowRect(window, &outer);
  RECT client{};
  ::GetClientRect(window, &client);
  ::MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&client), 2);
  PrintRect("window", outer);
  PrintRect("client", client);
  if (HWND log = ::GetWindow(window, GW_CHILD)) {
    RECT log_rect{};
    ::GetWindowRect(log, &log_rect);
    PrintRect("log", log_rect);
  }
  std::printf("state: %s\n", StateOf(window));
  return 0;
}
