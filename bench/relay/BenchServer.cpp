/*
 * Answers benchmark clients from a single epoll thread. The first byte of a connection picks its
 * mode: 'E' returns what arrives, 'U' takes in a given number of bytes and confirms with one, 'D'
 * sends that many, and both transfers then turn into echo. Handlers keep their progress in the
 * connection and resume at its next event; when one returns false, Serve closes the socket and
 * Loop deletes the object. The constructor starts the thread last, and the destructor wakes and
 * joins it before closing the epoll and wake descriptors.
 */
#include "bench/relay/BenchServer.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace dbtap::bench {

using test::CloseSocket;
using test::Receive;
using test::Send;
using test::WouldBlock;

namespace {

constexpr std::size_t kChunk = 256 * 1024;
// Download data, filled in the constructor before the thread starts and only read by the loop.
std::uint8_t g_payload[kChunk];

}  // namespace

// What must survive between events, since a non-blocking socket can stop any step halfway. It
// lives on the heap because epoll keeps its address as the tag.
struct TBenchServer::TConnection {
  int Fd = -1;
  char Mode = 0;
  std::uint8_t Header[9] = {};
  std::size_t HeaderLength = 0;
  std::uint64_t Remaining = 0;
  std::vector<std::uint8_t> Pending;  // echo bytes the client has not taken yet
  std::size_t PendingOffset = 0;
  // Mirrors what epoll watches: EPOLLOUT when true, EPOLLIN when false, never both. An echo client
  // that does not take its data is therefore not read from either, which keeps Pending within one
  // 64 KiB read.
  bool Writing = false;
};

TBenchServer::TBenchServer(std::uint16_t port) {
  for (std::size_t i = 0; i < kChunk; ++i) g_payload[i] = static_cast<std::uint8_t>(i * 131 + 7);
  listener_ = test::ListenLoopback(port, 4096);
  port_ = listener_.Valid() ? test::BoundPort(listener_.Get()) : 0;
  test::SetNonBlocking(listener_.Get());
  epoll_ = epoll_create1(EPOLL_CLOEXEC);
  wake_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  epoll_event event{};
  event.events = EPOLLIN;
  // The tag tells the sources apart in Loop: null is the listener, the address of wake_ is the
  // stop signal, and anything else is a connection.
  event.data.ptr = nullptr;
  epoll_ctl(epoll_, EPOLL_CTL_ADD, listener_.Get(), &event);
  event.data.ptr = &wake_;
  epoll_ctl(epoll_, EPOLL_CTL_ADD, wake_, &event);
  // The loop uses the descriptors set up above, so the thread must start after them.
  thread_ = std::thread([this] { Loop(); });
}

TBenchServer::~TBenchServer() {
  constexpr std::uint64_t kOne = 1;
  // Makes the eventfd readable, which ends the loop's unlimited epoll_wait.
  [[maybe_unused]] auto ignored = ::write(wake_, &kOne, sizeof kOne);
  // The loop must have finished before its epoll and wake descriptors are closed.
  thread_.join();
  ::close(epoll_);
  ::close(wake_);
}

void TBenchServer::Loop() {
  std::vector<TConnection*> connections;
  epoll_event events[256];
  for (;;) {
    const int count = epoll_wait(epoll_, events, 256, -1);
    for (int i = 0; i < count; ++i) {
      void* tag = events[i].data.ptr;
      if (tag == &wake_) {
        // Close whatever is still open and leave.
        for (int fd = 0; fd < static_cast<int>(connections.size()); ++fd) {
          if (connections[fd]) {
            CloseSocket(fd);
            delete connections[fd];
          }
        }
        return;
      }
      if (tag == nullptr) {
        Accept(connections);
        continue;
      }
      // epoll reports a descriptor at most once per call, so a connection
      // closed here is not met again in this batch.
      auto* connection = static_cast<TConnection*>(tag);
      // Serve sets Fd to -1 on closing, so the table index has to be saved first.
      const int fd = connection->Fd;
      Serve(*connection, events[i].events);
      if (connection->Fd < 0) {
        delete connection;
        connections[fd] = nullptr;
      }
    }
  }
}

// Takes every waiting connection; `connections` is indexed by descriptor.
void TBenchServer::Accept(std::vector<TConnection*>& connections) {
  // The listener is non-blocking, so the loop ends when no connection is left to accept.
  for (;;) {
    const int fd = test::AcceptFrom(listener_.Get(), true);
    if (fd < 0) return;
    test::SetNoDelay(fd);
    // Growing by 1024 spares a resize for each new descriptor: descriptor 10 on an empty table
    // makes 1034 entries, the new ones null.
    if (static_cast<std::size_t>(fd) >= connections.size()) connections.resize(fd + 1024);
    auto* connection = new TConnection;
    connection->Fd = fd;
    connections[fd] = connection;
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.ptr = connection;
    epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &event);
    ++open_;
  }
}

void TBenchServer::Watch(TConnection& connection, bool write) {
  // Spares a system call when nothing changes, so handlers can call this without checking first.
  if (connection.Writing == write) return;
  connection.Writing = write;
  epoll_event event{};
  event.events = write ? EPOLLOUT : EPOLLIN;
  event.data.ptr = &connection;
  epoll_ctl(epoll_, EPOLL_CTL_MOD, connection.Fd, &event);
}

