// Failures end only the connection they happen on, close both its sides, and
// write nothing to the log; the relay goes on serving everyone else.

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "tests/relay/RelayFixture.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/LoopbackSockets.h"
#include "tests/support/PlatformOnly.h"
#include "tests/support/RequestBytes.h"
#include "tests/support/TestData.h"

namespace dbtap::test {
namespace {

constexpr std::chrono::seconds kCloseBound{5};

// Checks that a relayed connection still carries bytes both ways.
void ExpectEchoes(int fd) {
  const auto ping = AttachRequest("/still/alive.fdb");
  ASSERT_TRUE(SendAll(fd, ping));
  std::vector<std::uint8_t> back(ping.size());
  ASSERT_TRUE(ReceiveExactly(fd, back.data(), back.size()));
  EXPECT_EQ(back, ping);
}

using RelayFailure = TRelayFixture;

TEST_F(RelayFailure, NoServerListeningClosesEachClientAtOnceAndLogsNothing) {
  const THeldPort nobody;
  StartRelay(nobody.Port());
  for (int i = 0; i < 3; ++i) {
    TFd client = ConnectTo(Port());
    ASSERT_TRUE(client.Valid());
    SendAll(client.Get(), AttachRequest("/nobody/home.fdb"));
    std::vector<std::uint8_t> received;
    EXPECT_TRUE(ReadUntilClosed(client.Get(), kCloseBound, &received));
    EXPECT_TRUE(received.empty());
  }
  EXPECT_EQ(connects_.load(), 3u);  // OnConnect runs before the outbound connect
  EXPECT_TRUE(lines_.Lines().empty());
}

// The first byte a client sends picks what the server does with it.
// ('R' needs a server-side reset: POSIX only, see LoopbackSockets.h.)
struct TScriptedServer {
  static constexpr std::size_t kStreamed = 1 << 20;
  std::vector<std::uint8_t> Streamed = RandomBytes(kStreamed, 41);
  std::atomic<int> EndedByPeer{0};

