#include "app/windows/Unit1.h"

#include <exception>
#include <string>
#include <utility>

#include "app/windows/Dpi.h"
#include "app/windows/ExceptionBox.h"
#include "app/windows/RunningProgramTitle.h"
#include "app/windows/Win32Text.h"

namespace dbtap {

namespace {

constexpr wchar_t kApplicationClass[] = L"TApplication";
constexpr wchar_t kFormClass[] = L"TMainForm";
constexpr int kIconResource = 1;

template <typename TForm>
TForm* FormOf(HWND window) {
  return reinterpret_cast<TForm*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
}

// Keeps the form's address with a window from its first message on.
void Remember(HWND window, UINT message, LPARAM l_param) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(l_param);
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
}

TShiftState HeldShiftState() {
  const auto held = [](int key) { return (::GetKeyState(key) & 0x8000) != 0; };
  return static_cast<TShiftState>((held(VK_SHIFT) ? kShift : 0u) | (held(VK_MENU) ? kAlt : 0u) |
                                  (held(VK_CONTROL) ? kCtrl : 0u));
}

}  // namespace

TMainForm::TMainForm(HINSTANCE instance, const TRelaySettings& mapped_port, TWindowsCalls calls)
    : calls_(std::move(calls)),
      instance_(instance),
      core_(mapped_port, log_view_, log_pump_window_) {
  RegisterClasses();
  CreateApplicationWindow();
  CreateForm();
  CreateLog();
  StartForm(*this, [this](std::string_view what) { ShowExceptionBox(application_, what); });
}

// The core has switched the relay off and the log's parts are gone: the
// windows' messages no longer come to the form.
void TMainForm::DestroyWindows() noexcept {
  if (Log != nullptr)
    ::SetWindowLongPtrW(Log, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(log_default_));
  for (HWND window : {Log, handle_, application_})
    if (window != nullptr) ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
  if (application_ != nullptr) ::DestroyWindow(application_);  // and the form it owns
  if (font_ != nullptr) ::DeleteObject(font_);
}

void TMainForm::RegisterClasses() {
  icon_ = ::LoadIconW(instance_, MAKEINTRESOURCEW(kIconResource));
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.hInstance = instance_;
  window_class.hIcon = icon_;
  window_class.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  window_class.lpfnWndProc = WindowProc<&TMainForm::application_, &TMainForm::ApplicationMessage>;
  window_class.lpszClassName = kApplicationClass;
  ::RegisterClassExW(&window_class);
  window_class.lpfnWndProc = WindowProc<&TMainForm::handle_, &TMainForm::FormMessage>;
  window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  window_class.lpszClassName = kFormClass;
  ::RegisterClassExW(&window_class);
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
  const std::wstring caption = Utf16(kMainFormDesign.Caption);
  handle_ = ::CreateWindowExW(0, kFormClass, caption.c_str(), WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN,
                              bounds.Left, bounds.Top, bounds.Width, bounds.Height, application_,
                              nullptr, instance_, this);
  log_pump_window_.Attach(handle_);
  ApplyFont(bounds.Dpi);
}

