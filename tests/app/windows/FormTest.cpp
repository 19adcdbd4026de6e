// The Win32 window itself, under Wine: the form built from its design, the
// log's placement rules through the real EDIT control, the Ctrl+A rule, lines
// from the relay, and closing with a client connected.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <new>
#include <string>
#include <thread>
#include <utility>

#include "app/windows/Dpi.h"
#include "app/windows/Unit1.h"
#include "app/windows/Win32Text.h"
#include "tests/app/windows/WindowText.h"
#include "tests/support/LoopbackSockets.h"
#include "tests/support/RequestBytes.h"

namespace dbtap::test {
namespace {

using namespace std::chrono_literals;

// Runs the main thread's message loop until `done` or `bound` has passed.
bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds bound = 5s) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  for (;;) {
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      ::TranslateMessage(&message);
      ::DispatchMessageW(&message);
    }
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
}

void SetText(HWND edit, std::string_view utf8) {
  ::SetWindowTextW(edit, Utf16(utf8).c_str());
}

std::pair<DWORD, DWORD> Selection(HWND edit) {
  DWORD start = 0, end = 0;
  ::SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  return {start, end};
}

class Win32Form : public ::testing::Test {
 protected:
  Win32Form() { MakeForm({}); }

  // The form, its log going through `calls`.
  void MakeForm(TWindowsCalls calls) {
    form_.reset();
    TRelaySettings settings = TRelaySettings{};
    settings.DefaultPort = 0;
    settings.MappedPort = nobody_.Port();
    form_ = std::make_unique<TMainForm>(::GetModuleHandleW(nullptr), settings, std::move(calls));
  }

  // Appends from a thread other than the main one, as the relay does, and
  // waits until the log shows `expected`.
  bool AppendFromAnotherThread(std::initializer_list<std::string_view> lines,
                               std::string_view expected) {
    std::thread relay([&] {
      for (std::string_view line : lines) form_->Core().LogSink().AppendLogLine(line);
    });
    relay.join();
    return PumpUntil([&] { return TextOf(form_->Log) == expected; });
  }

  const THeldPort nobody_;  // the mapped port: nothing listens there
  std::unique_ptr<TMainForm> form_;
};

TEST_F(Win32Form, IsBuiltFromTheDesign) {
  HWND form = form_->Handle();
  EXPECT_EQ(TextOf(form), "MainForm");
  RECT outer{};
  ::GetWindowRect(form, &outer);
  const UINT dpi = MonitorDpiAt(outer);
  // The design's outer size at 96 dots per inch, scaled to its monitor's, and
  // centred on the whole desktop from the primary monitor's corner (0, 0),
  // never above or left of it.
  const int width = ::MulDiv(389, static_cast<int>(dpi), 96);
  const int height = ::MulDiv(268, static_cast<int>(dpi), 96);
  EXPECT_EQ(outer.right - outer.left, width);
  EXPECT_EQ(outer.bottom - outer.top, height);
  EXPECT_EQ(outer.left, std::max(0, (::GetSystemMetrics(SM_CXVIRTUALSCREEN) - width) / 2));
  EXPECT_EQ(outer.top, std::max(0, (::GetSystemMetrics(SM_CYVIRTUALSCREEN) - height) / 2));

  RECT client{}, log{};
  ::GetClientRect(form, &client);
  ::GetWindowRect(form_->Log, &log);
  EXPECT_EQ(log.right - log.left, client.right);
  EXPECT_EQ(log.bottom - log.top, client.bottom);
  const LONG_PTR style = ::GetWindowLongPtrW(form_->Log, GWL_STYLE);
  EXPECT_EQ(style & (ES_MULTILINE | WS_HSCROLL | WS_VSCROLL | ES_AUTOHSCROLL),
            ES_MULTILINE | WS_HSCROLL | WS_VSCROLL | ES_AUTOHSCROLL);
  EXPECT_EQ(style & ES_READONLY, 0);
  // -1 for a multi-line box (0xFFFFFFFF): a 32-bit LRESULT holds it as -1, a
  // 64-bit one as 4294967295; the limit itself is the low 32 bits.
  EXPECT_GE(static_cast<DWORD>(::SendMessageW(form_->Log, EM_GETLIMITTEXT, 0, 0)), 0x7FFFFFFEu);
  EXPECT_EQ(TextOf(form_->Log), "");

  LOGFONTW font{};
  ::GetObjectW(reinterpret_cast<HFONT>(::SendMessageW(form_->Log, WM_GETFONT, 0, 0)), sizeof font,
               &font);
  EXPECT_EQ(font.lfHeight, -::MulDiv(8, static_cast<int>(dpi), 72));  // -11 at 96 dpi
  EXPECT_EQ(Utf8(font.lfFaceName), "MS Sans Serif");
}

