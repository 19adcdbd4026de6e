// Bytes one connection holds because its peer stopped reading belong to it
// alone: with one worker, another connection's traffic goes through the same
// worker buffer meanwhile, and the held bytes must still arrive unchanged.

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "tests/relay/RelayFixture.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/LoopbackSockets.h"
#include "tests/support/TestData.h"

namespace dbtap::test {
namespace {

constexpr std::size_t kHeldStream = 8 << 20;
constexpr std::size_t kBusyStream = 4 << 20;

// Each byte tells its own position, so a byte from elsewhere, or in the wrong place, shows.
std::uint8_t PatternByte(std::size_t position) {
  const std::size_t word = position / 4;
  return static_cast<std::uint8_t>(word >> (8 * (position % 4)) ^ (position % 4) * 0x55);
}

std::vector<std::uint8_t> Pattern(std::size_t length) {
  std::vector<std::uint8_t> bytes(length);
  for (std::size_t i = 0; i < length; ++i) bytes[i] = PatternByte(i);
  return bytes;
}

// Reads `length` bytes and returns the first position that breaks the
// pattern, `length` when all are right, or the count read when the stream ended early.
std::size_t FirstWrongByte(int fd, std::size_t length) {
  std::vector<std::uint8_t> chunk(65536);
  std::size_t position = 0;
  while (position < length) {
    const std::ptrdiff_t got = Receive(fd, chunk.data(), std::min(chunk.size(), length - position));
    if (got <= 0) return position;
    for (std::ptrdiff_t i = 0; i < got; ++i, ++position) {
      if (chunk[static_cast<std::size_t>(i)] != PatternByte(position)) return position;
    }
  }
  return position;
}

// True once `count` has moved and then not moved for a while: the stream is stuck.
bool Stalled(const std::function<std::size_t()>& count) {
  return WaitUntil(
      [&] {
        const std::size_t before = count();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return before > 0 && count() == before;
      },
      kSocketTimeout);
}

// Echoes a different stream through the same worker, block after block.
void RunBusyConnection(std::uint16_t port) {
  const auto data = RandomBytes(kBusyStream, 61);
  TFd client = ConnectTo(port);
  ASSERT_TRUE(client.Valid());
  std::thread sender([&] { SendAll(client.Get(), data); });
  std::vector<std::uint8_t> back(data.size());
  const bool complete = ReceiveExactly(client.Get(), back.data(), back.size());
  sender.join();
  ASSERT_TRUE(complete);
  EXPECT_EQ(back, data);
}

// The first connection is the one whose reader stops; every later one echoes.
class RelayHeldBlock : public TRelayFixture {
 protected:
  void StartOneWorkerRelay(std::uint16_t mapped_port) {
    TRelaySettings settings = SettingsFor(mapped_port);
    settings.WorkerThreads = 1;
    StartRelay(settings);
  }

  std::atomic<bool> reading_{false};
  std::atomic<std::size_t> first_wrong_{0};
  std::atomic<bool> checked_{false};
  std::atomic<int> accepted_{0};
};

// The server stops reading the first connection, so the relay holds the rest
// of a client block (the recording handler sees a send refused or cut short).
TEST_F(RelayHeldBlock, AHeldRequestBlockReachesTheServerUnchanged) {
  TLoopbackServer server(
      [&](int fd) {
        if (accepted_++ > 0) return Echo(fd);
        WaitUntil([&] { return reading_.load(); }, kSocketTimeout);
        first_wrong_ = FirstWrongByte(fd, kHeldStream);
        checked_ = true;
      },
      4096);
  StartOneWorkerRelay(server.Port());
  const auto data = Pattern(kHeldStream);
  TFd held = ConnectTo(Port());
  ASSERT_TRUE(held.Valid());
  std::thread sender([&] { SendAll(held.Get(), data); });
  const auto sends = WaitForSendLog(0);
  ASSERT_TRUE(sends);
  ASSERT_TRUE(WaitUntil([&] { return sends->HeldBack(); }, kSocketTimeout));

  RunBusyConnection(Port());
  reading_ = true;
  sender.join();
  ASSERT_TRUE(WaitUntil([&] { return checked_.load(); }, kSocketTimeout));
  EXPECT_EQ(first_wrong_.load(), kHeldStream) << "the first wrong byte's position";
}

// The client stops reading the first connection, so the relay holds the rest
// of a reply: in its buffer when the handler receives every reply (the
// recording one), in its pipe when replies may move socket to socket (the
// plain one, on Linux).
class RelayHeldReply : public RelayHeldBlock, public ::testing::WithParamInterface<bool> {};

TEST_P(RelayHeldReply, AHeldReplyReachesTheClientUnchanged) {
  if (GetParam()) install_ = [](TRelayConnection&) {};
  const auto data = Pattern(kHeldStream);
  std::atomic<std::size_t> sent{0};
  TLoopbackServer server([&](int fd) {
    if (accepted_++ > 0) return Echo(fd);
    for (std::size_t offset = 0; offset < data.size(); offset += 4096) {
      if (!SendAll(fd, data.data() + offset, std::min<std::size_t>(4096, data.size() - offset)))
        return;
      sent = offset + 4096;
    }
  });
  StartOneWorkerRelay(server.Port());
  TFd held = ConnectTo(Port());
  ASSERT_TRUE(held.Valid());
  ASSERT_TRUE(Stalled([&] { return sent.load(); }));

  RunBusyConnection(Port());
  EXPECT_EQ(FirstWrongByte(held.Get(), kHeldStream), kHeldStream)
      << "the first wrong byte's position";
}

INSTANTIATE_TEST_SUITE_P(Handlers, RelayHeldReply, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Plain" : "Recording"; });

}  // namespace
}  // namespace dbtap::test
