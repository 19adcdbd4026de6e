// How the form first comes up: its size and font at the DPI of the monitor it
// opens on, whatever the primary monitor's DPI, and the error box of a relay
// that cannot bind owned by the program's task bar window.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "Dpi.h"
#include "RelayServer.h"
#include "Unit1.h"

namespace dbtap::test {
namespace {

struct TMonitor {
  RECT Area;
  UINT Dpi;
};

// Stands in for MonitorDpiAt: the DPI of the monitor a rectangle overlaps
// most, or of the nearest one's (here: the first) when it overlaps none.
UINT DpiAt(const std::vector<TMonitor>& monitors, const RECT& rectangle) {
  const auto overlap = [&](const TMonitor& monitor) {
    const long width =
        std::min(rectangle.right, monitor.Area.right) - std::max(rectangle.left, monitor.Area.left);
    const long height =
        std::min(rectangle.bottom, monitor.Area.bottom) - std::max(rectangle.top, monitor.Area.top);
    return std::max(width, 0L) * std::max(height, 0L);
  };
  return std::max_element(
             monitors.begin(), monitors.end(),
             [&](const TMonitor& a, const TMonitor& b) { return overlap(a) < overlap(b); })
      ->Dpi;
}

struct TLayoutCase {
  const char* name;
  std::vector<TMonitor> monitors;  // the primary first, at 0, 0
  int desktop_width;
  int desktop_height;
  TFormBounds expected;
};

TEST(FirstShowBounds, SizeAndFontFollowTheMonitorTheFormOpensOn) {
  const TLayoutCase cases[] = {
      {"one monitor at 96 dpi", {{{0, 0, 1280, 800}, 96}}, 1280, 800, {445, 266, 389, 268, 96}},
      {"one monitor at 120 dpi", {{{0, 0, 1280, 800}, 120}}, 1280, 800, {397, 232, 486, 335, 120}},
      // The desktop's centre lies on the second monitor.
      {"primary at 96, the form on a 144 dpi one",
       {{{0, 0, 1280, 800}, 96}, {{1280, 0, 3200, 1080}, 144}},
       3200,
       1080,
       {1308, 339, 584, 402, 144}},
      {"primary at 144, the form on a 96 dpi one",
       {{{0, 0, 1280, 800}, 144}, {{1280, 0, 3200, 1080}, 96}},
       3200,
       1080,
       {1405, 406, 389, 268, 96}},
  };
  for (const TLayoutCase& c : cases) {
    const TFormBounds bounds =
        FirstShowBounds(c.desktop_width, c.desktop_height,
                        [&](const RECT& rectangle) { return DpiAt(c.monitors, rectangle); });
    EXPECT_EQ(bounds.Dpi, c.expected.Dpi) << c.name;
    EXPECT_EQ(bounds.Width, c.expected.Width) << c.name;
    EXPECT_EQ(bounds.Height, c.expected.Height) << c.name;
    EXPECT_EQ(bounds.Left, c.expected.Left) << c.name;
    EXPECT_EQ(bounds.Top, c.expected.Top) << c.name;
  }
}

std::wstring ClassOf(HWND window) {
  wchar_t name[64] = {};
  ::GetClassNameW(window, name, 64);
  return name;
}

// The box comes while the form is being built (its relay switched on): it
// belongs to the window that carries the task bar entry, which the form
// belongs to as well, so it has no task bar button of its own.
TEST(FormStartError, TheErrorBoxBelongsToTheTaskBarWindow) {
  TRelaySettings settings = MappedPortSettings();
  settings.DefaultPort = 0;
  TRelayServer holder(settings);
  holder.SetActive(true);
  settings.DefaultPort = holder.ListeningPort();

  // A form closed earlier on this thread left its WM_QUIT, on which the box's
  // own message loop would end before the box is seen.
  MSG left_quit;
  while (::PeekMessageW(&left_quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
  }

  std::atomic<HWND> owner{nullptr};
  std::atomic<bool> answered{false};
  const DWORD thread = ::GetCurrentThreadId();
  std::thread answer([&] {
    for (int attempt = 0; attempt < 100 && !answered; ++attempt) {
      ::EnumThreadWindows(
          thread,
          [](HWND window, LPARAM context) {
            if (ClassOf(window) != L"#32770") return TRUE;
            *reinterpret_cast<std::atomic<HWND>*>(context) = ::GetWindow(window, GW_OWNER);
            ::PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                           reinterpret_cast<LPARAM>(::GetDlgItem(window, IDOK)));
            return FALSE;
          },
          reinterpret_cast<LPARAM>(&owner));
      if (owner != nullptr) return;
      ::Sleep(100);
    }
  });
  TMainForm form(::GetModuleHandleW(nullptr), settings);
  answered = true;
  answer.join();
  ASSERT_NE(owner.load(), nullptr) << "no error box, or one of no owner";
  EXPECT_EQ(owner.load(), ::GetWindow(form.Handle(), GW_OWNER));
  EXPECT_EQ(ClassOf(owner), L"TApplication");
  EXPECT_FALSE(form.MappedPort.Active());
}

}  // namespace
}  // namespace dbtap::test
