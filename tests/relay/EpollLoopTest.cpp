// The relay's own event loop on Linux, on pairs of connected sockets.

#include <gtest/gtest.h>

#include "tests/support/PlatformOnly.h"

#ifdef __linux__
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "relay/platform/EpollLoop.h"
#include "tests/support/LoopbackSockets.h"
#endif

namespace dbtap {
namespace {

#ifdef __linux__

using namespace std::chrono_literals;
using test::TFd;

// Far above anything here takes: only a loop that waits for an event that
// never comes runs into it.
constexpr auto kBound = 10s;

struct TSocketPair {
  TSocketPair() {
    int ends[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, ends), 0);
    watched = TFd(ends[0]);
    peer = TFd(ends[1]);
  }
  TFd watched;
  TFd peer;
};

// Runs the loop until a completion stops it; false when it had to be stopped
// after kBound.
bool RunUntilStopped(TEpollLoop& loop) {
  std::mutex mutex;
  std::condition_variable ended;
  bool done = false;
  bool timed_out = false;
  std::thread watchdog([&] {
    std::unique_lock lock(mutex);
    if (!ended.wait_for(lock, kBound, [&] { return done; })) {
      timed_out = true;
      loop.Stop();
    }
  });
  loop.Run();
  {
    std::lock_guard lock(mutex);
    done = true;
  }
  ended.notify_all();
  watchdog.join();
  return !timed_out;
}

// A loop with one socket of a connected pair registered.
class EpollLoop : public testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(watch_, TEpollLoop::kNoWatch); }

  TEpollLoop loop_;
  TSocketPair pair_;
  TEpollLoop::TWatch watch_ = loop_.Watch(pair_.watched.Get());
};

void Write(const TFd& fd, std::size_t length) {
  const std::vector<std::uint8_t> bytes(length, 0x5a);
  ASSERT_EQ(::send(fd.Get(), bytes.data(), length, MSG_DONTWAIT), static_cast<ssize_t>(length));
}

// A receive that filled its buffer leaves bytes behind that no new event will
// announce: the next receive is tried at once. One that came short waits for
// the next bytes.
TEST_F(EpollLoop, AFullReceiveIsFollowedAtOnceAndAShortOneWaitsForMore) {
  Write(pair_.peer, 250);
  std::uint8_t buffer[100];
  std::vector<std::size_t> lengths;
  std::thread writer;
  std::function<void(int, std::size_t)> done = [&](int error, std::size_t length) {
    EXPECT_EQ(error, 0);
    lengths.push_back(length);
    if (lengths.size() == 3) {
      // drained: the next bytes come later, from another thread
      writer = std::thread([&] { Write(pair_.peer, 7); });
    }
    if (lengths.size() == 4) return loop_.Stop();
    loop_.Receive(watch_, buffer, sizeof buffer, done);
  };
  loop_.Receive(watch_, buffer, sizeof buffer, done);
  const bool stopped = RunUntilStopped(loop_);
  if (writer.joinable()) writer.join();
  ASSERT_TRUE(stopped) << lengths.size() << " receives completed";
  EXPECT_EQ(lengths, (std::vector<std::size_t>{100, 100, 50, 7}));
}

// Bytes and the peer's end reported together: the short receive of the bytes
// must not wait for a report that never comes again.
TEST_F(EpollLoop, BytesFollowedByThePeersEndAreReceivedToTheEnd) {
  Write(pair_.peer, 50);
  ::shutdown(pair_.peer.Get(), SHUT_WR);
  std::uint8_t buffer[100];
  std::vector<std::size_t> lengths;
  std::function<void(int, std::size_t)> done = [&](int error, std::size_t length) {
    EXPECT_EQ(error, 0);
    lengths.push_back(length);
    if (length == 0) return loop_.Stop();
    loop_.Receive(watch_, buffer, sizeof buffer, done);
  };
  loop_.Receive(watch_, buffer, sizeof buffer, done);
  ASSERT_TRUE(RunUntilStopped(loop_));
  EXPECT_EQ(lengths, (std::vector<std::size_t>{50, 0}));
}

// Fills the socket's send buffer: the next send would wait.
void FillSendBuffer(const TFd& fd) {
  const std::vector<std::uint8_t> bytes(64 * 1024, 0x11);
  while (::send(fd.Get(), bytes.data(), bytes.size(), MSG_DONTWAIT) > 0) {
  }
  ASSERT_EQ(errno, EAGAIN);
}

