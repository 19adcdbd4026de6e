#include "Unit1.h"

#include <exception>
#include <string>
#include <utility>

#include "Dpi.h"
#include "ExceptionBox.h"
#include "FormStart.h"
#include "LogTraceConnection.h"
#include "RunningProgramTitle.h"
#include "Win32Text.h"

namespace dbtap {

TMainForm* MainForm = nullptr;

namespace {

constexpr wchar_t kApplicationClass[] = L"TApplication";
constexpr wchar_t kFormClass[] = L"TMainForm";
constexpr int kIconResource = 1;

template <typename TForm>
TForm* FormOf(HWND window) {
  return reinterpret_cast<TForm*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
}

// Keeps the form's address with a window from its first message on.
void Remember(HWND window, UINT message, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
}

unsigned HeldShiftState() {
  const auto held = [](int key) { return (::GetKeyState(key) & 0x8000) != 0; };
  return (held(VK_SHIFT) ? ssShift : 0u) | (held(VK_MENU) ? ssAlt : 0u) |
         (held(VK_CONTROL) ? ssCtrl : 0u);
}

}  // namespace

TMainForm::TMainForm(HINSTANCE instance, const TRelaySettings& mappedPort, TWindowsCalls calls)
    : MappedPort(mappedPort), calls_(std::move(calls)), instance_(instance) {
  MainForm = this;
  RegisterClasses();
  CreateApplicationWindow();
  CreateForm();
  CreateLog();
  StartForm(*this, [this](std::string_view what) { ShowExceptionBox(application_, what); });
}

TMainForm::~TMainForm() {
  SwitchOff();
  if (application_ != nullptr) ::DestroyWindow(application_);  // and the form it owns
  if (font_ != nullptr) ::DeleteObject(font_);
  if (MainForm == this) MainForm = nullptr;
}

void TMainForm::RegisterClasses() {
  icon_ = ::LoadIconW(instance_, MAKEINTRESOURCEW(kIconResource));
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.hInstance = instance_;
  windowClass.hIcon = icon_;
  windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  windowClass.lpfnWndProc = WindowProc<&TMainForm::application_, &TMainForm::ApplicationMessage>;
  windowClass.lpszClassName = kApplicationClass;
  ::RegisterClassExW(&windowClass);
  windowClass.lpfnWndProc = WindowProc<&TMainForm::handle_, &TMainForm::FormMessage>;
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  windowClass.lpszClassName = kFormClass;
  ::RegisterClassExW(&windowClass);
}

// Visible but of no size: it only carries the task bar entry. Visible from
// its creation, so the first ShowWindow call, which Windows may answer with
// the start-up show state, is the form's.
void TMainForm::CreateApplicationWindow() {
  const std::wstring title = Utf16(RunningProgramTitle());
  application_ = ::CreateWindowExW(0, kApplicationClass, title.c_str(),
                                   WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_VISIBLE,
                                   0, 0, 0, 0, nullptr, nullptr, instance_, this);
}

// The outer size is the design's, centred on the whole desktop (the design
// position is not used); size and font are scaled for the DPI of the monitor
// the form opens on.
void TMainForm::CreateForm() {
  const TFormBounds bounds = FirstShowBounds(::GetSystemMetrics(SM_CXVIRTUALSCREEN),
                                             ::GetSystemMetrics(SM_CYVIRTUALSCREEN), MonitorDpiAt);
  const std::wstring caption = Utf16(MainFormDesign.Caption);
  handle_ = ::CreateWindowExW(0, kFormClass, caption.c_str(), WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN,
                              bounds.Left, bounds.Top, bounds.Width, bounds.Height, application_,
                              nullptr, instance_, this);
  logPumpWindow_.Attach(handle_);
  ApplyFont(bounds.Dpi);
}

// An ordinary editable box filling the client area: both scroll bars, no
// wrapping, no length limit, the keyboard focus.
void TMainForm::CreateLog() {
  DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN;
  if (LogDesign.ReadOnly) style |= ES_READONLY;
  if (!LogDesign.WrapLines) style |= ES_AUTOHSCROLL | WS_HSCROLL;
  if (LogDesign.BothScrollBars) style |= WS_HSCROLL | WS_VSCROLL;
  RECT client{};
  ::GetClientRect(handle_, &client);
  Log = ::CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"", style, 0, 0, client.right, client.bottom,
                          handle_, nullptr, instance_, nullptr);
  ::SendMessageW(Log, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  ::SendMessageW(Log, EM_LIMITTEXT, 0, 0);  // no limit
  ::SetWindowLongPtrW(Log, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  logDefault_ = reinterpret_cast<WNDPROC>(
      ::SetWindowLongPtrW(Log, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(LogProc)));
  logView_.Attach(Log);
}

// "MS Sans Serif" 8 points at the monitor's DPI (height -11 at 96 dpi).
void TMainForm::ApplyFont(UINT dpi) {
  const std::wstring face = Utf16(MainFormDesign.FontFamilies.front());
  HFONT font = ::CreateFontW(-::MulDiv(MainFormDesign.FontPoints, static_cast<int>(dpi), 72), 0, 0,
                             0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                             face.c_str());
  ::SendMessageW(handle_, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  if (Log != nullptr) ::SendMessageW(Log, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  if (font_ != nullptr) ::DeleteObject(font_);
  font_ = font;
}

void TMainForm::FormCreate() {
  MappedPort.SetActive(true);
}

void TMainForm::MappedPortConnect(TRelayConnection& connection) {
  connection.SetIOHandler(std::make_unique<TLogTraceConnection>(logPump_.HandOff()));
}

// Ctrl+A, with neither Shift nor Alt, selects the whole log; the key still
// goes on to the box.
void TMainForm::LogKeyDown(HWND sender, WPARAM key, unsigned shift) {
  if (key == 'A' && (shift & (ssShift | ssAlt | ssCtrl)) == ssCtrl)
    ::SendMessageW(sender, EM_SETSEL, 0, -1);
}

void TMainForm::AppendLogLine(std::string_view text) {
  logPump_.HandOff()->AppendLogLine(text);
}

// Maximised follows the request; minimised shows the form and minimises the
// task bar entry that carries it; anything else opens it normally.
void TMainForm::Show(int showCommand) {
  switch (showCommand) {
    case SW_SHOWMAXIMIZED:
      ::ShowWindow(handle_, SW_SHOWMAXIMIZED);
      break;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
    case SW_SHOWMINNOACTIVE:
      ::ShowWindow(handle_, SW_SHOWNORMAL);
      ::ShowWindow(application_, SW_MINIMIZE);
      break;
    default:
      ::ShowWindow(handle_, SW_SHOWNORMAL);
  }
  ::UpdateWindow(handle_);
}

// Both windows' procedures: a message goes to the form object's handler once
// the window is known as its `Window`; before that (while it is being
// created) it gets the default handling.
template <HWND TMainForm::*Window, TMainForm::THandler Handler>
LRESULT CALLBACK TMainForm::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  Remember(window, message, lParam);
  TMainForm* form = FormOf<TMainForm>(window);
  if (form == nullptr || form->*Window != window)
    return ::DefWindowProcW(window, message, wParam, lParam);
  try {
    return (form->*Handler)(message, wParam, lParam);
  } catch (const std::exception& failure) {
    form->Failed(failure.what());
  } catch (...) {
    form->Failed("unknown exception");
  }
  return 0;
}

LRESULT TMainForm::ApplicationMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SETFOCUS:  // the task bar entry was activated: the form takes it
      if (handle_ != nullptr && ::IsWindowVisible(handle_)) ::SetFocus(Log);
      return 0;
    case WM_CLOSE:  // "Close window" on the task bar entry
      if (handle_ != nullptr) ::SendMessageW(handle_, WM_CLOSE, 0, 0);
      return 0;
    case WM_DESTROY:
      application_ = nullptr;
      ::PostQuitMessage(0);
      return 0;
  }
  return ::DefWindowProcW(application_, message, wParam, lParam);
}

LRESULT TMainForm::FormMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  if (logPumpWindow_.Handle(logPump_, message, wParam)) return 0;
  switch (message) {
    case WM_COMMAND:  // the log's notifications
      if (Log != nullptr && reinterpret_cast<HWND>(lParam) == Log)
        logView_.Notified(HIWORD(wParam));
      break;
    case WM_SIZE:
      if (Log != nullptr) ::MoveWindow(Log, 0, 0, LOWORD(lParam), HIWORD(lParam), TRUE);
      return 0;
    case WM_SETFOCUS:
      if (Log != nullptr) ::SetFocus(Log);
      return 0;
    case WM_SYSCOMMAND:
      if ((wParam & 0xFFF0) == SC_MINIMIZE) {  // the task bar entry goes, the form with it
        ::ShowWindow(application_, SW_MINIMIZE);
        return 0;
      }
      break;
    case WM_DPICHANGED: {
      const auto* suggested = reinterpret_cast<const RECT*>(lParam);
      ApplyFont(HIWORD(wParam));
      ::SetWindowPos(handle_, nullptr, suggested->left, suggested->top,
                     suggested->right - suggested->left, suggested->bottom - suggested->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_CLOSE:
      Close();
      return 0;
    case WM_DESTROY:
      handle_ = nullptr;
      Log = nullptr;
      return 0;
  }
  return ::DefWindowProcW(handle_, message, wParam, lParam);
}

// The version-6 EDIT control (the manifest asks for it) selects everything on
// A with Ctrl held, whatever else is held with it. Only Ctrl alone selects, in
// LogKeyDown: the control never sees A with Ctrl and Shift or Alt (it does
// nothing else with them). A multi-line EDIT control tells nobody of
// WM_SETTEXT; the log view hears of it here.
LRESULT CALLBACK TMainForm::LogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  TMainForm* form = FormOf<TMainForm>(window);
  try {
    if (message == WM_KEYDOWN) {
      const unsigned shift = HeldShiftState();
      form->LogKeyDown(window, wParam, shift);
      if (wParam == 'A' && (shift & ssCtrl) != 0 && shift != ssCtrl) return 0;
    }
    if (message == WM_SETTEXT) form->logView_.TextChanged();
  } catch (const std::exception& failure) {
    form->Failed(failure.what());
  } catch (...) {
    form->Failed("unknown exception");
  }
  return ::CallWindowProcW(form->logDefault_, window, message, wParam, lParam);
}

// The relay is switched off before the windows go; meanwhile (at most the
// shutdown wait) they are hidden rather than left unanswering on the screen.
void TMainForm::Close() {
  ::ShowWindow(handle_, SW_HIDE);
  ::ShowWindow(application_, SW_HIDE);
  SwitchOff();
  ::DestroyWindow(application_);  // the form, which it owns, first
}

// Closing has begun: lines still arriving are dropped, so no relay thread
// waits on the log, and the relay is switched off.
void TMainForm::SwitchOff() {
  logPump_.Close();
  logPumpWindow_.Detach();
  MappedPort.SetActive(false);
}

void TMainForm::Failed(const char* what) noexcept {
  try {
    logPump_.Note(std::string("dbtap: a window message failed: ") + what);
  } catch (...) {  // no memory even for the note
  }
}

}  // namespace dbtap
