// The hand-off's bound: relay threads wait when the window falls behind,
// never once closing has begun, and the main thread never waits.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "LogHandOff.h"

using namespace dbtap;
using namespace std::chrono_literals;

namespace {

const std::string Line(40, 'x');
// Room for three batches: lines beyond that wait.
const std::size_t Bound = 3 * TLogBatch::RoomFor(Line);
constexpr int Threads = 4;
constexpr int LinesEach = 20000;  // together far more than the bound holds

// Relay-like threads appending as fast as they can; Wait() tells whether all
// of them ended within the time.
class TFlood {
 public:
  explicit TFlood(TLogHandOff& handOff) {
    for (int t = 0; t < Threads; ++t)
      ended_.push_back(std::async(std::launch::async, [&handOff] {
        for (int i = 0; i < LinesEach; ++i) handOff.AppendLogLine(Line);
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
  TLogHandOff handOff(Bound, [&] {
    ++wakes;
    return true;
  });
  TFlood flood(handOff);
  EXPECT_FALSE(flood.Wait(300ms));  // the window takes nothing: the threads wait
  EXPECT_LE(handOff.PeakBytes(), Bound);
  EXPECT_GT(handOff.PeakBytes(), Bound - TLogBatch::RoomFor(Line));

  std::size_t shown = 0;
  while (shown < std::size_t(Threads) * LinesEach) {
    TLogBatches taken = handOff.Take();
    shown += Lines(taken);
    for (TLogBatch& batch : taken) handOff.Release(batch);
    std::this_thread::sleep_for(1ms);
  }
  EXPECT_TRUE(flood.Wait(10s));
  EXPECT_LE(handOff.PeakBytes(), Bound);
  EXPECT_GT(wakes, 0);
}

// Lines handed over in one call stay together and in order, whatever other
// threads hand over meanwhile, also when the call waits at the bound.
TEST(LogHandOff, LinesOfOneCallStayTogether) {
  TLogHandOff handOff(Bound, [] { return true; });
  std::vector<std::future<void>> threads;
  for (int t = 0; t < Threads; ++t)
    threads.push_back(std::async(std::launch::async, [&handOff, t] {
      const std::string tag = std::to_string(t);
      const std::string lines[] = {tag + " first" + Line, tag + " second", tag + " third"};
      const std::string_view views[] = {lines[0], lines[1], lines[2]};
      for (int i = 0; i < LinesEach / 3; ++i) handOff.AppendLogLines(views);
    }));
  std::vector<std::string> shown;
  while (shown.size() < std::size_t(Threads) * (LinesEach / 3) * 3) {
    TLogBatches taken = handOff.Take();
    for (TLogBatch& batch : taken) {
      for (std::size_t i = 0; i < batch.Size(); ++i) shown.emplace_back(batch[i].Text);
      handOff.Release(batch);
    }
  }
  for (auto& thread : threads) ASSERT_EQ(thread.wait_for(10s), std::future_status::ready);
  for (std::size_t i = 0; i < shown.size(); i += 3) {
    const std::string tag = shown[i].substr(0, shown[i].find(' '));
    ASSERT_EQ(shown[i], tag + " first" + Line) << i;
    ASSERT_EQ(shown[i + 1], tag + " second") << i;
    ASSERT_EQ(shown[i + 2], tag + " third") << i;
  }
}

TEST(LogHandOff, ClosingLetsEveryWaitingThreadGoAndDropsTheirLines) {
  TLogHandOff handOff(Bound, [] { return true; });
  TFlood flood(handOff);
  ASSERT_FALSE(flood.Wait(200ms));
  handOff.Close();
  EXPECT_TRUE(flood.Wait(2s));
  EXPECT_TRUE(handOff.Take().empty());
  handOff.AppendLogLine(Line);  // after closing: returns at once, dropped
  EXPECT_TRUE(handOff.Take().empty());
}

TEST(LogHandOff, TheMainThreadNeverWaits) {
  auto mainThread = std::async(std::launch::async, [] {
    TLogHandOff handOff(Bound, [] { return true; });  // created on this thread: its main thread
    for (int i = 0; i < LinesEach; ++i) handOff.AppendLogLine(Line);
    return Lines(handOff.Take());
  });
  ASSERT_EQ(mainThread.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(mainThread.get(), std::size_t(LinesEach));
}

TEST(LogHandOff, ALineBiggerThanTheBoundGoesInAlone) {
  TLogHandOff handOff(Bound, [] { return true; });
  const std::string huge(2 * Bound, 'h');
  auto relayThread = std::async(std::launch::async, [&] {
    handOff.AppendLogLine(huge);
    handOff.AppendLogLine(Line);  // waits until the huge line is released
  });
  ASSERT_EQ(relayThread.wait_for(200ms), std::future_status::timeout);
  TLogBatches taken = handOff.Take();
  ASSERT_EQ(Lines(taken), 1u);
  EXPECT_EQ(taken[0][0].Text.size(), huge.size());
  handOff.Release(taken[0]);
  ASSERT_EQ(relayThread.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(Lines(handOff.Take()), 1u);
}

// A wake-up that could not be sent is not taken as sent: the next line asks
// again, until one gets through; after that, lines ride on it until the main
// thread takes them.
TEST(LogHandOff, AWakeUpThatFailedIsAskedForAgain) {
  int asked = 0;
  bool delivered = false;
  TLogHandOff handOff(Bound, [&] {
    ++asked;
    return delivered;
  });
  handOff.AppendLogLine("first");
  handOff.AppendLogLine("second");
  EXPECT_EQ(asked, 2);
  delivered = true;
  handOff.AppendLogLine("third");
  handOff.AppendLogLine("fourth");
  EXPECT_EQ(asked, 3);
  EXPECT_EQ(Lines(handOff.Take()), 4u);
}

}  // namespace
