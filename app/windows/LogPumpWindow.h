#pragma once

#include <windows.h>

#include <atomic>
#include <chrono>

#include "app/core/LogPump.h"
#include "app/windows/WindowsCalls.h"

namespace dbtap {

// The log pump's host on Windows: wake-ups are messages posted to a window of
// the main thread, runs come on a timer of that window.
//
// Neither may fail the log for good. A run that gets no timer is posted as a
// message of its own and runs at once. A wake-up or a run that cannot be
// posted either (a full message queue) is picked up by the watch timer, which
// stands armed as long as the window is attached: timer messages are not
// queued and so cannot overflow.
class TLogPumpWindow final : public TLogPumpHost {
 public:
  static constexpr UINT kWakeMessage = WM_APP + 1;  // lines are waiting in the hand-off
  static constexpr UINT kRunMessage = WM_APP + 2;   // a run that got no timer
  static constexpr UINT_PTR kRunTimer = 1;          // the pump's next run
  static constexpr UINT_PTR kWatchTimer = 2;        // picks up what could not be posted
  static constexpr UINT kWatchMilliseconds = 250;

  explicit TLogPumpWindow(const TWindowsCalls& calls) : calls_(calls) {}
  ~TLogPumpWindow() override { Detach(); }

  // Main thread: the window that gets the messages; arms the watch.
  void Attach(HWND window);
  // Main thread: no more runs; the timers go.
  void Detach();
  // Main thread: makes `pump` do what `message`, sent to the window, asks
  // for; returns whether it was one of the pump's messages.
  bool Handle(TLogPump& pump, UINT message, WPARAM w_param);

  bool PostWake() override;
  bool ScheduleRun(std::chrono::milliseconds delay) override;

 private:
  void ArmWatch();

  const TWindowsCalls& calls_;
  HWND window_ = nullptr;
  bool watch_armed_ = false;
  bool detached_ = false;
  std::atomic<bool> missed_{false};  // a wake-up or a run could not be posted
};

}  // namespace dbtap
