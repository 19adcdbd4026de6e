// The log pump between relay threads and a log box, driven the way a window's
// main thread drives it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "LogPump.h"
#include "TextLogView.h"

using namespace dbtap;
using namespace dbtap::test;
using namespace std::chrono_literals;

namespace {

// A main thread's side of the pump: wake-ups posted from any thread, one
// pending timer.
class TTestHost final : public TLogPumpHost {
 public:
  void PostWake() override { ++wakes_; }
  void ScheduleRun(std::chrono::milliseconds delay) override { Due = delay; }

  // One turn of the main thread's loop: a posted wake-up, or the due run.
  // Returns whether there was anything to do.
  bool Turn(TLogPump& pump) {
    if (wakes_ > 0) {
      --wakes_;
      pump.Wake();
      return true;
    }
    if (!Due) return false;
    std::this_thread::sleep_for(*Due);
    Due.reset();
    pump.Run();
    return true;
  }
  int Wakes() const { return wakes_; }

  std::optional<std::chrono::milliseconds> Due;

 private:
  std::atomic<int> wakes_{0};
};

TEST(LogPump, LinesHandedOverShowInOrderAndTheEndFollows) {
  TTextLogView view;
  TTestHost host;
  TLogPump pump(view, host);
  for (int i = 0; i < 3; ++i) pump.HandOff()->AppendLogLine("line " + std::to_string(i));
  EXPECT_EQ(host.Wakes(), 1);  // one wake-up carries every line queued before the run
  while (host.Turn(pump)) {
  }
  EXPECT_EQ(view.Text, "line 0\r\nline 1\r\nline 2\r\n");
  EXPECT_EQ(view.EndsShown, 1);

  pump.HandOff()->AppendLogLine("later");
  EXPECT_EQ(host.Wakes(), 1);
  while (host.Turn(pump)) {
  }
  EXPECT_EQ(view.Text, "line 0\r\nline 1\r\nline 2\r\nlater\r\n");
}

TEST(LogPump, AfterCloseLinesAreDroppedAndNothingWakes) {
  TTextLogView view;
  TTestHost host;
  TLogPump pump(view, host);
  pump.HandOff()->AppendLogLine("queued");
  pump.Close();
  pump.HandOff()->AppendLogLine("late");
  while (host.Turn(pump)) {
  }
  EXPECT_EQ(view.Text, "");
  EXPECT_EQ(view.Appends, 0);
}

}  // namespace
