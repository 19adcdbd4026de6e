/*
 * Drives client traffic over loopback TCP and turns elapsed steady-clock time into rates or
 * latencies. A connection opens with a mode byte, 'U', 'D' or 'E'; transfers follow it with an
 * eight-byte length, while echo rounds exchange the fixed 64-byte block from Request. The
 * single-connection loads use blocking calls, and the concurrent ones keep a little state per
 * connection and let epoll pick which to advance. A failed load gives -1 or an empty vector, so a
 * result needs checking before it is used as a figure.
 */
#include "bench/relay/BenchLoads.h"

#include <sys/epoll.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "tests/support/LoopbackSockets.h"
#include "tests/support/RequestBytes.h"

namespace dbtap::bench {

using test::CloseSocket;
using test::ConnectTo;
using test::LoopbackAddress;
using test::Receive;
using test::ReceiveExactly;
using test::Send;
using test::SendAll;
using test::SetNoDelay;
using test::TFd;
using test::WouldBlock;

namespace {

using TClock = std::chrono::steady_clock;
constexpr std::size_t kRequest = 64;

double Seconds(TClock::duration duration) {
  return std::chrono::duration<double>(duration).count();
}

// A small attach request and a zero word, 64 bytes: a path and a parameter
// block (user, password); the relay's tracer decodes it on every send.
const std::uint8_t* Request() {
  // Built on the first call and kept for the life of the program, so the returned pointer stays
  // valid and the timed loops do not rebuild it.
  static const test::TBytes kRequestBytes = [] {
    test::TBytes bytes =
        test::AttachRequest("/data/bench/employee.fdb",
                            test::TParameterBlock(1).Text(28, "SYSDBA").Text(29, "masterkey"));
    // Every sender passes kRequest as the length, so the buffer must hold exactly that many bytes.
    bytes.resize(kRequest, 0);
    return bytes;
  }();
  return kRequestBytes.data();
}

bool SendHeader(int fd, char mode, std::uint64_t bytes) {
  std::uint8_t header[9];
  header[0] = static_cast<std::uint8_t>(mode);
  std::memcpy(header + 1, &bytes, 8);
  // Echo mode has no length field: any further byte would already be echo data. The other modes
  // send nine bytes, the length in host byte order, which the server copies back the same way.
  return SendAll(fd, header, mode == 'E' ? 1 : 9);
}

}  // namespace

double UploadRate(std::uint16_t port, std::uint64_t bytes) {
  const TFd connection = ConnectTo(port);
  const int fd = connection.Get();
  if (fd < 0) return -1;
  static std::uint8_t chunk[256 * 1024];
  // Filled before the clock starts, so the figure covers the transfer alone.
  for (std::size_t i = 0; i < sizeof chunk; ++i) chunk[i] = static_cast<std::uint8_t>(i * 7 + 3);
  const auto started = TClock::now();
  if (!SendHeader(fd, 'U', bytes)) return -1;
  for (std::uint64_t left = bytes; left > 0;) {
    // For 600000 bytes the sends are 262144, 262144 and 75712.
    const std::size_t length = std::min<std::uint64_t>(left, sizeof chunk);
    if (!SendAll(fd, chunk, length)) return -1;
    left -= length;
  }
  std::uint8_t done = 0;
  // The server sends this byte once it has read the whole upload. Without the wait, the clock
  // would stop when the last bytes were merely in the socket buffers.
  if (!ReceiveExactly(fd, &done, 1)) return -1;
  return static_cast<double>(bytes) / Seconds(TClock::now() - started);
}

double DownloadRate(std::uint16_t port, std::uint64_t bytes) {
  const TFd connection = ConnectTo(port);
  const int fd = connection.Get();
  if (fd < 0) return -1;
  static std::uint8_t chunk[256 * 1024];
  const auto started = TClock::now();
  if (!SendHeader(fd, 'D', bytes)) return -1;
  for (std::uint64_t left = bytes; left > 0;) {
    // A receive may return less than asked, so the loop counts what really came. Zero means the
    // peer closed early, which is a failure here just like an error.
    const std::ptrdiff_t n = Receive(fd, chunk, std::min<std::uint64_t>(left, sizeof chunk));
    if (n <= 0) return -1;
    left -= static_cast<std::uint64_t>(n);
  }
  return static_cast<double>(bytes) / Seconds(TClock::now() - started);
}

std::vector<double> PingPongMicros(std::uint16_t port, int count) {
  std::vector<double> times;
  const TFd connection = ConnectTo(port);
  const int fd = connection.Get();
  if (fd < 0 || !SendHeader(fd, 'E', 0)) return times;
  std::uint8_t reply[kRequest];
  // With count 100, i runs from -10 to 99: 110 round trips, of which the last 100 are recorded.
  // Below 10 the division gives 0 and there is no warm-up.
  for (int i = -count / 10; i < count; ++i) {  // a tenth more to warm up
    const auto started = TClock::now();
    // A failure midway drops the samples taken so far, so the caller gets a full set or none.
    if (!SendAll(fd, Request(), kRequest) || !ReceiveExactly(fd, reply, kRequest)) return {};
    if (i >= 0) times.push_back(Seconds(TClock::now() - started) * 1e6);
  }
  return times;
}

// One thread keeps a single request in flight on each connection and sends the next only when the
// 64-byte reply is complete.
double ConcurrentPingPongRate(std::uint16_t port, int connections, double seconds) {
  struct TSide {
    int Fd = -1;
    std::size_t Got = 0;
  };
  std::vector<TSide> sides(connections);
  const TFd epoll_fd(epoll_create1(EPOLL_CLOEXEC));
  const int epoll = epoll_fd.Get();
  std::vector<TFd> open_connections;
  for (int i = 0; i < connections; ++i) {
    open_connections.push_back(ConnectTo(port));
    sides[i].Fd = open_connections.back().Get();
    if (sides[i].Fd < 0 || !SendHeader(sides[i].Fd, 'E', 0)) return -1;
    test::SetNonBlocking(sides[i].Fd);
    epoll_event event{};
    event.events = EPOLLIN;
    // The index leads from an event back to its entry in sides.
    event.data.u32 = static_cast<std::uint32_t>(i);
    epoll_ctl(epoll, EPOLL_CTL_ADD, sides[i].Fd, &event);
  }
  // Replies are what wake the loop below, so each connection needs a first request to get going.
  for (auto& side : sides) Send(side.Fd, Request(), kRequest);
  std::uint64_t round_trips = 0;
  const auto started = TClock::now();
  const auto until = started + std::chrono::duration<double>(seconds);
  epoll_event events[128];
  std::uint8_t buffer[kRequest];
  while (TClock::now() < until) {
    const int count = epoll_wait(epoll, events, 128, 1000);
    // A whole second without any reply counts as a failed load, not as a slow one.
    if (count <= 0) return -1;
    for (int e = 0; e < count; ++e) {
      TSide& side = sides[events[e].data.u32];
      // Asks only for what is missing from the current reply: after 40 bytes, the next read takes
      // at most 24. Got carries the progress from one event to the next.
      const std::ptrdiff_t n = Receive(side.Fd, buffer, kRequest - side.Got);
      if (n <= 0) {
        if (n < 0 && WouldBlock()) continue;
        return -1;
      }
      side.Got += static_cast<std::size_t>(n);
      if (side.Got < kRequest) continue;
      side.Got = 0;
      ++round_trips;
      // No state is kept for a half-sent request, so a short send ends the load.
      if (Send(side.Fd, Request(), kRequest) != static_cast<std::ptrdiff_t>(kRequest)) return -1;
    }
  }
  return static_cast<double>(round_trips) / Seconds(TClock::now() - started);
}

// Each slot goes round a cycle of connect, send, receive the reply, close and reopen. Connected
// tells which of the two events, writable or readable, the slot is waiting for.
double ChurnRate(std::uint16_t port, int concurrency, double seconds) {
  struct TSlot {
    int Fd = -1;
    bool Connected = false;
    std::size_t Got = 0;
  };
  const sockaddr_in address = LoopbackAddress(port);
  const TFd epoll_fd(epoll_create1(EPOLL_CLOEXEC));
  const int epoll = epoll_fd.Get();
  std::vector<TSlot> slots(concurrency);
  std::uint64_t failures = 0;
  auto open = [&](std::uint32_t index) {
    TSlot& slot = slots[index];
    // Clears Connected and Got, which would otherwise carry over from the slot's previous
    // connection.
    slot = TSlot{};
    slot.Fd = test::NewTcpSocket(true);
    SetNoDelay(slot.Fd);
    ::connect(slot.Fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    epoll_event event{};
    // A non-blocking connect reports its end, good or bad, by making the socket writable.
    event.events = EPOLLOUT;
    event.data.u32 = index;
    epoll_ctl(epoll, EPOLL_CTL_ADD, slot.Fd, &event);
  };
  auto close = [&](TSlot& slot) {
    CloseSocket(slot.Fd);
    slot.Fd = -1;
  };
  for (int i = 0; i < concurrency; ++i) open(static_cast<std::uint32_t>(i));
  std::uint64_t completed = 0;
  const auto started = TClock::now();
  const auto until = started + std::chrono::duration<double>(seconds);
  epoll_event events[128];
  std::uint8_t buffer[kRequest];
  std::uint8_t hello[1 + kRequest];
  hello[0] = 'E';
  // The mode byte and the first request travel in one 65-byte send.
  std::memcpy(hello + 1, Request(), kRequest);
  while (TClock::now() < until) {
    const int count = epoll_wait(epoll, events, 128, 1000);
    if (count <= 0) break;
    for (int e = 0; e < count; ++e) {
      const std::uint32_t index = events[e].data.u32;
      TSlot& slot = slots[index];
      if (!slot.Connected) {
        int error = 0;
        socklen_t size = sizeof error;
        // Writability alone does not mean success; the pending socket error tells whether the
        // connect worked.
        getsockopt(slot.Fd, SOL_SOCKET, SO_ERROR, &error, &size);
        if (error != 0 || Send(slot.Fd, hello, sizeof hello) != sizeof hello) {
          ++failures;
          close(slot);
          open(index);
          continue;
        }
        slot.Connected = true;
        epoll_event event{};
        // An idle socket is nearly always writable, so staying on EPOLLOUT would wake the loop
        // constantly while the reply is awaited.
        event.events = EPOLLIN;
        event.data.u32 = index;
        epoll_ctl(epoll, EPOLL_CTL_MOD, slot.Fd, &event);
        continue;
      }
      const std::ptrdiff_t n = Receive(slot.Fd, buffer, kRequest - slot.Got);
      if (n < 0 && WouldBlock()) continue;
      if (n <= 0) {
        // A lost connection is counted, then replaced like a finished one, so the number of slots
        // in use stays the same.
        ++failures;
      } else {
        slot.Got += static_cast<std::size_t>(n);
        if (slot.Got < kRequest) continue;
        ++completed;
      }
      close(slot);
      open(index);
    }
  }
  const double elapsed = Seconds(TClock::now() - started);
  for (auto& slot : slots) {
    if (slot.Fd >= 0) close(slot);
  }
  // A few failures are tolerated: 1000 completed connections allow 20, and the 21st makes the
  // result -1.
  if (failures > completed / 100 + 10) return -1;
  return static_cast<double>(completed) / elapsed;
}

int OpenIdleConnection(std::uint16_t port) {
  TFd connection = ConnectTo(port);
  const int fd = connection.Get();
  std::uint8_t reply[kRequest];
  if (fd < 0) return -1;
  if (!SendHeader(fd, 'E', 0) || !SendAll(fd, Request(), kRequest) ||
      !ReceiveExactly(fd, reply, kRequest)) {
    return -1;
  }
  // Hands the descriptor to the caller, who must close it; the failure paths above leave it to the
  // TFd.
  return connection.Release();
}

double Percentile(std::vector<double> values, double fraction) {
  if (values.empty()) return -1;
  std::sort(values.begin(), values.end());
  // Rounds to the nearest rank: 10 values at 0.5 give 4.5 + 0.5, index 5, the sixth smallest. The
  // vector is a copy, so sorting leaves the caller's order alone.
  const auto index = static_cast<std::size_t>(fraction * (values.size() - 1) + 0.5);
  return values[std::min(index, values.size() - 1)];
}

}  // namespace dbtap::bench
