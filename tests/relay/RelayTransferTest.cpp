// Bytes cross the relay unchanged in both directions, whatever the I/O
// handler: the plain one and the trace handler let replies move socket to
// socket, a handler that overrides Receive gets every reply through it.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <random>
#include <thread>

#include "relay/TraceConnection.h"
#include "tests/relay/RelayFixture.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/LoopbackSockets.h"
#include "tests/support/TestData.h"

namespace dbtap::test {
namespace {

// Selects what SetUp installs on relay connections; each TEST_P body below runs once for each of
// the three kinds.
enum class THandlerKind { Plain, Trace, Recording };

// Totals shared by the echo threads and the test thread; take mutex before touching seen or bytes.
// The checksum depends on byte order, so it can be compared with the sent data only when a single
// connection feeds it.
struct TEchoSide {
  std::mutex mutex;
  TChecksum seen;
  std::uint64_t bytes = 0;
};

// Echoes what arrives in chunks of random size and keeps a checksum of it.
TLoopbackServer::TServe ChecksummingEcho(TEchoSide& side) {
  return [&side](int fd) {
    std::mt19937 random(fd);
    std::vector<std::uint8_t> chunk(200000);
    for (;;) {
      // Gives 1 to 200000. Zero must not occur, because a receive of no bytes returns 0 and would
      // be taken for the peer's close.
      const std::size_t want = 1 + random() % chunk.size();
      const std::ptrdiff_t received = Receive(fd, chunk.data(), want);
      if (received <= 0) return;
      {
        // Counting comes before echoing, so once the client holds the last echoed byte, the totals
        // already include it.
        std::lock_guard lock(side.mutex);
        side.seen.Add(chunk.data(), static_cast<std::size_t>(received));
        side.bytes += static_cast<std::uint64_t>(received);
      }
      if (!SendAll(fd, chunk.data(), static_cast<std::size_t>(received))) return;
    }
  };
}

// Writes `data` in blocks of random size, now and then pausing.
void SendInRandomBlocks(int fd, const std::vector<std::uint8_t>& data, std::uint32_t seed) {
  std::mt19937 random(seed);
  std::size_t offset = 0;
  while (offset < data.size()) {
    // A block is 1 to 150000 bytes, cut to what remains: with 1000 bytes left, a draw of 70000
    // sends 1000.
    const std::size_t length = std::min<std::size_t>(1 + random() % 150000, data.size() - offset);
    if (!SendAll(fd, data.data() + offset, length)) return;
    offset += length;
    if (random() % 16 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// Reads `length` bytes in pieces of random size, sometimes slowly, and checksums them.
bool ReceiveSlowly(int fd, std::size_t length, std::uint32_t seed, TChecksum& checksum) {
  std::mt19937 random(seed);
  std::vector<std::uint8_t> chunk(100000);
  while (length > 0) {
    // Capping at `length` leaves surplus bytes in the socket, where
    // AbortedDownloadsLeaveNothingForTheNextClients looks for them afterwards.
    const std::size_t want = std::min<std::size_t>(1 + random() % chunk.size(), length);
    const std::ptrdiff_t received = Receive(fd, chunk.data(), want);
    if (received <= 0) return false;
    checksum.Add(chunk.data(), static_cast<std::size_t>(received));
    length -= static_cast<std::size_t>(received);
    if (random() % 32 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

class RelayTransfer : public TRelayFixture, public ::testing::WithParamInterface<THandlerKind> {
 protected:
  void SetUp() override {
    switch (GetParam()) {
      case THandlerKind::Plain:
        // An empty installer replaces the fixture's recorder, so the connection keeps the handler
        // it came with.
        install_ = [](TRelayConnection&) {};
        break;
      case THandlerKind::Trace:
        install_ = [this](TRelayConnection& connection) {
          connection.SetIOHandler(std::make_unique<TTraceConnection>(lines_));
        };
        break;
      case THandlerKind::Recording:
        break;  // the fixture's recorder must see replies, so they go through Receive
    }
  }
};

TEST_P(RelayTransfer, LargeRandomEchoArrivesUnchangedBothWays) {
  // The echo threads hold a reference to this, so it is declared ahead of the server and outlives
  // its destructor, which joins them.
  TEchoSide server_side;
  TLoopbackServer server(ChecksummingEcho(server_side));
  StartRelay(server.Port());
  const auto data = RandomBytes(24 << 20, 7);
  TChecksum sent;
  sent.Add(data.data(), data.size());

  TFd client = ConnectTo(Port());
  ASSERT_TRUE(client.Valid());
  // Sending needs a thread of its own: if 24 MiB were written before anything was read, the echoed
  // bytes would fill the buffers on the way back and both directions would stall until the socket
  // timeouts.
  std::thread sender([&] { SendInRandomBlocks(client.Get(), data, 11); });
  TChecksum echoed;
  // The result is kept instead of asserted here, because returning from the test with `sender`
  // still joinable would end the program.
  const bool complete = ReceiveSlowly(client.Get(), data.size(), 13, echoed);
  sender.join();

  EXPECT_TRUE(complete);
  EXPECT_EQ(echoed.value, sent.value);
  std::lock_guard lock(server_side.mutex);
  EXPECT_EQ(server_side.bytes, data.size());
  EXPECT_EQ(server_side.seen.value, sent.value);
}

TEST_P(RelayTransfer, LargeDownloadToASlowReaderArrivesUnchanged) {
  const auto data = RandomBytes(32 << 20, 17);
  // Nothing shuts this direction down after the data, so the reader has to stop by byte count.
  TLoopbackServer server([&](int fd) { SendInRandomBlocks(fd, data, 19); });
  StartRelay(server.Port());
  TChecksum sent;
  sent.Add(data.data(), data.size());

  TFd client = ConnectTo(Port());
  ASSERT_TRUE(client.Valid());
  TChecksum received;
  EXPECT_TRUE(ReceiveSlowly(client.Get(), data.size(), 23, received));
  EXPECT_EQ(received.value, sent.value);
}

// Clients that abort while replies are under way must leave nothing behind
// in what their worker lends to the next connection.
TEST_P(RelayTransfer, AbortedDownloadsLeaveNothingForTheNextClients) {
  const auto data = RandomBytes(4 << 20, 29);
  TLoopbackServer server([&](int fd) {
    // Server descriptors stay open after serve returns, so without this shutdown the reader would
    // not see the end and ReadUntilClosed would give up after 5 seconds.
    if (SendAll(fd, data)) ::shutdown(fd, kShutWrite);
  });
  StartRelay(server.Port());
  TChecksum sent;
  sent.Add(data.data(), data.size());

  for (int round = 0; round < 3; ++round) {
    std::vector<TFd> aborted;
    for (int i = 0; i < 6; ++i) {
      aborted.push_back(ConnectTo(Port()));
      // Reading 50000 of the 4194304 bytes proves the reply is flowing while most of it is still
      // to be delivered.
      std::vector<std::uint8_t> some(50000);
      ASSERT_TRUE(ReceiveExactly(aborted.back().Get(), some.data(), some.size()));
    }
    for (auto& client : aborted) ResetAndClose(client);
    for (int i = 0; i < 4; ++i) {
      TFd client = ConnectTo(Port());
      TChecksum received;
      ASSERT_TRUE(ReceiveSlowly(client.Get(), data.size(), 31 + i, received));
      EXPECT_EQ(received.value, sent.value) << "round " << round << ", client " << i;
      // With the full length already read, whatever arrives before the close is surplus, such as
      // bytes left over from an aborted connection.
      std::vector<std::uint8_t> extra;
      EXPECT_TRUE(ReadUntilClosed(client.Get(), std::chrono::seconds(5), &extra));
      EXPECT_TRUE(extra.empty());
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Handlers, RelayTransfer,
                         ::testing::Values(THandlerKind::Plain, THandlerKind::Trace,
                                           THandlerKind::Recording),
                         [](const auto& info) {
                           switch (info.param) {
                             case THandlerKind::Plain:
                               return "Plain";
                             case THandlerKind::Trace:
                               return "Trace";
                             default:
                               return "Recording";
                           }
                         });

using RelayManyClients = TRelayFixture;

// Every client gets its own outbound connection and its own handler, and each
// handler sees exactly its own client's bytes.
TEST_F(RelayManyClients, EachClientHasItsOwnHandlerAndStream) {
  constexpr int kClients = 64;
  constexpr std::size_t kBytes = 256 << 10;
  TLoopbackServer server(Echo);
  StartRelay(server.Port());

  std::vector<std::vector<std::uint8_t>> streams;
  for (int i = 0; i < kClients; ++i) {
    streams.push_back(RandomBytes(kBytes, 100 + i));
    // Handlers may not come in client order, so the first 4 bytes carry the client's index, which
    // the check below reads back to find the matching stream.
    std::memcpy(streams.back().data(), &i, sizeof i);  // distinct beginnings
  }
  // Each thread writes its own int; a vector<bool> would pack neighbours into shared words and
  // make these writes race.
  std::vector<int> echoed_intact(kClients, 0);
  std::vector<std::thread> clients;
  for (int i = 0; i < kClients; ++i) {
    clients.emplace_back([&, i] {
      TFd client = ConnectTo(Port());
      if (!client.Valid()) return;
      std::thread sender([&] { SendInRandomBlocks(client.Get(), streams[i], 200 + i); });
      std::vector<std::uint8_t> back(kBytes);
      const bool complete = ReceiveExactly(client.Get(), back.data(), back.size());
      sender.join();
      echoed_intact[i] = complete && back == streams[i];
    });
  }
  for (auto& client : clients) client.join();

  EXPECT_EQ(std::count(echoed_intact.begin(), echoed_intact.end(), 1), kClients);
  const auto logs = SendLogs();
  ASSERT_EQ(logs.size(), static_cast<std::size_t>(kClients));
  for (const auto& log : logs) {
    // The record of a send is kept after the bytes are on their way.
    WaitUntil([&] { return log->BytesTaken() >= kBytes; }, kSocketTimeout);
  }
  std::map<int, int> handlers_per_client;
  for (const auto& log : logs) {
    std::vector<std::uint8_t> taken;
    for (const auto& call : log->Calls()) {
      // A failed send, with a negative Result, contributes nothing, and a partial one only its
      // accepted front: 400 taken of 1000 adds the first 400 bytes.
      const auto result = std::max<std::ptrdiff_t>(call.Result, 0);
      taken.insert(taken.end(), call.Bytes.begin(), call.Bytes.begin() + result);
    }
    ASSERT_EQ(taken.size(), kBytes);
    int id;
    std::memcpy(&id, taken.data(), sizeof id);
    // Checked before indexing, as a mixed-up stream could yield any number.
    ASSERT_TRUE(id >= 0 && id < kClients);
    EXPECT_EQ(taken, streams[id]);
    ++handlers_per_client[id];
  }
  // There are 64 logs, so 64 distinct ids mean that no client had two handlers and none went
  // without.
  EXPECT_EQ(handlers_per_client.size(), static_cast<std::size_t>(kClients));
}

}  // namespace
}  // namespace dbtap::test
