#include "app/windows/LogPumpWindow.h"

#include <algorithm>

namespace dbtap {

void TLogPumpWindow::Attach(HWND window) {
  window_ = window;
  ArmWatch();
}

void TLogPumpWindow::Detach() {
  if (window_ == nullptr) return;
  detached_ = true;
  ::KillTimer(window_, kRunTimer);
  ::KillTimer(window_, kWatchTimer);
}

// A watch that could not be armed is tried again whenever the pump is busy.
void TLogPumpWindow::ArmWatch() {
  if (!watch_armed_ && !detached_)
    watch_armed_ = calls_.StartTimer(window_, kWatchTimer, kWatchMilliseconds, nullptr) != 0;
}

bool TLogPumpWindow::Handle(TLogPump& pump, UINT message, WPARAM w_param) {
  switch (message) {
    case kWakeMessage:
      ArmWatch();
      pump.Wake();
      return true;
    case kRunMessage:
      pump.Run();
      return true;
    case WM_TIMER:
      if (w_param == kRunTimer) {
        ::KillTimer(window_, kRunTimer);
        pump.Run();
        return true;
      }
      if (w_param == kWatchTimer) {
        if (missed_.exchange(false)) pump.Run();
        return true;
      }
      return false;
  }
  return false;
}

bool TLogPumpWindow::PostWake() {
  if (calls_.Post(window_, kWakeMessage, 0, 0)) return true;
  missed_ = true;
  return false;
}

// Timer messages come when the queue holds nothing else, so painting and the
// user's input go first between two runs.
bool TLogPumpWindow::ScheduleRun(std::chrono::milliseconds delay) {
  if (detached_) return false;
  ArmWatch();
  const auto milliseconds = std::max<std::chrono::milliseconds::rep>(delay.count(), 0);
  if (calls_.StartTimer(window_, kRunTimer, static_cast<UINT>(milliseconds), nullptr) != 0)
    return true;
  if (calls_.Post(window_, kRunMessage, 0, 0)) return true;
  missed_ = true;
  return false;
}

}  // namespace dbtap
