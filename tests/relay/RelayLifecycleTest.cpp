// Switching the relay on and off: binding and its error texts, the mapped
// host, the moment OnConnect runs, and a bounded shutdown after which no
// relay code runs a handler again.

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
// after windows.h, which it needs
#include <tlhelp32.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <future>
#include <system_error>
#include <thread>

#include "relay/connection/RelayListener.h"
#include "tests/relay/RelayFixture.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/LoopbackSockets.h"
#include "tests/support/PlatformOnly.h"
#include "tests/support/RequestBytes.h"
#include "tests/support/TestData.h"
#ifdef __linux__
#include "tests/relay/ThreadStartFault.h"
#endif

namespace dbtap::test {
namespace {

using namespace std::chrono_literals;
using TClock = std::chrono::steady_clock;

std::string BindFailureText(std::uint16_t port) {
  TRelaySettings settings;
  settings.DefaultPort = port;
  TRelayServer relay(settings);
  try {
    relay.SetActive(true);
  } catch (const TRelayBindError& error) {
    EXPECT_FALSE(relay.Active());
    return error.what();
  }
  return "(bound)";
}

TEST(RelayBinding, ASecondListenerOnTheSamePortFailsWithTheExactText) {
  TRelaySettings settings;
  settings.DefaultPort = 0;
  TRelayServer first(settings);
  first.SetActive(true);
  EXPECT_EQ(BindFailureText(first.DefaultPort()),
            "Could not bind socket. Address and port are already in use.");
}

#ifndef _WIN32
// Whether a socket with no options can bind `port` on all addresses.
bool PlainBindSucceeds(std::uint16_t port) {
  TFd fd(NewTcpSocket());
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  return ::bind(fd.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
}
#endif

// The threads of this process; a count that cannot be taken fails the test
// and matches no expected count.
int ThreadCount() {
  constexpr int kNoCount = -1000;
  int count = 0;
#ifdef _WIN32
  const HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) {
    ADD_FAILURE() << "cannot list the threads";
    return kNoCount;
  }
  THREADENTRY32 entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = ::Thread32First(snapshot, &entry); more; more = ::Thread32Next(snapshot, &entry))
    count += entry.th32OwnerProcessID == ::GetCurrentProcessId();
  ::CloseHandle(snapshot);
#else
  DIR* tasks = ::opendir("/proc/self/task");
  if (!tasks) {
    ADD_FAILURE() << "cannot list the threads";
    return kNoCount;
  }
  while (const dirent* entry = ::readdir(tasks)) count += entry->d_name[0] != '.';
  ::closedir(tasks);
#endif
  return count;
}

#ifdef __linux__
// A thread that cannot be started half-way through switching on (a worker's,
// or the listener's after every worker runs): the switch-on fails, and the
// threads it had started are ended and the port is free again. The port is
// held throughout, shared with listeners that ask for address reuse (the
// relay's), so that no test running beside this one takes it meanwhile.
TEST(RelaySwitchOn, AFailedThreadStartEndsTheThreadsAlreadyStarted) {
  // A joined thread can still be listed for a moment after the join, so the
  // count is taken once, before any relay, and awaited rather than compared.
  std::thread([] {}).join();
  const int threads_before = ThreadCount();
  for (const int started : {0, 2, 3}) {
    const THeldPort held(true);
    TRelaySettings settings;
    settings.DefaultPort = held.Port();
    settings.WorkerThreads = 3;
    TRelayServer relay(settings);
    FailThreadStartAfter(started);
    EXPECT_THROW(relay.SetActive(true), std::system_error) << started;
    FailThreadStartAfter(-1);
    EXPECT_FALSE(relay.Active());
    EXPECT_TRUE(WaitUntil([&] { return ThreadCount() == threads_before; }, 5s))
        << started << " threads started";
    EXPECT_TRUE(ListenLoopback(held.Port()).Valid()) << started << ": still listened on";
    relay.SetActive(true);
    EXPECT_TRUE(relay.Active());
  }
}
#endif

// An accept that completes once the stop flag is set starts no further
// accept, so the listener's loop may run out of work before the stop's close
// reaches it. The socket must be closed all the same.
TEST(RelayListenerStop, ClosesTheSocketAlsoWhenTheLoopHasAlreadyEnded) {
  auto context = std::make_shared<TRelayContext>();
  context->Settings.DefaultPort = 0;
  auto worker = std::make_shared<TRelayWorker>(context);
  TRelayListener listener(context, {worker});
  listener.Listen();
  // A helper thread that a runtime (a sanitizer) starts along with the first
  // thread must not count as the listener's.
  std::thread([] {}).join();
  const int threads_before = ThreadCount();
  context->Stopping = true;
  listener.Run();
  TFd client = ConnectTo(listener.Port());
  ASSERT_TRUE(ReadUntilClosed(client.Get(), 5s));  // accepted and dropped: the loop ends
  ASSERT_TRUE(WaitUntil([&] { return ThreadCount() == threads_before; }, 5s));

  listener.Stop();
  EXPECT_FALSE(ConnectTo(listener.Port()).Valid());
}

#ifdef _WIN32
// Windows' texts depend on the system's language: the number, a line break,
// then one line of text.
TEST(RelayBinding, OtherBindFailuresNameTheErrorNumberAndOneLineOfText) {
  for (const int error : {WSAEACCES, WSAEADDRNOTAVAIL}) {
    const std::string text = BindErrorText(error);
    const std::string head = "Socket Error # " + std::to_string(error) + "\r\n";
    ASSERT_EQ(text.substr(0, head.size()), head);
    const std::string description = text.substr(head.size());
    EXPECT_FALSE(description.empty());
    EXPECT_EQ(description.find_first_of("\r\n"), std::string::npos) << description;
  }
}

// Windows answers a bind to a port that another program holds for itself
// alone with "access denied" (WSAEACCES), which Wine never does: with a
// listener on the port, that is the busy port; without one, access denied.
TEST(RelayBinding, AccessDeniedOnAPortSomeoneListensOnIsTheBusyPort) {
  constexpr std::string_view kBusyPort =
      "Could not bind socket. Address and port are already in use.";
  TFd holder = ListenLoopback();
  ASSERT_TRUE(holder.Valid());
  const std::uint16_t port = BoundPort(holder.Get());
  EXPECT_EQ(BindErrorText(BindFailure(WSAEACCES, port)), kBusyPort);
  holder.Close();
  EXPECT_EQ(BindFailure(WSAEACCES, port), WSAEACCES);
  EXPECT_NE(BindErrorText(WSAEACCES), kBusyPort);
}

// The listening socket claims its port as Windows does by default, asking
// for neither address reuse (which would let another program bind over it)
// nor exclusive use (which keeps a restarted relay out while its old
// connections linger: Wine does not model that, so the restart test below
// cannot show it here).
TEST(RelayBinding, TheListeningSocketAsksForNeitherReuseNorExclusiveUse) {
  asio::io_context io;
  asio::ip::tcp::acceptor acceptor(io);
  asio::error_code error;
  acceptor.open(asio::ip::tcp::v4(), error);
  ASSERT_FALSE(error);
  ClaimListenAddress(acceptor, error);
  ASSERT_FALSE(error);
  for (const int option : {SO_REUSEADDR, SO_EXCLUSIVEADDRUSE}) {
    BOOL on = TRUE;
    int size = sizeof on;
    ASSERT_EQ(::getsockopt(acceptor.native_handle(), SOL_SOCKET, option,
                           reinterpret_cast<char*>(&on), &size),
              0)
        << option;
    EXPECT_FALSE(on) << option;
  }
}

#else
TEST(RelayBinding, OtherBindFailuresNameTheErrorNumberAndText) {
  EXPECT_EQ(BindErrorText(EACCES), "Socket Error # 13\r\nPermission denied");
  EXPECT_EQ(BindErrorText(EADDRNOTAVAIL), "Socket Error # 99\r\nCannot assign requested address");
}
#endif

using RelayLifecycle = TRelayFixture;

// A relay switched off with clients connected closes their connections
// first, so they linger on its port (in TIME_WAIT); a relay started again at
// once binds the port anyway. Some clients were ended by the server before,
// the rest are still relayed when the relay goes.
TEST_F(RelayLifecycle, ARestartRightAfterClosingWithClientsConnectedBindsAtOnce) {
  TLoopbackServer server([](int fd) {
    std::uint8_t command = 0;
    if (ReceiveExactly(fd, &command, 1) && command == 'E') Echo(fd);
    ::shutdown(fd, kShutBoth);
  });
  StartRelay(server.Port());
  const std::uint16_t port = Port();
  std::vector<TFd> clients;
  for (const char command : std::string("xxxEEEEE")) {
    clients.push_back(ConnectTo(port));
    ASSERT_TRUE(SendAll(clients.back().Get(), {static_cast<std::uint8_t>(command)}));
  }
  ASSERT_TRUE(WaitUntil([&] { return server.Accepted() == clients.size(); }, 5s));
  for (std::size_t i = 0; i < 3; ++i) EXPECT_TRUE(ReadUntilClosed(clients[i].Get(), 5s));
  relay_->SetActive(false);
  for (auto& client : clients) EXPECT_TRUE(ReadUntilClosed(client.Get(), 5s));
#ifndef _WIN32
  // Here a plain bind is kept out by the lingering connections.
  EXPECT_FALSE(PlainBindSucceeds(port));
#endif

  TRelaySettings settings = SettingsFor(server.Port());
  settings.DefaultPort = port;
  StartRelay(settings);
  EXPECT_EQ(Port(), port);
  TFd client = ConnectTo(port);
  ASSERT_TRUE(SendAll(client.Get(), {'E', 1, 2}));
  std::vector<std::uint8_t> back(2);
  ASSERT_TRUE(ReceiveExactly(client.Get(), back.data(), back.size()));
  EXPECT_EQ(back, (std::vector<std::uint8_t>{1, 2}));
}

struct THostCase {
  const char* Name;
  const char* Host;
  bool Relays;
};

class RelayMappedHost : public TRelayFixture, public ::testing::WithParamInterface<THostCase> {};

TEST_P(RelayMappedHost, OnlyLocalhostOrANumericAddressIsUsedAndNothingIsLookedUp) {
  TLoopbackServer server(Echo);
  TRelaySettings settings = SettingsFor(server.Port());
  settings.MappedHost = GetParam().Host;
  StartRelay(settings);
  TFd client = ConnectTo(Port());
  const auto request = AttachRequest("/x.fdb");
  ASSERT_TRUE(SendAll(client.Get(), request));
  std::vector<std::uint8_t> received;
  if (GetParam().Relays) {
    EXPECT_EQ(ReceiveWithin(client.Get(), request.size(), kSocketTimeout), request);
    EXPECT_FALSE(ReadUntilClosed(client.Get(), 100ms, &received));  // still open
    EXPECT_TRUE(received.empty());
    EXPECT_EQ(server.Accepted(), 1u);
  } else {
    EXPECT_TRUE(ReadUntilClosed(client.Get(), 5s, &received));
    EXPECT_TRUE(received.empty());
    EXPECT_EQ(server.Accepted(), 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(Hosts, RelayMappedHost,
                         ::testing::Values(THostCase{"LocalhostAnyCase", "LocalHost", true},
                                           THostCase{"NumericLoopback", "127.0.0.1", true},
                                           THostCase{"NameNotLookedUp", "127.1", false}),
                         [](const auto& info) { return info.param.Name; });

// OnConnect runs before the relay contacts the server, and the relay writes
// nothing to the client of its own.
TEST_F(RelayLifecycle, OnConnectRunsBeforeTheServerIsContacted) {
  TLoopbackServer server(Echo);
  std::atomic<int> accepted_during_on_connect{-1};
  install_ = [&](TRelayConnection&) {
    std::this_thread::sleep_for(100ms);
    accepted_during_on_connect = static_cast<int>(server.Accepted());
  };
  StartRelay(server.Port());
  TFd client = ConnectTo(Port());
  EXPECT_FALSE(PollReadable(client.Get(), 300));  // no greeting
  EXPECT_EQ(accepted_during_on_connect.load(), 0);
  EXPECT_TRUE(WaitUntil([&] { return server.Accepted() == 1; }, 5s));
}

// The time left until `deadline`, none once it has passed.
std::chrono::milliseconds Left(TClock::time_point deadline) {
  return std::max(0ms, std::chrono::ceil<std::chrono::milliseconds>(deadline - TClock::now()));
}

// Idle clients, clients the relay holds replies for, and clients whose
// uploads the server does not read, at the relay's design settings:
// switching off closes every side within the bound, and afterwards no
// handler or OnConnect runs.
TEST_F(RelayLifecycle, SwitchingOffClosesEveryConnectionWithinTheBound) {
  std::atomic<int> server_sides_ended{0};
  std::atomic<bool> release{false};
  TLoopbackServer server([&](int fd) {
    std::uint8_t command = 0;
    if (ReceiveExactly(fd, &command, 1)) {
      const auto stream = RandomBytes(1 << 20, 3);
      if (command == 'E') Echo(fd);
      if (command == 'S') StreamUntilPeerEnds(fd, stream);
      if (command == 'U') WaitUntil([&] { return release.load(); }, 10s);
    }
    ++server_sides_ended;
  });
  TRelaySettings settings;  // the design's 5000 ms wait and 250 ms poll, a worker per processor
  settings.DefaultPort = 0;
  settings.MappedPort = server.Port();
  StartRelay(settings);
  std::vector<TFd> clients;
  std::vector<std::thread> uploaders;
  for (const char command : std::string("EEEEEEEEEESSSSSUUUUU")) {
    clients.push_back(ConnectTo(Port()));
    ASSERT_TRUE(SendAll(clients.back().Get(), {static_cast<std::uint8_t>(command)}));
    if (command == 'U') {
      uploaders.emplace_back(
          [fd = clients.back().Get()] { SendAll(fd, RandomBytes(16 << 20, 9)); });
    }
  }
  ASSERT_TRUE(WaitUntil([&] { return server.Accepted() == clients.size(); }, 5s));
  std::this_thread::sleep_for(200ms);  // let the streams fill every buffer

  const std::uint16_t port = Port();
  const auto started = TClock::now();
  relay_->SetActive(false);
  const auto took = TClock::now() - started;
  EXPECT_LT(took, kSwitchOffBound);
  EXPECT_FALSE(relay_->Active());

  std::size_t calls = 0;
  for (const auto& log : SendLogs()) calls += log->CallCount();
  const std::size_t connects = connects_;
  const auto deadline = started + kSwitchOffBound;
  for (auto& client : clients) EXPECT_TRUE(ReadUntilClosed(client.Get(), Left(deadline)));
  EXPECT_TRUE(WaitUntil([&] { return server_sides_ended == static_cast<int>(clients.size()) - 5; },
                        Left(deadline)));
  release = true;
  for (auto& uploader : uploaders) uploader.join();
  EXPECT_FALSE(ConnectTo(port).Valid());  // no longer listening

  std::size_t calls_after = 0;
  for (const auto& log : SendLogs()) calls_after += log->CallCount();
  EXPECT_EQ(calls_after, calls);
  EXPECT_EQ(connects_.load(), connects);
}

// A handler that holds on (its send does not return) while the relay is
// switched off at the design settings. The listener stops before any
// connection is closed, so a client that comes once the others see their
// close is refused and never relayed. The wait lasts while the handler holds
// on, and ends within a poll (250 ms) of its letting go, long before
// ShutdownWait runs out. (The wait also wakes as the last connection ends, so
// it ends at once; the poll is the bound the design gives.)
TEST_F(RelayLifecycle, SwitchingOffStopsListeningFirstAndWaitsForAHandlerThatHoldsOn) {
  // Let go off the poll's beat: a look every 250 ms comes 150 ms later, a
  // look every 1000 ms only 900 ms later.
  constexpr auto kHeldFor = 1100ms;
  constexpr auto kWithinAPoll = 600ms;  // the poll and a wide margin
  std::atomic<bool> holding{false}, let_go{false};
  TLoopbackServer server(Discard);
  prepare_send_log_ = [&](TSendLog& sends) {
    sends.BeforeSend = [&](std::size_t, TNativeSocket) {
      holding = true;
      WaitUntil([&] { return let_go.load(); }, 20s);
    };
  };
  TRelaySettings settings = SettingsFor(server.Port());  // two workers
  ASSERT_EQ(settings.ShutdownWait, 5000ms);
  ASSERT_EQ(settings.ShutdownPoll, 250ms);
  StartRelay(settings);
  const std::uint16_t port = Port();
  TFd held = ConnectTo(port);  // the first worker's
  ASSERT_TRUE(SendAll(held.Get(), AttachRequest("/held.fdb")));
  ASSERT_TRUE(WaitUntil([&] { return holding.load(); }, 5s));
  TFd idle = ConnectTo(port);  // the second worker's, free to close it
  ASSERT_TRUE(WaitUntil([&] { return server.Accepted() == 2; }, 5s));

  const auto started = TClock::now();
  auto switched_off = std::async(std::launch::async, [&] {
    relay_->SetActive(false);
    return TClock::now();
  });
  EXPECT_TRUE(ReadUntilClosed(idle.Get(), kSwitchOffBound));
  EXPECT_FALSE(ConnectTo(port).Valid()) << "still listening while the connections are closed";
  std::this_thread::sleep_until(started + kHeldFor);
  EXPECT_EQ(switched_off.wait_for(0s), std::future_status::timeout)
      << "the thread was not waited for";
  const auto let_go_at = TClock::now();
  let_go = true;
  const auto ended = switched_off.get();
  EXPECT_LT(ended - let_go_at, kWithinAPoll);
  EXPECT_TRUE(ReadUntilClosed(held.Get(), kSwitchOffBound));
  EXPECT_EQ(connects_.load(), 2u);
  EXPECT_EQ(server.Accepted(), 2u);
}

// A handler stuck in a send cannot hold the shutdown beyond its bound; its
// thread is let go and ends once the call returns. The call was a full block
// with more of the client's bytes waiting behind it, which the connection
// would relay next: once switched off it runs no handler again.
TEST_F(RelayLifecycle, AStuckHandlerDoesNotHoldTheShutdownBeyondTheBound) {
  std::thread([] {}).join();  // a runtime's helper thread is not the relay's
  const int threads_before = ThreadCount();
  std::atomic<bool> written{false}, stuck{false}, release{false};
  TLoopbackServer server(Discard);
  prepare_send_log_ = [&](TSendLog& sends) {
    // Everything is written before the first receive, which then fills a block.
    WaitUntil([&] { return written.load(); }, 5s);
    sends.BeforeSend = [&](std::size_t, TNativeSocket) {
      stuck = true;
      WaitUntil([&] { return release.load(); }, 20s);
    };
  };
  TRelaySettings settings = SettingsFor(server.Port());
  settings.ShutdownWait = 1000ms;
  StartRelay(settings);
  TFd client = ConnectTo(Port());
  ASSERT_TRUE(SendAll(client.Get(), RandomBytes(3 * settings.ReceiveBlockSize, 4)));
  written = true;
  ASSERT_TRUE(WaitUntil([&] { return stuck.load(); }, 5s));

  const auto started = TClock::now();
  relay_->SetActive(false);
  const auto took = TClock::now() - started;
  EXPECT_GE(took, 1000ms);
  EXPECT_LT(took, 2000ms);

  const auto sends = SendLogs().at(0);
  release = true;
  EXPECT_TRUE(WaitUntil([&] { return sends->CallCount() == 1; }, 5s));  // the running call ends
  EXPECT_TRUE(ReadUntilClosed(client.Get(), 5s));
  // Only the test server's threads are left: its acceptor and this connection's.
  EXPECT_TRUE(WaitUntil([&] { return ThreadCount() <= threads_before + 2; }, 5s));
  EXPECT_EQ(sends->CallCount(), 1u);
  EXPECT_EQ(sends->Calls().at(0).Bytes.size(), settings.ReceiveBlockSize);
}

#ifdef __linux__
// The process's open descriptors, by number.
std::vector<int> OpenDescriptors() {
  std::vector<int> open;
  if (DIR* fds = ::opendir("/proc/self/fd")) {
    while (const dirent* entry = ::readdir(fds)) {
      if (entry->d_name[0] != '.') open.push_back(std::atoi(entry->d_name));
    }
    ::closedir(fds);
  }
  return open;
}
#endif

// Clients that keep connecting while the relay is switched off: each one is
// either relayed and then closed, dropped by the listener, or never accepted,
// and sees its connection end; on Linux, every socket the relay had is closed.
TEST_F(RelayLifecycle, SwitchingOffWhileClientsConnectEndsEveryClient) {
#ifdef __linux__
  const std::size_t before = OpenDescriptors().size();
#endif
  {
    TLoopbackServer server(Echo);
    StartRelay(server.Port());
    const std::uint16_t port = Port();
    std::atomic<bool> off{false};
    std::vector<TFd> clients;
    std::thread connecting([&] {
      const auto request = AttachRequest("/busy.fdb");
      for (int i = 0; i < 300 && !off; ++i) {
        TFd client = ConnectTo(port);
        if (!client.Valid()) break;
        SendAll(client.Get(), request);
        clients.push_back(std::move(client));
      }
    });
    const bool busy = WaitUntil([&] { return server.Accepted() >= 20; }, 5s);
    relay_->SetActive(false);
    off = true;
    connecting.join();
    EXPECT_TRUE(busy);
    for (auto& client : clients) EXPECT_TRUE(ReadUntilClosed(client.Get(), 5s));
  }
#ifdef __linux__
  EXPECT_EQ(OpenDescriptors().size(), before);
#endif
}

}  // namespace
}  // namespace dbtap::test

#ifdef __linux__
namespace dbtap::test {
namespace {

std::uint16_t PortOf(int fd, bool peer) {
  sockaddr_in address{};
  socklen_t size = sizeof address;
  const int result = peer ? ::getpeername(fd, reinterpret_cast<sockaddr*>(&address), &size)
                          : ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  return result == 0 && address.sin_family == AF_INET ? ntohs(address.sin_port) : 0;
}

bool Waits(int fd, int level, int option) {
  int value = 0;
  socklen_t size = sizeof value;
  return ::getsockopt(fd, level, option, &value, &size) != 0 || value == 0;
}

// The relay's sockets (its listener, and both sides of a relayed connection)
// are close-on-exec: a program started by the process must not inherit them,
// or the relay's port would stay open after the relay closed it. They are
// non-blocking, so no call on them ever holds up a worker, and both sides of
// a connection send small requests and replies at once (no delay).
TEST_F(RelayLifecycle, RelaySocketsAreNotInheritedNeverWaitAndSendAtOnce) {
  TLoopbackServer server(Echo);
  StartRelay(server.Port());
  TFd client = ConnectTo(Port());
  ASSERT_TRUE(WaitUntil([&] { return server.Accepted() == 1; }, 5s));

  int relay_sockets = 0;
  for (const int fd : OpenDescriptors()) {
    if (fd == client.Get()) continue;
    const bool listener = PortOf(fd, false) == Port() && PortOf(fd, true) == 0;
    const bool client_side = PortOf(fd, false) == Port() && !listener;
    const bool server_side = PortOf(fd, true) == server.Port();
    if (!listener && !client_side && !server_side) continue;
    ++relay_sockets;
    EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0) << "descriptor " << fd;
    EXPECT_NE(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0) << "descriptor " << fd;
    if (!listener) {
      EXPECT_FALSE(Waits(fd, IPPROTO_TCP, TCP_NODELAY)) << "descriptor " << fd;
    }
  }
  EXPECT_EQ(relay_sockets, 3);
}

// A client the listener has handed to a worker whose loop never runs again
// (a worker destroyed at shutdown with the handover still pending) is closed
// with it: the client sees its connection end, and no descriptor is left.
TEST(RelayHandover, AHandoverThatNeverRunsClosesItsClient) {
  const std::size_t before = OpenDescriptors().size();
  std::vector<TFd> clients;
  {
    auto context = std::make_shared<TRelayContext>();
    context->Settings.DefaultPort = 0;
    auto worker = std::make_shared<TRelayWorker>(context);  // never runs
    TRelayListener listener(context, {worker});
    listener.Listen();
    listener.Run();
    const std::size_t with_relay = OpenDescriptors().size();
    for (int i = 0; i < 3; ++i) clients.push_back(ConnectTo(listener.Port()));
    // each client and its accepted side
    ASSERT_TRUE(WaitUntil([&] { return OpenDescriptors().size() == with_relay + 6; }, 5s));
    listener.Stop();
  }
  for (auto& client : clients) EXPECT_TRUE(ReadUntilClosed(client.Get(), 5s));
  clients.clear();
  EXPECT_EQ(OpenDescriptors().size(), before);
}

// Every descriptor number below a lowered limit in use, so the next accept
// fails for want of one; given back (and the limit restored) when destroyed.
class TDescriptorsUsedUp {
 public:
  TDescriptorsUsedUp() {
    const std::vector<int> open = OpenDescriptors();
    ::getrlimit(RLIMIT_NOFILE, &saved_);
    rlimit lowered = saved_;
    lowered.rlim_cur = *std::max_element(open.begin(), open.end()) + 16;
    ::setrlimit(RLIMIT_NOFILE, &lowered);
    for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) taken_.push_back(fd);
  }
  ~TDescriptorsUsedUp() {
    for (const int fd : taken_) ::close(fd);
    ::setrlimit(RLIMIT_NOFILE, &saved_);
  }
  TDescriptorsUsedUp(const TDescriptorsUsedUp&) = delete;
  TDescriptorsUsedUp& operator=(const TDescriptorsUsedUp&) = delete;

 private:
  rlimit saved_{};
  std::vector<int> taken_;
};

double ProcessorSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& time) { return time.tv_sec + time.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// A client that connects while the process has no descriptor left waits in
// the backlog: the listener pauses instead of trying again at once, and
// relays the client once descriptors are free again.
TEST_F(RelayLifecycle, AClientWaitingForAFreeDescriptorIsRelayedOnceOneIsFree) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  // The sanitizers' checks need descriptors of their own (they probe memory
  // through a pipe), and report a fault when there is none.
  GTEST_SKIP() << "no descriptor left for the sanitizer's own checks";
#endif
  TLoopbackServer server(Echo);
  StartRelay(server.Port());
  TFd client(NewTcpSocket());
  sockaddr_in relay{};
  relay.sin_family = AF_INET;
  relay.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  relay.sin_port = htons(Port());
  double spent;
  {
    TDescriptorsUsedUp used_up;
    ASSERT_EQ(::connect(client.Get(), reinterpret_cast<sockaddr*>(&relay), sizeof relay), 0);
    const double before = ProcessorSeconds();
    std::this_thread::sleep_for(500ms);
    spent = ProcessorSeconds() - before;
    EXPECT_EQ(server.Accepted(), 0u);
  }
  EXPECT_LT(spent, 0.25) << "the listener kept trying while no descriptor was free";
  const auto request = AttachRequest("/waited.fdb");
  ASSERT_TRUE(SendAll(client.Get(), request));
  ASSERT_TRUE(PollReadable(client.Get(), 5000));
  std::vector<std::uint8_t> back(request.size());
  ASSERT_TRUE(ReceiveExactly(client.Get(), back.data(), back.size()));
  EXPECT_EQ(back, request);
}

}  // namespace
}  // namespace dbtap::test
#else
namespace dbtap::test {
namespace {

constexpr const char* kLinuxOnly = "Linux only: it looks at /proc/self and the process's limits";
DBTAP_NOT_ON_THIS_PLATFORM(TEST, RelaySwitchOn, AFailedThreadStartEndsTheThreadsAlreadyStarted,
                           "Linux only: it makes thread starts fail through the C library");
DBTAP_NOT_ON_THIS_PLATFORM(TEST_F, RelayLifecycle,
                           RelaySocketsAreNotInheritedNeverWaitAndSendAtOnce, kLinuxOnly);
DBTAP_NOT_ON_THIS_PLATFORM(TEST, RelayHandover, AHandoverThatNeverRunsClosesItsClient, kLinuxOnly);
DBTAP_NOT_ON_THIS_PLATFORM(TEST_F, RelayLifecycle,
                           AClientWaitingForAFreeDescriptorIsRelayedOnceOneIsFree, kLinuxOnly);

}  // namespace
}  // namespace dbtap::test
#endif  // __linux__
