// The hand-off's bound: relay threads wait when the window falls behind,
// never once closing has begun, and the main thread never waits.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "app/core/LogHandOff.h"
#include "tests/support/TestData.h"

using namespace dbtap;
using dbtap::test::WaitUntil;
using namespace std::chrono_literals;

namespace {

const std::string kLine(40, 'x');
// Room for three batches: lines beyond that wait.
const std::size_t kBound = 3 * TLogBatch::RoomFor(kLine);
constexpr int kThreads = 4;
constexpr int kLinesEach = 20000;  // together far more than the bound holds

// Relay-like threads appending as fast as they can; Wait() tells whether all
// of them ended within the time.
class TFlood {
 public:
  explicit TFlood(TLogHandOff& hand_off) {
    for (int t = 0; t < kThreads; ++t)
      ended_.push_back(std::async(std::launch::async, [&hand_off] {
        for (int i = 0; i < kLinesEach; ++i) hand_off.AppendLogLine(kLine);
      }));
  }
  ~TFlood() { Wait(60s); }
  bool Wait(std::chrono::milliseconds bound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    for (auto& ended : ended_)
      if (ended.wait_until(deadline) != std::future_status::ready) return false;
    return true;
  }

 private:
  std::vector<std::future<void>> ended_;
};

std::size_t Lines(const TLogBatches& batches) {
  std::size_t lines = 0;
  for (const TLogBatch& batch : batches) lines += batch.Size();
  return lines;
}

TEST(LogHandOff, AFloodWaitsAtTheBoundAndGoesOnAsTheWindowTakesLines) {
  std::atomic<int> wakes{0};
  TLogHandOff hand_off(kBound, [&] {
    ++wakes;
    return true;
  });
  TFlood flood(hand_off);
  // The window takes nothing: every thread comes to wait.
  EXPECT_TRUE(WaitUntil([&] { return hand_off.Waiting() == kThreads; }, 10s));
  EXPECT_LE(hand_off.PeakBytes(), kBound);
  EXPECT_GT(hand_off.PeakBytes(), kBound - TLogBatch::RoomFor(kLine));

  std::size_t shown = 0;
  while (shown < std::size_t(kThreads) * kLinesEach) {
    TLogBatches taken = hand_off.Take();
    shown += Lines(taken);
    for (TLogBatch& batch : taken) hand_off.Release(batch);
    std::this_thread::sleep_for(1ms);
  }
  EXPECT_TRUE(flood.Wait(10s));
  EXPECT_LE(hand_off.PeakBytes(), kBound);
  EXPECT_GT(wakes, 0);
}

// Lines handed over in one call stay together and in order, whatever other
// threads hand over meanwhile, also when the call waits at the bound.
TEST(LogHandOff, LinesOfOneCallStayTogether) {
  TLogHandOff hand_off(kBound, [] { return true; });
  std::vector<std::future<void>> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.push_back(std::async(std::launch::async, [&hand_off, t] {
      const std::string tag = std::to_string(t);
      const std::string lines[] = {tag + " first" + kLine, tag + " second", tag + " third"};
      const std::string_view views[] = {lines[0], lines[1], lines[2]};
      for (int i = 0; i < kLinesEach / 3; ++i) hand_off.AppendLogLine(views);
    }));
  std::vector<std::string> shown;
  while (shown.size() < std::size_t(kThreads) * (kLinesEach / 3) * 3) {
    TLogBatches taken = hand_off.Take();
    for (TLogBatch& batch : taken) {
      for (std::size_t i = 0; i < batch.Size(); ++i) shown.emplace_back(batch[i].Text);
      hand_off.Release(batch);
    }
  }
  for (auto& thread : threads) ASSERT_EQ(thread.wait_for(10s), std::future_status::ready);
  for (std::size_t i = 0; i < shown.size(); i += 3) {
    const std::string tag = shown[i].substr(0, shown[i].find(' '));
    ASSERT_EQ(shown[i], tag + " first" + kLine) << i;
    ASSERT_EQ(shown[i + 1], tag + " second") << i;
    ASSERT_EQ(shown[i + 2], tag + " third") << i;
  }
}

TEST(LogHandOff, ClosingLetsEveryWaitingThreadGoAndDropsTheirLines) {
  TLogHandOff hand_off(kBound, [] { return true; });
  TFlood flood(hand_off);
  ASSERT_TRUE(WaitUntil([&] { return hand_off.Waiting() == kThreads; }, 10s));
  hand_off.Close();
  EXPECT_TRUE(flood.Wait(2s));
  EXPECT_EQ(hand_off.Waiting(), 0);
  EXPECT_TRUE(hand_off.Take().empty());
  hand_off.AppendLogLine(kLine);  // after closing: returns at once, dropped
  EXPECT_TRUE(hand_off.Take().empty());
}

TEST(LogHandOff, TheMainThreadNeverWaits) {
  auto main_thread = std::async(std::launch::async, [] {
    TLogHandOff hand_off(kBound, [] { return true; });  // created on this thread: its main thread
    for (int i = 0; i < kLinesEach; ++i) hand_off.AppendLogLine(kLine);
    return Lines(hand_off.Take());
  });
  ASSERT_EQ(main_thread.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(main_thread.get(), std::size_t(kLinesEach));
}

TEST(LogHandOff, ALineBiggerThanTheBoundGoesInAlone) {
  TLogHandOff hand_off(kBound, [] { return true; });
  const std::string huge(2 * kBound, 'h');
  auto relay_thread = std::async(std::launch::async, [&] {
    hand_off.AppendLogLine(huge);
    hand_off.AppendLogLine(kLine);  // waits until the huge line is released
  });
  ASSERT_EQ(relay_thread.wait_for(200ms), std::future_status::timeout);
  TLogBatches taken = hand_off.Take();
  ASSERT_EQ(Lines(taken), 1u);
  EXPECT_EQ(taken[0][0].Text.size(), huge.size());
  hand_off.Release(taken[0]);
  ASSERT_EQ(relay_thread.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(Lines(hand_off.Take()), 1u);
}

// A wake-up that could not be sent is not taken as sent: the next line asks
// again, until one gets through; after that, lines ride on it until the main
// thread takes them.
TEST(LogHandOff, AWakeUpThatFailedIsAskedForAgain) {
  int asked = 0;
  bool delivered = false;
  TLogHandOff hand_off(kBound, [&] {
    ++asked;
    return delivered;
  });
  hand_off.AppendLogLine("first");
  hand_off.AppendLogLine("second");
  EXPECT_EQ(asked, 2);
  delivered = true;
  hand_off.AppendLogLine("third");
  hand_off.AppendLogLine("fourth");
  EXPECT_EQ(asked, 3);
  EXPECT_EQ(Lines(hand_off.Take()), 4u);
}

}  // namespace
