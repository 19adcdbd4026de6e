#pragma once

#include <windows.h>

#include <chrono>
#include <string>
#include <string_view>

#include "app/core/MainFormCore.h"
#include "app/core/Unit1Design.h"
#include "app/windows/LogPumpWindow.h"
#include "app/windows/Win32LogView.h"
#include "app/windows/WindowsCalls.h"

namespace dbtap {

// dbtap's one window on Windows: a top-level window whose client area is the
// trace log, a multi-line EDIT control, over the window logic every platform
// shares (TMainFormCore: the relay, FormCreate, MappedPortConnect, the log's
// door and the switch-off). Like any Windows program built this way, the task
// bar entry belongs to a hidden application window titled with the program
// title; the form, captioned "MainForm", is owned by it. No exception leaves a
// window procedure: one that would is told in the log.
class TMainForm final {
 public:
  // Builds the windows from the design and runs FormCreate; an exception from
  // it is shown in the standard error box and the window stays idle. `calls`
  // are the Windows calls the log goes through.
  explicit TMainForm(HINSTANCE instance, const TRelaySettings& mapped_port = TRelaySettings{},
                     TWindowsCalls calls = {});
  TMainForm(const TMainForm&) = delete;
  TMainForm& operator=(const TMainForm&) = delete;

  // Components.
  TRelayServer& MappedPort = core_.MappedPort;
  HWND Log = nullptr;

  // Handlers.
  void FormCreate() { core_.FormCreate(); }
  void MappedPortConnect(TRelayConnection& connection) { core_.MappedPortConnect(connection); }
  void LogKeyDown(HWND sender, WPARAM key, TShiftState shift);

  // The window logic: the log's door, its pump, the switch-off.
  TMainFormCore& Core() { return core_; }

  // First show, as the program was asked to show its window (nCmdShow).
  void Show(int show_command);
  HWND Handle() const { return handle_; }

 private:
  using THandler = LRESULT (TMainForm::*)(UINT message, WPARAM w_param, LPARAM l_param);
  template <HWND TMainForm::*Window, THandler Handler>
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM w_param, LPARAM l_param);
  static LRESULT CALLBACK LogProc(HWND window, UINT message, WPARAM w_param, LPARAM l_param);
  LRESULT ApplicationMessage(UINT message, WPARAM w_param, LPARAM l_param);
  LRESULT FormMessage(UINT message, WPARAM w_param, LPARAM l_param);

  void RegisterClasses();
  void CreateApplicationWindow();
  void CreateForm();
  void CreateLog();
  void ApplyFont(UINT dpi);
  void Close();
  // What a window procedure caught: told in the log.
  void Failed(const char* what) noexcept;
  // The windows go, and the font: last of the form's parts.
  void DestroyWindows() noexcept;

  const TWindowsCalls calls_;
  HINSTANCE instance_;
  HICON icon_ = nullptr;
  HFONT font_ = nullptr;
  HWND application_ = nullptr;  // the task bar entry
  HWND handle_ = nullptr;       // the form
  WNDPROC log_default_ = nullptr;
  // Destroys the windows when the form goes: declared before the log's parts
  // and the core, it goes after them, once the relay is off.
  struct TWindowsOwner {
    TMainForm& Form;
    ~TWindowsOwner() { Form.DestroyWindows(); }
  } windows_owner_{*this};
  TWin32LogView log_view_{calls_};
  TLogPumpWindow log_pump_window_{calls_};
  // Last: built over the parts above, it switches off before they go.
  TMainFormCore core_;
};

}  // namespace dbtap