  void Serve(int fd) {
    std::uint8_t command = 0;
    if (!ReceiveExactly(fd, &command, 1)) return;
    if (command == 'E') return Echo(fd);
#ifndef _WIN32
    if (command == 'R') {  // a part of the stream, then a reset
      SendAll(fd, Streamed.data(), kStreamed / 2);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      return AbortConnection(fd);
    }
#endif
    // 'S': stream until the peer goes away
    StreamUntilPeerEnds(fd, Streamed);
    ++EndedByPeer;
  }
};

#ifndef _WIN32
TEST_F(RelayFailure, AServerResetEndsOnlyThatConnection) {
  TScriptedServer script;
  TLoopbackServer server([&](int fd) { script.Serve(fd); });
  StartRelay(server.Port());
  TFd bystander = ConnectTo(Port());
  ASSERT_TRUE(SendAll(bystander.Get(), {'E'}));
  ExpectEchoes(bystander.Get());

  TFd victim = ConnectTo(Port());
  ASSERT_TRUE(SendAll(victim.Get(), {'R'}));
  std::vector<std::uint8_t> received;
  EXPECT_TRUE(ReadUntilClosed(victim.Get(), kCloseBound, &received));
  ASSERT_LE(received.size(), TScriptedServer::kStreamed / 2);
  EXPECT_TRUE(std::equal(received.begin(), received.end(), script.Streamed.begin()));

  ExpectEchoes(bystander.Get());
  TFd newcomer = ConnectTo(Port());
  ASSERT_TRUE(SendAll(newcomer.Get(), {'E'}));
  ExpectEchoes(newcomer.Get());
}
#else
DBTAP_NOT_ON_THIS_PLATFORM(TEST_F, RelayFailure, AServerResetEndsOnlyThatConnection,
                           "POSIX only: the server's reset needs SO_LINGER aborts");
#endif

TEST_F(RelayFailure, AClientAbortClosesTheServerSideAndSparesTheOthers) {
  TScriptedServer script;
  TLoopbackServer server([&](int fd) { script.Serve(fd); });
  StartRelay(server.Port());
  TFd bystander = ConnectTo(Port());
  ASSERT_TRUE(SendAll(bystander.Get(), {'E'}));

  TFd victim = ConnectTo(Port());
  ASSERT_TRUE(SendAll(victim.Get(), {'S'}));
  std::vector<std::uint8_t> some(100000);
  ASSERT_TRUE(ReceiveExactly(victim.Get(), some.data(), some.size()));
  ResetAndClose(victim);

  EXPECT_TRUE(WaitUntil([&] { return script.EndedByPeer == 1; }, kCloseBound));
  ExpectEchoes(bystander.Get());
}

// A client that shuts down its sending side has ended its connection: every
// byte it sent reaches the server, then the server sees the end of the stream
// and the client sees its connection closed.
TEST_F(RelayFailure, AClientHalfCloseEndsBothSides) {
  std::atomic<std::size_t> received{0};
  std::atomic<bool> server_saw_the_end{false};
  TLoopbackServer server([&](int fd) {
    std::uint8_t buffer[4096];
    std::ptrdiff_t got;
    while ((got = Receive(fd, buffer, sizeof buffer)) > 0) received += got;
    server_saw_the_end = got == 0;
  });
  StartRelay(server.Port());
  TFd client = ConnectTo(Port());
  const auto request = AttachRequest("/half/closed.fdb");
  ASSERT_TRUE(SendAll(client.Get(), request));
  ASSERT_TRUE(WaitUntil([&] { return received == request.size(); }, kCloseBound));
  ASSERT_EQ(::shutdown(client.Get(), kShutWrite), 0);

  EXPECT_TRUE(WaitUntil([&] { return server_saw_the_end.load(); }, kCloseBound));
  EXPECT_TRUE(ReadUntilClosed(client.Get(), kCloseBound));
}

// Under Wine, which runs the Windows tests, a reset that comes right behind
// the bytes is at times never reported to the relay's waiting receive (the
// relay before the set-up rework shows the same); there the clients close.
#ifdef _WIN32
constexpr bool kResetsReported = false;
#else
constexpr bool kResetsReported = true;
#endif

// A client that sends its last request and closes or resets at once: the
// relay mostly finds the bytes and the end of the stream waiting together,
// and must end the server side then, not wait for more that never comes.
TEST_F(RelayFailure, AClientThatSendsAndEndsAtOnceEndsTheServerSide) {
  constexpr int kClients = 12;
  std::atomic<int> ended{0};
  TLoopbackServer server([&](int fd) {
    std::uint8_t buffer[4096];
    while (Receive(fd, buffer, sizeof buffer) > 0) {
    }
    ++ended;
  });
  StartRelay(server.Port());
  const auto request = AttachRequest("/last/words.fdb");
  for (int i = 0; i < kClients; ++i) {
    TFd client = ConnectTo(Port());
    ASSERT_TRUE(SendAll(client.Get(), request));
    if (i % 2 == 0 || !kResetsReported) {
      client.Close();
    } else {
      ResetAndClose(client);
    }
  }
  EXPECT_TRUE(WaitUntil([&] { return ended == kClients; }, kCloseBound)) << ended << " ended";
}

TEST_F(RelayFailure, AnOnConnectThatThrowsClosesOnlyThatClient) {
  TLoopbackServer server(Echo);
  install_ = [this](TRelayConnection&) {
    if (connects_ == 1) throw std::runtime_error("refused by the handler");
  };
  StartRelay(server.Port());
  TFd refused = ConnectTo(Port());
  EXPECT_TRUE(ReadUntilClosed(refused.Get(), kCloseBound));
  EXPECT_EQ(server.Accepted(), 0u);

  TFd accepted = ConnectTo(Port());
  ExpectEchoes(accepted.Get());
  EXPECT_TRUE(lines_.Lines().empty());  // the plain handler traces nothing
}

}  // namespace
}  // namespace dbtap::test
