#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/LoopbackSockets.h"
#include "tests/support/process/ProcessProbe.h"
#include "tests/support/process/RelayProcess.h"

namespace dbtap::process {
namespace {

using namespace std::chrono_literals;

std::string ThisProgram() {
  char path[4096];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  return std::string(path, length > 0 ? static_cast<std::size_t>(length) : 0);
}

// Bytes one way through the relay, from `from` to `to`.
void ExpectRelayed(int from, int to, const std::vector<std::uint8_t>& bytes) {
  ASSERT_TRUE(test::SendAll(from, bytes));
  std::vector<std::uint8_t> got(bytes.size());
  ASSERT_TRUE(test::ReceiveExactly(to, got.data(), got.size()));
  EXPECT_EQ(got, bytes);
}

// This program as dbtap's relay library, splicing replies and copying them:
// it relays both ways, the probe sees it, it answers SIGUSR1 with its heap,
// and it is gone once ended.
TEST(RelayProcess, HostsTheRelayLibrary) {
  for (const bool splice : {true, false}) {
    SCOPED_TRACE(splice ? "splice" : "copy");
    test::TFd server = test::ListenLoopback();
    ASSERT_TRUE(server.Valid());
    TRelayProcess relay =
        TRelayProcess::Library(ThisProgram(), test::BoundPort(server.Get()), splice);
    ASSERT_TRUE(relay.Running());
    test::TFd client = test::ConnectTo(relay.Port());
    ASSERT_TRUE(client.Valid());
    ASSERT_TRUE(test::WaitReadable(server.Get(), 10s));
    test::TFd accepted(accept(server.Get(), nullptr, nullptr));
    ASSERT_TRUE(accepted.Valid());
    test::SetTimeouts(accepted.Get());
    ExpectRelayed(client.Get(), accepted.Get(), {1, 2, 3, 4, 5, 6, 7, 8});
    ExpectRelayed(accepted.Get(), client.Get(), std::vector<std::uint8_t>(100000, 0x5A));

    const TProcessFigures figures = ProbeProcess(relay.Pid());
    EXPECT_GT(figures.Threads, 1);
    EXPECT_GE(figures.Sockets, 3);  // its listener and both ends of the connection

    relay.Process().Signal(SIGUSR1);
    const std::optional<std::string> heap = relay.Process().ReadLine(10s);
    unsigned long long bytes = 0;
    EXPECT_TRUE(heap && std::sscanf(heap->c_str(), "heap %llu", &bytes) == 1);

    const pid_t pid = relay.Pid();
    relay.End();
    EXPECT_FALSE(relay.Running());
    EXPECT_EQ(ProbeProcess(pid).Threads, 0);
    EXPECT_TRUE(test::ReadUntilClosed(client.Get(), 10s));
  }
}

TEST(RelayProcess, AHostThatNeverListensIsNotRunning) {
  const test::THeldPort nobody;
  const TRelayProcess relay = TRelayProcess::Library("true", nobody.Port());
  EXPECT_FALSE(relay.Running());
  EXPECT_EQ(relay.Port(), 0);
}

}  // namespace
}  // namespace dbtap::process