// An ordinary editable box filling the client area: both scroll bars, no
// wrapping, no length limit, the keyboard focus.
void TMainForm::CreateLog() {
  DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN;
  if (kLogDesign.ReadOnly) style |= ES_READONLY;
  if (!kLogDesign.WrapLines) style |= ES_AUTOHSCROLL | WS_HSCROLL;
  if (kLogDesign.BothScrollBars) style |= WS_HSCROLL | WS_VSCROLL;
  RECT client{};
  ::GetClientRect(handle_, &client);
  Log = ::CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"", style, 0, 0, client.right, client.bottom,
                          handle_, nullptr, instance_, nullptr);
  ::SendMessageW(Log, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  ::SendMessageW(Log, EM_LIMITTEXT, 0, 0);  // no limit
  ::SetWindowLongPtrW(Log, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  log_default_ = reinterpret_cast<WNDPROC>(
      ::SetWindowLongPtrW(Log, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(LogProc)));
  log_view_.Attach(Log);
}

// "MS Sans Serif" 8 points at the monitor's DPI (height -11 at 96 dpi).
void TMainForm::ApplyFont(UINT dpi) {
  const std::wstring face = Utf16(kMainFormDesign.FontFamilies.front());
  HFONT font = ::CreateFontW(-::MulDiv(kMainFormDesign.FontPoints, static_cast<int>(dpi), 72), 0, 0,
                             0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                             face.c_str());
  ::SendMessageW(handle_, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  if (Log != nullptr) ::SendMessageW(Log, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  if (font_ != nullptr) ::DeleteObject(font_);
  font_ = font;
}

// Ctrl+A, with neither Shift nor Alt, selects the whole log; the key still
// goes on to the box.
void TMainForm::LogKeyDown(HWND sender, WPARAM key, TShiftState shift) {
  if (SelectsWholeLog(static_cast<int>(key), shift)) ::SendMessageW(sender, EM_SETSEL, 0, -1);
}

// Maximised follows the request; minimised shows the form and minimises the
// task bar entry that carries it; anything else opens it normally.
void TMainForm::Show(int show_command) {
  switch (show_command) {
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
LRESULT CALLBACK TMainForm::WindowProc(HWND window, UINT message, WPARAM w_param, LPARAM l_param) {
  Remember(window, message, l_param);
  TMainForm* form = FormOf<TMainForm>(window);
  if (form == nullptr || form->*Window != window)
    return ::DefWindowProcW(window, message, w_param, l_param);
  try {
    return (form->*Handler)(message, w_param, l_param);
  } catch (const std::exception& failure) {
    form->Failed(failure.what());
  } catch (...) {
    form->Failed("unknown exception");
  }
  return 0;
}

LRESULT TMainForm::ApplicationMessage(UINT message, WPARAM w_param, LPARAM l_param) {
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
  return ::DefWindowProcW(application_, message, w_param, l_param);
}

LRESULT TMainForm::FormMessage(UINT message, WPARAM w_param, LPARAM l_param) {
  if (log_pump_window_.Handle(core_.LogPump(), message, w_param)) return 0;
  switch (message) {
    case WM_COMMAND:  // the log's notifications
      if (Log != nullptr && reinterpret_cast<HWND>(l_param) == Log)
        log_view_.Notified(HIWORD(w_param));
      break;
    case WM_SIZE:
      if (Log != nullptr) ::MoveWindow(Log, 0, 0, LOWORD(l_param), HIWORD(l_param), TRUE);
      return 0;
    case WM_SETFOCUS:
      if (Log != nullptr) ::SetFocus(Log);
      return 0;
    case WM_SYSCOMMAND:
      if ((w_param & 0xFFF0) == SC_MINIMIZE) {  // the task bar entry goes, the form with it
        ::ShowWindow(application_, SW_MINIMIZE);
        return 0;
      }
      break;
    case WM_DPICHANGED: {
      const auto* suggested = reinterpret_cast<const RECT*>(l_param);
      ApplyFont(HIWORD(w_param));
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
  return ::DefWindowProcW(handle_, message, w_param, l_param);
}

// The version-6 EDIT control (the manifest asks for it) selects everything on
// A with Ctrl held, whatever else is held with it. Only Ctrl alone selects, in
// LogKeyDown: the control never sees A with Ctrl and Shift or Alt (it does
// nothing else with them). A multi-line EDIT control tells nobody of
// WM_SETTEXT; the log view hears of it here.
LRESULT CALLBACK TMainForm::LogProc(HWND window, UINT message, WPARAM w_param, LPARAM l_param) {
  TMainForm* form = FormOf<TMainForm>(window);
  try {
    if (message == WM_KEYDOWN) {
      const TShiftState shift = HeldShiftState();
      form->LogKeyDown(window, w_param, shift);
      if (w_param == kSelectAllKey && (shift & kCtrl) != 0 && shift != kCtrl) return 0;
    }
    if (message == WM_SETTEXT) form->log_view_.TextChanged();
  } catch (const std::exception& failure) {
    form->Failed(failure.what());
  } catch (...) {
    form->Failed("unknown exception");
  }
  return ::CallWindowProcW(form->log_default_, window, message, w_param, l_param);
}

void TMainForm::Close() {
  core_.SwitchOff([this] {
    ::ShowWindow(handle_, SW_HIDE);
    ::ShowWindow(application_, SW_HIDE);
  });
  log_pump_window_.Detach();
  ::DestroyWindow(application_);  // the form, which it owns, first
}

void TMainForm::Failed(const char* what) noexcept {
  try {
    core_.LogPump().Note(std::string("dbtap: a window message failed: ") + what);
  } catch (...) {  // no memory even for the note
  }
}

}  // namespace dbtap