// The task bar entry is a window of its own titled with the program title
// (this program's file is app_windows_tests.exe); the form belongs to it.
TEST_F(Win32Form, TheTaskBarEntryCarriesTheProgramTitle) {
  HWND entry = ::GetWindow(form_->Handle(), GW_OWNER);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(TextOf(entry), "app_windows_tests");  // first character as it is, the rest lower
  EXPECT_TRUE(::IsWindowVisible(entry));
  EXPECT_EQ(::GetWindowLongPtrW(entry, GWL_EXSTYLE) & WS_EX_TOOLWINDOW, 0);
  EXPECT_EQ(::GetWindowLongPtrW(form_->Handle(), GWL_EXSTYLE) & WS_EX_APPWINDOW, 0);
}

TEST_F(Win32Form, FollowsTheStartUpShowState) {
  form_->Show(SW_SHOWMAXIMIZED);
  EXPECT_TRUE(::IsZoomed(form_->Handle()));
  EXPECT_TRUE(::IsWindowVisible(form_->Handle()));
}

struct TKeyCase {
  const char* Name;
  TShiftState Shift;
  bool Selects;
};

TEST_F(Win32Form, OnlyCtrlAAloneSelectsTheWholeLog) {
  const TKeyCase cases[] = {{"Ctrl+A", kCtrl, true},
                            {"Ctrl+Shift+A", kCtrl | kShift, false},
                            {"Ctrl+Alt+A", kCtrl | kAlt, false},
                            {"A", TShiftState{}, false}};
  for (const TKeyCase& c : cases) {
    SetText(form_->Log, "first\r\nsecond");
    ::SendMessageW(form_->Log, EM_SETSEL, 3, 3);
    BYTE keys[256] = {};
    if (c.Shift & kShift) keys[VK_SHIFT] = 0x80;
    if (c.Shift & kAlt) keys[VK_MENU] = 0x80;
    if (c.Shift & kCtrl) keys[VK_CONTROL] = 0x80;
    ::SetKeyboardState(keys);
    ::SendMessageW(form_->Log, WM_KEYDOWN, 'A', 1);
    const auto selected = Selection(form_->Log);
    EXPECT_EQ(selected.first == 0 && selected.second == 13, c.Selects) << c.Name;
  }
  BYTE none[256] = {};
  ::SetKeyboardState(none);
}

struct TPlacementCase {
  const char* Name;
  std::string Before;
  std::initializer_list<std::string_view> Lines;
  std::string After;
};

TEST_F(Win32Form, AppendsLinesByThePlacementRules) {
  const TPlacementCase cases[] = {
      {"empty box", "", {"op_attach", "\tDataBase: x"}, "op_attach\r\n\tDataBase: x\r\n"},
      {"typed text stays on its line", "typed", {"op_detach"}, "typed\r\nop_detach"},
      {"after a cut line", "", {std::string_view("cut\0rest", 8), "next"}, "cut\r\nnext"},
      {"CR LF inside, lone CR and LF",
       "",
       {"a\r\nb\rc\nd"},
       "a\r\nb\xE2\x90\x8D"
       "c\xE2\x90\x8A"
       "d\r\n"},
  };
  for (const TPlacementCase& c : cases) {
    SetText(form_->Log, c.Before);
    EXPECT_TRUE(AppendFromAnotherThread(c.Lines, c.After)) << c.Name << ": " << TextOf(form_->Log);
  }
}

// The user's selection is cancelled (its text stays), the caret ends after
// the new text, and undo cannot take an appended line away.
TEST_F(Win32Form, AnAppendCancelsTheSelectionAndCannotBeUndone) {
  SetText(form_->Log, "line one\r\n");
  ::SendMessageW(form_->Log, EM_SETSEL, 0, 4);
  ::SendMessageW(form_->Log, WM_CHAR, 'x', 1);  // the user types over "line"
  ASSERT_EQ(TextOf(form_->Log), "x one\r\n");
  ASSERT_TRUE(AppendFromAnotherThread({"op_commit"}, "x one\r\nop_commit\r\n"));
  ::SendMessageW(form_->Log, EM_SETSEL, 0, 1);
  ASSERT_TRUE(AppendFromAnotherThread({"op_rollback"}, "x one\r\nop_commit\r\nop_rollback\r\n"));
  const auto caret = Selection(form_->Log);
  EXPECT_EQ(caret.first, caret.second);
  EXPECT_EQ(caret.second, static_cast<DWORD>(::GetWindowTextLengthW(form_->Log)));
  ::SendMessageW(form_->Log, EM_UNDO, 0, 0);
  EXPECT_NE(TextOf(form_->Log).find("op_rollback"), std::string::npos);
}

