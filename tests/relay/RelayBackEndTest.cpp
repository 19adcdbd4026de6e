// Linux: where the kernel allows io_uring each worker starts a ring and its
// sockets wait on it; where the kernel refuses it (a system call filter, as in
// many containers) the relay runs on epoll all the same.

#include <gtest/gtest.h>

#ifdef DBTAP_IO_URING

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <liburing.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "relay/RelayServer.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/LoopbackSockets.h"
#include "tests/support/TestData.h"

namespace dbtap::test {
namespace {

constexpr unsigned kWorkers = 2;

// The io_uring instances this process holds open.
int OpenRings() {
  int rings = 0;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
    std::error_code ignored;
    if (std::filesystem::read_symlink(entry.path(), ignored) == "anon_inode:[io_uring]") ++rings;
  }
  return rings;
}

bool KernelAllowsIoUring() {
  io_uring ring;
  if (io_uring_queue_init(2, &ring, 0) < 0) return false;
  io_uring_queue_exit(&ring);
  return true;
}

// From now on io_uring_setup fails with EPERM in the calling thread and in
// every thread it starts, as under a container's system call filter.
bool RefuseIoUring() {
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_io_uring_setup, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EPERM & SECCOMP_RET_DATA)),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

std::unique_ptr<TRelayServer> StartRelay(std::uint16_t mapped_port) {
  TRelaySettings settings;
  settings.DefaultPort = 0;
  settings.MappedPort = mapped_port;
  settings.WorkerThreads = kWorkers;
  auto relay = std::make_unique<TRelayServer>(settings);
  relay->SetActive(true);
  return relay;
}

// Small round trips, then more than a block both ways at once, through an
// echo server; then the client's end reaches the server.
void ExpectRelays(std::uint16_t port) {
  TFd client = ConnectTo(port);
  ASSERT_TRUE(client.Valid());
  const auto small = RandomBytes(64, 3);
  for (int trip = 0; trip < 200; ++trip) {
    ASSERT_TRUE(SendAll(client.Get(), small));
    std::vector<std::uint8_t> echoed(small.size());
    ASSERT_TRUE(ReceiveExactly(client.Get(), echoed.data(), echoed.size()));
    ASSERT_EQ(echoed, small);
  }
  const auto large = RandomBytes(3 << 20, 5);
  std::thread sender([&] { SendAll(client.Get(), large); });
  std::vector<std::uint8_t> echoed(large.size());
  const bool received = ReceiveExactly(client.Get(), echoed.data(), echoed.size());
  sender.join();
  ASSERT_TRUE(received);
  EXPECT_EQ(echoed, large);
  ::shutdown(client.Get(), SHUT_WR);
  EXPECT_TRUE(ReadUntilClosed(client.Get(), kSocketTimeout));
}

TEST(RelayBackEnd, EachWorkerWaitsOnARingWhereTheKernelAllowsIt) {
  if (!KernelAllowsIoUring()) GTEST_SKIP() << "this kernel refuses io_uring";
  TLoopbackServer server(Echo);
  const int before = OpenRings();
  auto relay = StartRelay(server.Port());
  EXPECT_EQ(OpenRings(), before + static_cast<int>(kWorkers));
  ExpectRelays(relay->DefaultPort());
}

// Many requests complete at once (more than Asio takes per notification of
// its ring): every connection still gets its reply, none waits for a
// completion that never comes.
TEST(RelayBackEnd, ManyCompletionsAtOnceAreAllHandled) {
  constexpr int kClients = 200;  // four descriptors each, in this one process
  TLoopbackServer server(Echo);
  TRelaySettings settings;
  settings.DefaultPort = 0;
  settings.MappedPort = server.Port();
  settings.WorkerThreads = 1;
  TRelayServer relay(settings);
  relay.SetActive(true);
  std::vector<TFd> clients;
  for (int i = 0; i < kClients; ++i) {
    clients.push_back(ConnectTo(relay.DefaultPort()));
    ASSERT_TRUE(clients.back().Valid());
  }
  const auto request = RandomBytes(64, 9);
  for (int round = 0; round < 5; ++round) {
    for (const TFd& client : clients) ASSERT_TRUE(SendAll(client.Get(), request));
    for (const TFd& client : clients) {
      std::vector<std::uint8_t> echoed(request.size());
      ASSERT_TRUE(ReceiveExactly(client.Get(), echoed.data(), echoed.size()));
      ASSERT_EQ(echoed, request);
    }
  }
}

TEST(RelayBackEnd, RunsOnEpollWhereTheKernelRefusesIoUring) {
  TLoopbackServer server(Echo);
  const int before = OpenRings();
  std::unique_ptr<TRelayServer> relay;
  bool refused = false;
  // The workers are started by a thread under the filter, so they inherit it.
  std::thread starter([&] {
    refused = RefuseIoUring();
    if (refused) relay = StartRelay(server.Port());
  });
  starter.join();
  ASSERT_TRUE(refused) << "no system call filter could be installed";
  ASSERT_TRUE(relay);
  EXPECT_EQ(OpenRings(), before);
  ExpectRelays(relay->DefaultPort());
}

}  // namespace
}  // namespace dbtap::test

#endif
