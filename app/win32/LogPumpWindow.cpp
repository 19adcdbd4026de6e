#include "LogPumpWindow.h"

#include <algorithm>

namespace dbtap {

void TLogPumpWindow::Attach(HWND window) {
  window_ = window;
  ArmWatch();
}

void TLogPumpWindow::Detach() {
  if (window_ == nullptr) return;
  detached_ = true;
  ::KillTimer(window_, RunTimer);
  ::KillTimer(window_, WatchTimer);
}

// A watch that could not be armed is tried again whenever the pump is busy.
void TLogPumpWindow::ArmWatch() {
  if (!watchArmed_ && !detached_)
    watchArmed_ = calls_.StartTimer(window_, WatchTimer, WatchMilliseconds, nullptr) != 0;
}

bool TLogPumpWindow::Handle(TLogPump& pump, UINT message, WPARAM wParam) {
  switch (message) {
    case WakeMessage:
      ArmWatch();
      pump.Wake();
      return true;
    case RunMessage:
      pump.Run();
      return true;
    case WM_TIMER:
      if (wParam == RunTimer) {
        ::KillTimer(window_, RunTimer);
        pump.Run();
        return true;
      }
      if (wParam == WatchTimer) {
        if (missed_.exchange(false)) pump.Run();
        return true;
      }
      return false;
  }
  return false;
}

bool TLogPumpWindow::PostWake() {
  if (calls_.Post(window_, WakeMessage, 0, 0)) return true;
  missed_ = true;
  return false;
}

// Timer messages come when the queue holds nothing else, so painting and the
// user's input go first between two runs.
bool TLogPumpWindow::ScheduleRun(std::chrono::milliseconds delay) {
  if (detached_) return false;
  ArmWatch();
  const auto milliseconds = std::max<std::chrono::milliseconds::rep>(delay.count(), 0);
  if (calls_.StartTimer(window_, RunTimer, static_cast<UINT>(milliseconds), nullptr) != 0)
    return true;
  if (calls_.Post(window_, RunMessage, 0, 0)) return true;
  missed_ = true;
  return false;
}

}  // namespace dbtap