TEST_F(EpollLoop, AWaitForWritabilityEndsOnceThePeerMakesRoom) {
  FillSendBuffer(pair_.watched);
  std::atomic<int> result{-1};
  loop_.WaitWritable(watch_, [&](int error) {
    result = error;
    loop_.Stop();
  });
  std::thread reader([&] {
    std::uint8_t buffer[64 * 1024];
    for (auto until = std::chrono::steady_clock::now() + kBound;
         result < 0 && std::chrono::steady_clock::now() < until;) {
      if (::recv(pair_.peer.Get(), buffer, sizeof buffer, MSG_DONTWAIT) <= 0)
        std::this_thread::yield();
    }
  });
  const bool stopped = RunUntilStopped(loop_);
  reader.join();
  ASSERT_TRUE(stopped);
  EXPECT_EQ(result, 0);
}

// A hang-up reported while nothing waited to write is not reported again: a
// later wait must end all the same.
TEST_F(EpollLoop, AWaitOnASocketThatHungUpEnds) {
  FillSendBuffer(pair_.watched);
  pair_.peer.Close();
  std::uint8_t buffer[16];
  bool waited = false;
  loop_.Receive(watch_, buffer, sizeof buffer, [&](int, std::size_t length) {
    EXPECT_EQ(length, 0u);  // the end, reported with the hang-up
    loop_.Post([&] {        // on a later turn than the report
      loop_.WaitWritable(watch_, [&](int) {
        waited = true;
        loop_.Stop();
      });
    });
  });
  ASSERT_TRUE(RunUntilStopped(loop_));
  EXPECT_TRUE(waited);
}

// Forgetting a socket completes its pending operations with ECANCELED, never
// inside the call: the caller may be in the middle of ending their owner.
TEST_F(EpollLoop, ForgettingCancelsWhatIsPendingLater) {
  FillSendBuffer(pair_.watched);
  std::uint8_t buffer[16];
  std::vector<int> errors;
  loop_.Receive(watch_, buffer, sizeof buffer,
                [&](int error, std::size_t) { errors.push_back(error); });
  loop_.WaitWritable(watch_, [&](int error) {
    errors.push_back(error);
    loop_.Stop();
  });
  loop_.Post([&] {
    loop_.Forget(watch_);
    EXPECT_TRUE(errors.empty());
    Write(pair_.peer, 5);  // no longer this loop_'s business
  });
  ASSERT_TRUE(RunUntilStopped(loop_));
  EXPECT_EQ(errors, (std::vector<int>{ECANCELED, ECANCELED}));
}

// What a pending completion holds may forget further sockets as it goes: the
// loop_'s end drops it all, once, whatever it was waiting for.
TEST(EpollLoopEnd, ItsEndDropsWhatIsPendingAndWhatThatHolds) {
  int dropped = 0;
  struct THolder {
    THolder(TEpollLoop& loop, TEpollLoop::TWatch watch, int& dropped)
        : loop(loop), watch(watch), dropped(dropped) {}
    ~THolder() {
      loop.Forget(watch);
      ++dropped;
    }
    TEpollLoop& loop;
    TEpollLoop::TWatch watch;
    int& dropped;
  };
  TSocketPair first;
  TSocketPair second;
  {
    TEpollLoop loop;
    const TEpollLoop::TWatch watch = loop.Watch(first.watched.Get());
    const TEpollLoop::TWatch other = loop.Watch(second.watched.Get());
    auto holder = std::make_shared<THolder>(loop, other, dropped);
    static std::uint8_t buffer[16];
    loop.Receive(watch, buffer, sizeof buffer, [holder](int, std::size_t) { ADD_FAILURE(); });
    loop.Receive(other, buffer, sizeof buffer, [holder](int, std::size_t) { ADD_FAILURE(); });
    loop.Post([holder] { ADD_FAILURE(); });
    holder.reset();
  }
  EXPECT_EQ(dropped, 1);
}

#else
constexpr const char* kLinuxOnly = "Linux only: the relay's own event loop is Linux's";
DBTAP_NOT_ON_THIS_PLATFORM(TEST, EpollLoop, AFullReceiveIsFollowedAtOnceAndAShortOneWaitsForMore,
                           kLinuxOnly);
DBTAP_NOT_ON_THIS_PLATFORM(TEST, EpollLoop, BytesFollowedByThePeersEndAreReceivedToTheEnd,
                           kLinuxOnly);
DBTAP_NOT_ON_THIS_PLATFORM(TEST, EpollLoop, AWaitForWritabilityEndsOnceThePeerMakesRoom,
                           kLinuxOnly);
DBTAP_NOT_ON_THIS_PLATFORM(TEST, EpollLoop, AWaitOnASocketThatHungUpEnds, kLinuxOnly);
DBTAP_NOT_ON_THIS_PLATFORM(TEST, EpollLoop, ForgettingCancelsWhatIsPendingLater, kLinuxOnly);
DBTAP_NOT_ON_THIS_PLATFORM(TEST, EpollLoopEnd, ItsEndDropsWhatIsPendingAndWhatThatHolds,
                           kLinuxOnly);
#endif

}  // namespace
}  // namespace dbtap
