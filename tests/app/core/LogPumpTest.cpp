// The log pump between relay threads and a log box, driven the way a window's
// main thread drives it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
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

// Relay threads flood the log while the main thread is busy elsewhere: the
// lines waiting never hold more than the bound, and once the main thread comes
// back every line shows, in each thread's order.
TEST(LogPump, AFloodHoldsNoMoreThanTheBoundAndThenShowsEveryLineInOrder) {
  constexpr int Threads = 4;
  constexpr int LinesEach = 60000;
  TTextLogView view;
  TTestHost host;
  TLogPump pump(view, host);
  TLogHandOff& handOff = *pump.HandOff();
  std::atomic<int> ended{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < Threads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < LinesEach; ++i)
        handOff.AppendLogLine("thread " + std::to_string(t) + " line " + std::to_string(i) +
                              " ..............................");
      ++ended;
    });
  std::this_thread::sleep_for(300ms);
  EXPECT_LT(ended, Threads);  // more than the bound holds: they wait for the window
  EXPECT_LE(handOff.PeakBytes(), handOff.BoundBytes());
  while (ended < Threads || host.Due || host.Wakes() > 0) host.Turn(pump);
  for (std::thread& thread : threads) thread.join();
  EXPECT_LE(handOff.PeakBytes(), handOff.BoundBytes());

  std::vector<int> next(Threads, 0);
  std::size_t at = 0;
  while (at < view.Text.size()) {
    const std::size_t end = view.Text.find("\r\n", at);
    ASSERT_NE(end, std::string::npos);
    int t = 0, i = 0;
    const std::string line = view.Text.substr(at, end - at);
    ASSERT_EQ(std::sscanf(line.c_str(), "thread %d line %d", &t, &i), 2);
    ASSERT_EQ(i, next[t]++);
    at = end + 2;
  }
  EXPECT_EQ(next, std::vector<int>(Threads, LinesEach));
}

}  // namespace
