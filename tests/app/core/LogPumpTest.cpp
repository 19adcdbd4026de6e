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

#include "app/core/LogPump.h"
#include "tests/app/core/TextLogView.h"
#include "tests/support/TestData.h"

using namespace dbtap;
using namespace dbtap::test;
using namespace std::chrono_literals;

namespace {

// A main thread's side of the pump: wake-ups posted from any thread, one
// pending timer.
class TTestHost final : public TLogPumpHost {
 public:
  bool PostWake() override {
    ++wakes_;
    return true;
  }
  bool ScheduleRun(std::chrono::milliseconds delay) override {
    if (ScheduleFails) return false;
    Due = delay;
    return true;
  }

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
  bool ScheduleFails = false;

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
  constexpr int kThreads = 4;
  constexpr int kLinesEach = 60000;
  TTextLogView view;
  TTestHost host;
  TLogPump pump(view, host);
  TLogHandOff& hand_off = *pump.HandOff();
  std::atomic<int> ended{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kLinesEach; ++i)
        hand_off.AppendLogLine("thread " + std::to_string(t) + " line " + std::to_string(i) +
                               " ..............................");
      ++ended;
    });
  // More than the bound holds: the threads come to wait for the window (one
  // may have ended first).
  EXPECT_TRUE(WaitUntil(
      [&] { return hand_off.Waiting() > 0 && hand_off.Waiting() + ended == kThreads; }, 10s));
  EXPECT_LE(hand_off.PeakBytes(), hand_off.BoundBytes());
  while (ended < kThreads || host.Due || host.Wakes() > 0) host.Turn(pump);
  for (std::thread& thread : threads) thread.join();
  EXPECT_LE(hand_off.PeakBytes(), hand_off.BoundBytes());

  std::vector<int> next(kThreads, 0);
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
  EXPECT_EQ(next, std::vector<int>(kThreads, kLinesEach));
}

// Turns the main thread's loop until `relay_done` and nothing is left to do.
void TurnUntilDone(TTestHost& host, TLogPump& pump, const std::atomic<bool>& relay_done) {
  while (!relay_done || host.Due || host.Wakes() > 0) host.Turn(pump);
}

std::size_t Count(const std::string& text, std::string_view part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++count;
  return count;
}

// More lines than the hand-off's bound holds, from a relay thread.
void Flood(TLogPump& pump, std::atomic<bool>& done) {
  const std::string line(150, 'x');
  for (int i = 0; i < 80000; ++i) pump.HandOff()->AppendLogLine(line);
  done = true;
}

// A box that cannot take more text: the log says so once, in a line of its
// own after the lines shown, and the lines after that are taken and dropped,
// so the relay never waits on the log.
TEST(LogPump, AFullLogIsToldOnceAndLinesGoOnBeingTaken) {
  TTextLogView view;
  TTestHost host;
  TLogPump pump(view, host);
  pump.HandOff()->AppendLogLine("shown");
  while (host.Turn(pump)) {
  }
  view.Capacity = view.Text.size() + 100;  // the note fits, a line of the flood does not
  std::atomic<bool> done{false};
  std::thread relay(Flood, std::ref(pump), std::ref(done));
  TurnUntilDone(host, pump, done);
  relay.join();
  pump.HandOff()->AppendLogLine("later");
  while (host.Turn(pump)) {
  }
  EXPECT_TRUE(view.Text.starts_with("shown\r\ndbtap: the log is full; trace lines from "))
      << view.Text;
  EXPECT_TRUE(view.Text.ends_with(" on are not shown.\r\n")) << view.Text;
  EXPECT_EQ(Count(view.Text, "dbtap:"), 1u);
}

// When the box refuses even the note, the note waits and goes in as soon as
// the box takes text again; the lines meanwhile are dropped, not waited for.
TEST(LogPump, ANoteTheFullLogRefusedIsShownOnceThereIsRoom) {
  TTextLogView view;
  TTestHost host;
  TLogPump pump(view, host);
  view.Capacity = 0;
  std::atomic<bool> done{false};
  std::thread relay(Flood, std::ref(pump), std::ref(done));
  TurnUntilDone(host, pump, done);
  relay.join();
  EXPECT_EQ(view.Text, "");
  view.Capacity = std::string::npos;
  pump.HandOff()->AppendLogLine("dropped");
  while (host.Turn(pump)) {
  }
  EXPECT_TRUE(view.Text.starts_with("dbtap: the log is full; trace lines from ")) << view.Text;
  EXPECT_EQ(Count(view.Text, "\r\n"), 1u) << view.Text;
}

// An exception while a run inserts its lines stays in the run: the log tells
// how many lines it could not show and why, and the lines after show again.
TEST(LogPump, ARunThatThrowsTellsWhatItCouldNotShow) {
  TTextLogView view;
  TTestHost host;
  TLogPump pump(view, host);
  view.ThrowAtAppend = 1;
  const std::string_view request[] = {"op_prepare_statement", "\tSQL: a", "\tSQL: b"};
  pump.HandOff()->AppendLogLine(request);
  while (host.Turn(pump)) {
  }
  pump.HandOff()->AppendLogLine("next");
  while (host.Turn(pump)) {
  }
  EXPECT_TRUE(view.Text.starts_with("dbtap: 3 trace lines from ")) << view.Text;
  EXPECT_TRUE(view.Text.ends_with(" could not be shown: std::bad_alloc\r\nnext\r\n")) << view.Text;
}

// A run the host could not schedule is asked for again by the next wake-up,
// instead of being taken as pending for good.
TEST(LogPump, ARunThatCouldNotBeScheduledIsAskedForAgain) {
  TTextLogView view;
  TTestHost host;
  TLogPump pump(view, host);
  host.ScheduleFails = true;
  pump.HandOff()->AppendLogLine("line");
  host.Turn(pump);
  EXPECT_FALSE(host.Due);
  host.ScheduleFails = false;
  pump.Wake();  // the host coming back by itself
  EXPECT_TRUE(host.Due);
  while (host.Turn(pump)) {
  }
  EXPECT_EQ(view.Text, "line\r\n");
}

// A box that asks for big insertions gets the lines waiting in one.
TEST(LogPump, InsertionsAreAsBigAsTheViewAsks) {
  for (const std::size_t least : {std::size_t(0), std::size_t(4) << 20}) {
    TTextLogView view;
    view.LeastBytes = least;
    TTestHost host;
    TLogPump pump(view, host);
    const std::string line(100, 'x');
    for (int i = 0; i < 10000; ++i) pump.HandOff()->AppendLogLine(line);  // 1 MB
    while (host.Turn(pump)) {
    }
    EXPECT_EQ(view.Text.size(), 10000u * 102);
    EXPECT_EQ(view.Appends == 1, least > 0) << view.Appends;
  }
}

}  // namespace
