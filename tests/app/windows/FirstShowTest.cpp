// How the form first comes up: its size and font at the DPI of the monitor it
// opens on, whatever the primary monitor's DPI, and the error box of a relay
// that cannot bind: owned by the program's task bar window, its text and its
// icon.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "app/windows/Dpi.h"
#include "app/windows/ExceptionBox.h"
#include "app/windows/Unit1.h"
#include "app/windows/Win32Text.h"
#include "relay/RelayServer.h"
#include "relay/platform/RelayPlatform.h"
#include "tests/app/windows/WindowText.h"
#include "tests/support/LoopbackSockets.h"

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
  const char* Name;
  std::vector<TMonitor> Monitors;  // the primary first, at 0, 0
  int DesktopWidth;
  int DesktopHeight;
  TFormBounds Expected;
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
        FirstShowBounds(c.DesktopWidth, c.DesktopHeight,
                        [&](const RECT& rectangle) { return DpiAt(c.Monitors, rectangle); });
    EXPECT_EQ(bounds.Dpi, c.Expected.Dpi) << c.Name;
    EXPECT_EQ(bounds.Width, c.Expected.Width) << c.Name;
    EXPECT_EQ(bounds.Height, c.Expected.Height) << c.Name;
    EXPECT_EQ(bounds.Left, c.Expected.Left) << c.Name;
    EXPECT_EQ(bounds.Top, c.Expected.Top) << c.Name;
  }
}

std::wstring ClassOf(HWND window) {
  wchar_t name[64] = {};
  ::GetClassNameW(window, name, 64);
  return name;
}

// What a message box of this thread showed.
struct TShownBox {
  HWND Owner = nullptr;
  std::string Text;
  HICON Icon = nullptr;
};

// Reads, from a thread of its own, the first message box the thread that
// made it shows, and closes it with its OK button. Every read is done by the
// time Shown() returns.
class TBoxReader {
 public:
  TBoxReader() : thread_(::GetCurrentThreadId()), reader_([this] { Read(); }) {}
  ~TBoxReader() { Shown(); }

  const TShownBox& Shown() {
    done_ = true;
    if (reader_.joinable()) reader_.join();
    return shown_;
  }

 private:
  void Read() {
    for (int attempt = 0; attempt < 100 && !done_; ++attempt) {
      ::EnumThreadWindows(
          thread_,
          [](HWND window, LPARAM context) {
            // Shown once its text and icon are set.
            if (ClassOf(window) != L"#32770" || !::IsWindowVisible(window)) return TRUE;
            reinterpret_cast<TBoxReader*>(context)->ReadAndClose(window);
            return FALSE;
          },
          reinterpret_cast<LPARAM>(this));
      if (shown_.Owner != nullptr) return;
      ::Sleep(100);
    }
  }

  // The box's text and icon are static controls: the icon one of style SS_ICON.
  void ReadAndClose(HWND box) {
    for (HWND child = ::GetWindow(box, GW_CHILD); child != nullptr;
         child = ::GetWindow(child, GW_HWNDNEXT)) {
      if (ClassOf(child) != L"Static") continue;
      if ((::GetWindowLongPtrW(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON)
        shown_.Icon = reinterpret_cast<HICON>(::SendMessageW(child, STM_GETICON, 0, 0));
      else if (const std::string text = TextOf(child); !text.empty())
        shown_.Text = text;
    }
    shown_.Owner = ::GetWindow(box, GW_OWNER);
    ::PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                   reinterpret_cast<LPARAM>(::GetDlgItem(box, IDOK)));
  }

  const DWORD thread_;
  std::atomic<bool> done_{false};
  TShownBox shown_;
  std::thread reader_;
};

// The stop icon, as Windows hands it to every program.
HICON StopIcon() {
  return ::LoadIconW(nullptr, IDI_HAND);
}

constexpr std::string_view kBusyPortText =
    "Could not bind socket. Address and port are already in use.";

// A form closed earlier on this thread left its WM_QUIT, on which a box's own
// message loop would end before the box is seen.
void DropLeftQuit() {
  MSG left_quit;
  while (::PeekMessageW(&left_quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
  }
}

// The box comes while the form is being built (its relay switched on): it
// belongs to the window that carries the task bar entry, which the form
// belongs to as well, so it has no task bar button of its own. It shows the
// busy port's text and the stop icon.
TEST(FormStartError, TheErrorBoxBelongsToTheTaskBarWindow) {
  TRelaySettings settings = TRelaySettings{};
  settings.DefaultPort = 0;
  TRelayServer holder(settings);
  holder.SetActive(true);
  settings.DefaultPort = holder.DefaultPort();
  DropLeftQuit();

  TBoxReader reader;
  TMainForm form(::GetModuleHandleW(nullptr), settings);
  const TShownBox& box = reader.Shown();
  ASSERT_NE(box.Owner, nullptr) << "no error box, or one of no owner";
  EXPECT_EQ(box.Owner, ::GetWindow(form.Handle(), GW_OWNER));
  EXPECT_EQ(ClassOf(box.Owner), L"TApplication");
  EXPECT_EQ(box.Text, kBusyPortText);
  EXPECT_EQ(box.Icon, StopIcon());
  EXPECT_FALSE(form.MappedPort.Active());
}

// Other failures: the exception's text with a full stop where the rule wants
// one, its CR LF line breaks kept as the box's own; the stop icon always.
TEST(FormStartError, TheErrorBoxShowsTheTextByTheFullStopRuleAndTheStopIcon) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"Socket Error # 10013\r\nAn attempt was made to access a socket in a way forbidden by its "
       "access permissions",
       "Socket Error # 10013\r\nAn attempt was made to access a socket in a way forbidden by its "
       "access permissions."},
      {"Socket Error # 10049\r\nThe requested address is not valid in its context.",
       "Socket Error # 10049\r\nThe requested address is not valid in its context."},
      {"bind failed (closed)", "bind failed (closed)"},
      {"Zugriff verweigert: \xC3\xBC", "Zugriff verweigert: \xC3\xBC."},
  };
  DropLeftQuit();
  for (const auto& [what, shown] : cases) {
    TBoxReader reader;
    ShowExceptionBox(nullptr, what);
    const TShownBox& box = reader.Shown();
    EXPECT_EQ(box.Text, shown) << what;
    EXPECT_EQ(box.Icon, StopIcon()) << what;
  }
}

}  // namespace
}  // namespace dbtap::test
