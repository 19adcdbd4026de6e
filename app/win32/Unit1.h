#pragma once

#include <windows.h>

#include <chrono>
#include <string>
#include <string_view>

#include "LogPump.h"
#include "LogPumpWindow.h"
#include "LogSink.h"
#include "RelayServer.h"
#include "Unit1Design.h"
#include "Win32LogView.h"
#include "WindowsCalls.h"

namespace dbtap {

// The keys held with a key press, as LogKeyDown sees them.
enum TShiftState : unsigned { ssShift = 1, ssAlt = 2, ssCtrl = 4 };

// dbtap's one window on Windows: a top-level window whose client area is the
// trace log, a multi-line EDIT control, and the relay it switches on when it is
// created. Like any Windows program built this way, the task bar entry belongs
// to a hidden application window titled with the program title; the form,
// captioned "MainForm", is owned by it. The log is also the tracer's sink:
// AppendLogLine may be called from any relay thread. No exception leaves a
// window procedure: one that would is told in the log.
class TMainForm final : public TLogSink {
 public:
  // Builds the windows from the design and runs FormCreate; an exception from
  // it is shown in the standard error box and the window stays idle. `calls`
  // are the Windows calls the log goes through.
  explicit TMainForm(HINSTANCE instance, const TRelaySettings& mappedPort = MappedPortSettings(),
                     TWindowsCalls calls = {});
  ~TMainForm() override;
  TMainForm(const TMainForm&) = delete;
  TMainForm& operator=(const TMainForm&) = delete;

  // Components.
  TRelayServer MappedPort;
  HWND Log = nullptr;

  // Handlers.
  void FormCreate();
  void MappedPortConnect(TRelayConnection& connection);
  void LogKeyDown(HWND sender, WPARAM key, unsigned shift);

  // Adds `text` as a line at the end of the log. Any thread; the line is shown
  // by the main thread's message loop.
  void AppendLogLine(std::string_view text) override;

  // First show, as the program was asked to show its window (nCmdShow).
  void Show(int showCommand);
  HWND Handle() const { return handle_; }

 private:
  using THandler = LRESULT (TMainForm::*)(UINT message, WPARAM wParam, LPARAM lParam);
  template <HWND TMainForm::*Window, THandler Handler>
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK LogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT ApplicationMessage(UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT FormMessage(UINT message, WPARAM wParam, LPARAM lParam);

  void RegisterClasses();
  void CreateApplicationWindow();
  void CreateForm();
  void CreateLog();
  void ApplyFont(UINT dpi);
  void Close();
  void SwitchOff();
  // What a window procedure caught: told in the log.
  void Failed(const char* what) noexcept;

  const TWindowsCalls calls_;
  HINSTANCE instance_;
  HICON icon_ = nullptr;
  HFONT font_ = nullptr;
  HWND application_ = nullptr;  // the task bar entry
  HWND handle_ = nullptr;       // the form
  WNDPROC logDefault_ = nullptr;
  TWin32LogView logView_{calls_};
  TLogPumpWindow logPumpWindow_{calls_};
  TLogPump logPump_{logView_, logPumpWindow_};
};

// The program's main window, while it exists.
extern TMainForm* MainForm;

}  // namespace dbtap