void TBenchServer::Serve(TConnection& connection, std::uint32_t) {
  bool open = true;
  // Mode is 0 until the first byte arrives, and transfers need all nine header bytes. A finished
  // transfer has mode 'E' and does not come back here.
  if (connection.Mode == 0 || (connection.Mode != 'E' && connection.HeaderLength < 9)) {
    open = ReadHeader(connection);
  }
  // The checks run on after the header, so data that came with it is handled in the same event.
  if (open && connection.Mode == 'E') open = Echo(connection);
  if (open && connection.Mode == 'U' && connection.HeaderLength == 9) open = Upload(connection);
  if (open && connection.Mode == 'D' && connection.HeaderLength == 9) open = Download(connection);
  if (!open) {
    // Deregistered before closing: a child forked at this moment may still
    // hold a copy of the descriptor, which would keep the registration, and
    // its pointer to a deleted connection, alive.
    epoll_ctl(epoll_, EPOLL_CTL_DEL, connection.Fd, nullptr);
    CloseSocket(connection.Fd);
    connection.Fd = -1;
    --open_;
  }
}

bool TBenchServer::ReadHeader(TConnection& connection) {
  // The first read takes one byte only: in echo mode the next byte is already payload and must
  // stay in the socket. After that the rest of the nine is asked for, so 3 bytes held means 6
  // more.
  const std::size_t want = connection.HeaderLength == 0 ? 1 : 9 - connection.HeaderLength;
  const std::ptrdiff_t n =
      Receive(connection.Fd, connection.Header + connection.HeaderLength, want);
  if (n == 0 || (n < 0 && !WouldBlock())) return false;
  if (n < 0) return true;
  connection.HeaderLength += static_cast<std::size_t>(n);
  connection.Mode = static_cast<char>(connection.Header[0]);
  // Goes one level deep at most, since a further successful read leaves the length above 1.
  if (connection.Mode != 'E' && connection.HeaderLength == 1) return ReadHeader(connection);
  // Copied in host byte order, just as the client wrote it.
  if (connection.HeaderLength == 9) std::memcpy(&connection.Remaining, connection.Header + 1, 8);
  return true;
}

bool TBenchServer::Echo(TConnection& connection) {
  static std::uint8_t buffer[65536];
  // Older bytes go out before anything new is read, or the echo would come back out of order.
  if (!connection.Pending.empty()) {
    const std::ptrdiff_t n =
        Send(connection.Fd, connection.Pending.data() + connection.PendingOffset,
             connection.Pending.size() - connection.PendingOffset);
    if (n < 0 && !WouldBlock()) return false;
    if (n > 0) connection.PendingOffset += static_cast<std::size_t>(n);
    // Still blocked, so the connection stays on EPOLLOUT and reads nothing more.
    if (connection.PendingOffset < connection.Pending.size()) return true;
    connection.Pending.clear();
    connection.PendingOffset = 0;
    Watch(connection, false);
  }
  const std::ptrdiff_t n = Receive(connection.Fd, buffer, sizeof buffer);
  if (n == 0 || (n < 0 && !WouldBlock())) return false;
  if (n < 0) return true;
  const std::ptrdiff_t sent = Send(connection.Fd, buffer, static_cast<std::size_t>(n));
  if (sent < 0 && !WouldBlock()) return false;
  const std::size_t taken = sent > 0 ? static_cast<std::size_t>(sent) : 0;
  if (taken < static_cast<std::size_t>(n)) {
    // If 65536 bytes were read and 50000 taken, the last 15536 are kept. Pending is empty at this
    // point, so assigning overwrites nothing.
    connection.Pending.assign(buffer + taken, buffer + n);
    Watch(connection, true);
  }
  return true;
}

bool TBenchServer::Upload(TConnection& connection) {
  static std::uint8_t buffer[kChunk];
  while (connection.Remaining > 0) {
    const std::ptrdiff_t n = Receive(connection.Fd, buffer, sizeof buffer);
    if (n == 0 || (n < 0 && !WouldBlock())) return false;
    // Remaining holds the progress until more data arrives.
    if (n < 0) return true;
    // A read can bring more than the announced count; the limit keeps the unsigned counter from
    // wrapping.
    connection.Remaining -= std::min<std::uint64_t>(connection.Remaining, n);
  }
  constexpr std::uint8_t kDone = 'K';
  // The upload client stops its clock on this byte.
  Send(connection.Fd, &kDone, 1);
  connection.Mode = 'E';  // anything after is echoed
  return true;
}

bool TBenchServer::Download(TConnection& connection) {
  while (connection.Remaining > 0) {
    // Each send starts again at the beginning of the payload; the clients count bytes and do not
    // compare them.
    const std::size_t want = std::min<std::uint64_t>(connection.Remaining, kChunk);
    const std::ptrdiff_t n = Send(connection.Fd, g_payload, want);
    if (n < 0 && WouldBlock()) {
      // The socket buffer is full, so the rest waits for EPOLLOUT, with Remaining as the place to
      // resume.
      Watch(connection, true);
      return true;
    }
    if (n <= 0) return false;
    connection.Remaining -= static_cast<std::uint64_t>(n);
  }
  // Echo mode waits for input. Left on EPOLLOUT, an idle connection would wake the loop without
  // end.
  Watch(connection, false);
  connection.Mode = 'E';
  return true;
}

}  // namespace dbtap::bench