// The view follows the end: with the box scrolled to its top, an append
// scrolls it so that the new line shows.
TEST_F(Win32Form, AnAppendScrollsTheViewToTheEnd) {
  std::string lines;
  for (int i = 0; i < 200; ++i) lines += "line " + std::to_string(i) + "\r\n";
  SetText(form_->Log, lines);
  ::SendMessageW(form_->Log, EM_SETSEL, 0, 0);
  ::SendMessageW(form_->Log, EM_SCROLLCARET, 0, 0);
  ASSERT_EQ(::SendMessageW(form_->Log, EM_GETFIRSTVISIBLELINE, 0, 0), 0);

  ASSERT_TRUE(AppendFromAnotherThread({"op_commit"}, lines + "op_commit\r\n"));
  const LRESULT count = ::SendMessageW(form_->Log, EM_GETLINECOUNT, 0, 0);
  const LRESULT last_start = ::SendMessageW(form_->Log, EM_LINEINDEX, count - 2, 0);
  const LRESULT at = ::SendMessageW(form_->Log, EM_POSFROMCHAR, last_start, 0);
  RECT client{};
  ::GetClientRect(form_->Log, &client);
  EXPECT_GT(::SendMessageW(form_->Log, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
  const int top = static_cast<short>(HIWORD(at));
  EXPECT_GE(top, 0) << "the line op_commit is above the view";
  EXPECT_LT(top, client.bottom) << "the line op_commit is below the view";
}

// A client's request is traced into the log; closing the window with the
// client connected switches the relay off, closes the client and destroys
// the window.
TEST_F(Win32Form, TracesRelayedRequestsAndClosesWithClientsConnected) {
  TFd server = ListenLoopback();
  TRelaySettings settings = TRelaySettings{};
  settings.DefaultPort = 0;
  settings.MappedPort = BoundPort(server.Get());
  form_.reset();
  form_ = std::make_unique<TMainForm>(::GetModuleHandleW(nullptr), settings);
  TFd client = ConnectTo(form_->MappedPort.DefaultPort());
  ASSERT_TRUE(client.Valid());
  ASSERT_TRUE(SendAll(client.Get(), TRequest().Int(kOpCommit).Int(7)));
  TFd accepted(AcceptFrom(server.Get()));
  EXPECT_TRUE(PumpUntil([&] { return TextOf(form_->Log) == "op_commit\r\n\tTRHandle: 7\r\n"; }))
      << TextOf(form_->Log);

  HWND window = form_->Handle();
  ::PostMessageW(window, WM_CLOSE, 0, 0);
  EXPECT_TRUE(PumpUntil([&] { return !::IsWindow(window); }));
  EXPECT_FALSE(form_->MappedPort.Active());
  EXPECT_TRUE(ReadUntilClosed(client.Get(), 5s));
  EXPECT_TRUE(ReadUntilClosed(accepted.Get(), 5s));
}

// Once the log knows where its text ends, an insertion asks the control
// nothing that may walk the whole text; after the user typed, it asks again,
// and the next line still starts a line of its own.
TEST_F(Win32Form, InsertingAsksNothingThatWalksTheTextUntilTheUserEdits) {
  auto asked = std::make_shared<std::atomic<int>>(0);
  TWindowsCalls calls;
  calls.Send = [asked](HWND window, UINT message, WPARAM w_param, LPARAM l_param) {
    switch (message) {
      case EM_GETLINECOUNT:
      case EM_LINEINDEX:
      case EM_LINELENGTH:
      case WM_GETTEXTLENGTH:
      case EM_SETSEL:
        ++*asked;
    }
    return ::SendMessageW(window, message, w_param, l_param);
  };
  MakeForm(std::move(calls));
  ASSERT_TRUE(AppendFromAnotherThread({"first"}, "first\r\n"));
  *asked = 0;
  ASSERT_TRUE(AppendFromAnotherThread({"second"}, "first\r\nsecond\r\n"));
  ASSERT_TRUE(AppendFromAnotherThread({"third"}, "first\r\nsecond\r\nthird\r\n"));
  EXPECT_EQ(*asked, 0);

  for (const char c : std::string_view("typed")) ::SendMessageW(form_->Log, WM_CHAR, c, 1);
  EXPECT_TRUE(AppendFromAnotherThread({"fourth"}, "first\r\nsecond\r\nthird\r\ntyped\r\nfourth"))
      << TextOf(form_->Log);
}

// What the log control does when it cannot take more text.
enum class TRefusal { ErrSpace, Silently };

// A control that takes no text longer than a note: refused lines are not
// dropped without a word. The log says once, in a line of its own, from when
// lines are not shown; the lines after that are taken and dropped.
TEST_F(Win32Form, AFullLogSaysSoOnceAndTakesNoMoreLines) {
  for (const TRefusal refusal : {TRefusal::ErrSpace, TRefusal::Silently}) {
    TWindowsCalls calls;
    calls.Send = [refusal](HWND window, UINT message, WPARAM w_param, LPARAM l_param) -> LRESULT {
      if (message == EM_REPLACESEL && ::lstrlenW(reinterpret_cast<LPCWSTR>(l_param)) > 100) {
        if (refusal == TRefusal::ErrSpace)
          ::SendMessageW(::GetParent(window), WM_COMMAND, MAKEWPARAM(0, EN_ERRSPACE),
                         reinterpret_cast<LPARAM>(window));
        return 0;
      }
      return ::SendMessageW(window, message, w_param, l_param);
    };
    MakeForm(std::move(calls));
    ASSERT_TRUE(AppendFromAnotherThread({"first"}, "first\r\n"));
    const std::string refused(150, 'r');
    form_->Core().LogSink().AppendLogLine(refused);
    EXPECT_TRUE(PumpUntil([&] { return TextOf(form_->Log).ends_with(" on are not shown.\r\n"); }));
    form_->Core().LogSink().AppendLogLine("short");
    PumpUntil([] { return false; }, 300ms);
    const std::string text = TextOf(form_->Log);
    EXPECT_TRUE(text.starts_with("first\r\ndbtap: the log is full; trace lines from ")) << text;
    EXPECT_TRUE(text.ends_with(" on are not shown.\r\n")) << text;
    EXPECT_EQ(text.find("dbtap:"), text.rfind("dbtap:")) << text;
  }
}

// An exception while a run inserts stays in the window: the log tells what it
// could not show, and goes on.
TEST_F(Win32Form, ARunThatThrowsIsToldInTheLog) {
  auto thrown = std::make_shared<std::atomic<bool>>(false);
  TWindowsCalls calls;
  calls.Send = [thrown](HWND window, UINT message, WPARAM w_param, LPARAM l_param) {
    if (message == EM_REPLACESEL && !thrown->exchange(true)) throw std::bad_alloc();
    return ::SendMessageW(window, message, w_param, l_param);
  };
  MakeForm(std::move(calls));
  form_->Core().LogSink().AppendLogLine("lost");
  EXPECT_TRUE(PumpUntil([&] { return TextOf(form_->Log).ends_with("\r\n"); }));
  ASSERT_TRUE(AppendFromAnotherThread({"next"}, TextOf(form_->Log) + "next\r\n"));
  const std::string text = TextOf(form_->Log);
  EXPECT_TRUE(text.starts_with("dbtap: 1 trace line from ")) << text;
  EXPECT_TRUE(text.ends_with(" could not be shown: std::bad_alloc\r\nnext\r\n")) << text;
}

struct TFailingCallsCase {
  const char* Name;
  bool PostFails;
  bool RunTimerFails;
};

// A wake-up that cannot be posted, or a run that gets no timer, does not stop
// the log: lines still show.
TEST_F(Win32Form, AWakeUpOrTimerThatFailsDoesNotStallTheLog) {
  const TFailingCallsCase cases[] = {{"wake-up not posted", true, false},
                                     {"no timer for the run", false, true},
                                     {"neither", true, true}};
  for (const TFailingCallsCase& c : cases) {
    TWindowsCalls calls;
    calls.Post = [c](HWND window, UINT message, WPARAM w_param, LPARAM l_param) {
      return c.PostFails ? FALSE : ::PostMessageW(window, message, w_param, l_param);
    };
    calls.StartTimer = [c](HWND window, UINT_PTR id, UINT elapse, TIMERPROC proc) -> UINT_PTR {
      if (c.RunTimerFails && id == TLogPumpWindow::kRunTimer) return 0;
      return ::SetTimer(window, id, elapse, proc);
    };
    MakeForm(std::move(calls));
    EXPECT_TRUE(
        AppendFromAnotherThread({"op_commit", "op_rollback"}, "op_commit\r\nop_rollback\r\n"))
        << c.Name;
  }
}

// The log fills the client area whatever size the window is given: sized by
// the user, maximised, restored.
TEST_F(Win32Form, TheLogFollowsTheWindowsSize) {
  HWND form = form_->Handle();
  form_->Show(SW_SHOWNORMAL);
  const auto log_fills_the_client_area = [&] {
    RECT client{}, log{};
    ::GetClientRect(form, &client);
    ::GetWindowRect(form_->Log, &log);
    ::MapWindowPoints(nullptr, form, reinterpret_cast<POINT*>(&log), 2);
    return log.left == 0 && log.top == 0 && log.right == client.right &&
           log.bottom == client.bottom;
  };
  for (const SIZE size : {SIZE{640, 480}, SIZE{250, 180}}) {
    ::SetWindowPos(form, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER);
    EXPECT_TRUE(log_fills_the_client_area()) << size.cx << " x " << size.cy;
  }
  ::ShowWindow(form, SW_MAXIMIZE);
  EXPECT_TRUE(log_fills_the_client_area()) << "maximised";
  ::ShowWindow(form, SW_RESTORE);
  EXPECT_TRUE(log_fills_the_client_area()) << "restored";
}

// "Close window" on the task bar entry (WM_CLOSE to the window that carries
// it) closes the form as its own close does: the relay switched off, the
// client's connection closed, both windows gone.
TEST_F(Win32Form, ClosingFromTheTaskBarEntrySwitchesTheRelayOff) {
  form_->Show(SW_SHOWNORMAL);
  const TFd client = ConnectTo(form_->MappedPort.DefaultPort());
  ASSERT_TRUE(client.Valid());
  HWND window = form_->Handle();
  HWND entry = ::GetWindow(window, GW_OWNER);
  ::PostMessageW(entry, WM_CLOSE, 0, 0);
  EXPECT_TRUE(PumpUntil([&] { return !::IsWindow(window) && !::IsWindow(entry); }));
  EXPECT_FALSE(form_->MappedPort.Active());
  EXPECT_TRUE(ReadUntilClosed(client.Get(), 5s));
}

// Minimise in the form's system menu minimises the task bar entry, which the
// form goes with; the form itself is not minimised on its own.
TEST_F(Win32Form, MinimisingFromTheSystemMenuMinimisesTheTaskBarEntry) {
  form_->Show(SW_SHOWNORMAL);
  HWND entry = ::GetWindow(form_->Handle(), GW_OWNER);
  ::PostMessageW(form_->Handle(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
  EXPECT_TRUE(PumpUntil([&] { return ::IsIconic(entry) != FALSE; }));
  EXPECT_FALSE(::IsIconic(form_->Handle()));
}

// A byte above 0x7F shows in the log as the character the system's ANSI code
// page has for it: 0xC0 is a Latin A with grave in Windows-1252, the Cyrillic
// A in Windows-1251. The Windows stage runs these tests once more under a
// Cyrillic code page, which it names in DBTAP_ANSI_CODE_PAGE.
TEST_F(Win32Form, ShowsBytesInTheSystemsAnsiCodePage) {
  const std::map<UINT, std::string> shown_c0 = {{1252, "\xC3\x80"}, {1251, "\xD0\x90"}};
  if (const char* named = std::getenv("DBTAP_ANSI_CODE_PAGE"))
    ASSERT_EQ(::GetACP(), std::strtoul(named, nullptr, 10));
  const auto shown = shown_c0.find(::GetACP());
  ASSERT_NE(shown, shown_c0.end()) << "no character known for code page " << ::GetACP();

  const TFd server = ListenLoopback();
  TRelaySettings settings = TRelaySettings{};
  settings.DefaultPort = 0;
  settings.MappedPort = BoundPort(server.Get());
  form_ = std::make_unique<TMainForm>(::GetModuleHandleW(nullptr), settings);
  const TFd client = ConnectTo(form_->MappedPort.DefaultPort());
  ASSERT_TRUE(SendAll(client.Get(), PrepareRequest(5, 3, 3, "SELECT '\xC0'")));
  const std::string sql = "\tSQL: SELECT '" + shown->second + "'\r\n";
  EXPECT_TRUE(PumpUntil([&] { return TextOf(form_->Log).ends_with(sql); })) << TextOf(form_->Log);
}

}  // namespace
}  // namespace dbtap::test
