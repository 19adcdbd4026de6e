#include "tests/support/LoopbackSockets.h"

#include <utility>

#include "tests/support/SocketApi.h"

namespace dbtap::test {

using std::chrono::milliseconds;

TFd::~TFd() {
  Close();
}
TFd::TFd(TFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
TFd& TFd::operator=(TFd&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}
void TFd::Close() {
  if (fd_ >= 0) CloseSocket(fd_);
  fd_ = -1;
}
// Hands the descriptor to the caller, who must close it, as the destructor now sees -1.
int TFd::Release() {
  return std::exchange(fd_, -1);
}

sockaddr_in LoopbackAddress(std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

namespace {

// The option is passed with the size of `value`, so the argument's type has to be the one the
// system expects: the literal 1 goes as an int, a timeout as SocketTimeout's result.
template <typename TValue>
void SetOption(int fd, int level, int name, const TValue& value) {
  setsockopt(fd, level, name, reinterpret_cast<const char*>(&value), sizeof value);
}

#ifdef _WIN32
DWORD SocketTimeout(milliseconds bound) {
  return static_cast<DWORD>(bound.count());
}
#else
timeval SocketTimeout(milliseconds bound) {
  // Splits into seconds and microseconds: 1500 ms becomes 1 and 500000, 100 ms becomes 0 and
  // 100000.
  return timeval{static_cast<time_t>(bound.count() / 1000),
                 static_cast<suseconds_t>(bound.count() % 1000 * 1000)};
}
#endif

}  // namespace

void SetTimeouts(int fd) {
  SetOption(fd, SOL_SOCKET, SO_RCVTIMEO, SocketTimeout(kSocketTimeout));
  SetSendTimeout(fd, kSocketTimeout);
}

void SetSendTimeout(int fd, milliseconds bound) {
  SetOption(fd, SOL_SOCKET, SO_SNDTIMEO, SocketTimeout(bound));
}

void SetNoDelay(int fd) {
  SetOption(fd, IPPROTO_TCP, TCP_NODELAY, 1);
}

TFd ConnectTo(std::uint16_t port) {
  TFd fd(NewTcpSocket());
  SetTimeouts(fd.Get());
  SetNoDelay(fd.Get());
  const sockaddr_in address = LoopbackAddress(port);
  if (::connect(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    return TFd();
  }
  return fd;
}

TFd ListenLoopback(std::uint16_t port, int backlog, int receive_buffer) {
  TFd fd(NewTcpSocket());
  if (receive_buffer > 0) {
    // Set before listen, so that connections are accepted with this size already in place.
    SetOption(fd.Get(), SOL_SOCKET, SO_RCVBUF, receive_buffer);
  }
#ifndef _WIN32
  // A fixed port can be taken again while connections of an earlier run wait
  // out TIME_WAIT (Windows would let another program share the port instead).
  if (port != 0) SetOption(fd.Get(), SOL_SOCKET, SO_REUSEADDR, 1);
#endif
  const sockaddr_in address = LoopbackAddress(port);
  if (::bind(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd.Get(), backlog) != 0) {
    return TFd();
  }
  return fd;
}

TFd AcceptWithin(int listener, milliseconds bound) {
  if (!WaitReadable(listener, bound)) return TFd();
  TFd accepted(AcceptFrom(listener));
  if (accepted.Valid()) SetTimeouts(accepted.Get());
  return accepted;
}

std::uint16_t BoundPort(int fd) {
  sockaddr_in address{};
  socklen_t size = sizeof address;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) return 0;
  return ntohs(address.sin_port);
}

std::uint16_t UnusedPort() {
  return THeldPort().Port();
}

THeldPort::THeldPort(bool shared) : socket_(NewTcpSocket()) {
#ifndef _WIN32
  // On Linux a second socket can bind the same port if both set this option and neither listens.
  if (shared) SetOption(socket_.Get(), SOL_SOCKET, SO_REUSEADDR, 1);
#else
  (void)shared;  // Windows' address reuse would let anyone bind over the port
#endif
  const sockaddr_in address = LoopbackAddress(0);
  // The socket is bound without listening, so connection attempts to the held port are refused.
  if (::bind(socket_.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
    port_ = BoundPort(socket_.Get());
}

bool SendAll(int fd, const void* data, std::size_t length) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  while (length > 0) {
    const std::ptrdiff_t sent = Send(fd, bytes, length);
    if (sent <= 0) return false;
    bytes += sent;
    length -= static_cast<std::size_t>(sent);
  }
  return true;
}

bool SendAll(int fd, const std::vector<std::uint8_t>& data) {
  return SendAll(fd, data.data(), data.size());
}

bool ReceiveExactly(int fd, void* data, std::size_t length) {
  auto* bytes = static_cast<std::uint8_t*>(data);
  while (length > 0) {
    const std::ptrdiff_t received = Receive(fd, bytes, length);
    if (received <= 0) return false;
    bytes += received;
    length -= static_cast<std::size_t>(received);
  }
  return true;
}

namespace {

milliseconds Left(std::chrono::steady_clock::time_point deadline) {
  // Truncates to whole milliseconds: 0.9 ms left gives 0, which callers treat as expired.
  return std::chrono::duration_cast<milliseconds>(deadline - std::chrono::steady_clock::now());
}

}  // namespace

// A send held up by a full window may not learn that the peer has closed
// (under Wine it waits on), so a send that stalls looks whether the end has
// arrived: the peer sends nothing else.
void StreamUntilPeerEnds(int fd, const std::vector<std::uint8_t>& data) {
  // The short timeout makes a stalled SendAll return after about 100 ms so the peer can be
  // checked; it stays set on the socket afterwards.
  SetSendTimeout(fd, milliseconds(100));
  auto deadline = std::chrono::steady_clock::now() + kSocketTimeout;
  for (;;) {
    if (SendAll(fd, data)) {
      // Only a complete pass renews the deadline, so `data` must not be empty: an empty send
      // succeeds at once and the loop would not end.
      deadline = std::chrono::steady_clock::now() + kSocketTimeout;
    } else if (WaitReadable(fd, milliseconds(0)) || Left(deadline) <= milliseconds(0)) {
      return;
    }
  }
}

bool WaitReadable(int fd, milliseconds bound) {
  return PollReadable(fd, static_cast<int>(bound.count()));
}

std::size_t ReceiveWithin(int fd, void* data, std::size_t length, milliseconds bound) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  auto* bytes = static_cast<std::uint8_t*>(data);
  std::size_t done = 0;
  while (done < length) {
    const milliseconds left = Left(deadline);
    // Receive is entered only with data or the end waiting; otherwise it could block for the
    // socket's own timeout and overrun `bound`.
    if (left.count() <= 0 || !WaitReadable(fd, left)) break;
    const std::ptrdiff_t received = Receive(fd, bytes + done, length - done);  // readable
    if (received <= 0) break;
    done += static_cast<std::size_t>(received);
  }
  return done;
}

std::vector<std::uint8_t> ReceiveWithin(int fd, std::size_t length, milliseconds bound) {
  std::vector<std::uint8_t> bytes(length);
  // Trims the buffer to the bytes that came, so the size tells the caller of a timeout or early
  // close.
  bytes.resize(ReceiveWithin(fd, bytes.data(), length, bound));
  return bytes;
}

bool ReadUntilClosed(int fd, milliseconds bound, std::vector<std::uint8_t>* data) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  std::uint8_t chunk[65536];
  for (;;) {
    const milliseconds left = Left(deadline);
    if (left.count() <= 0) return false;
    if (!WaitReadable(fd, left)) continue;
    const std::ptrdiff_t received = Receive(fd, chunk, sizeof chunk);  // readable
    if (received <= 0) return true;  // the peer closed, or reset the connection
    if (data) data->insert(data->end(), chunk, chunk + received);
  }
}

void ResetAndClose(TFd& fd) {
  // Lingering for 0 seconds makes the close drop unsent data and send a reset instead of an
  // orderly end.
  SetOption(fd.Get(), SOL_SOCKET, SO_LINGER, linger{1, 0});
  fd.Close();
}

#ifndef _WIN32
void AbortConnection(int fd) {
  // Connecting a TCP socket to AF_UNSPEC dissolves its connection, and the descriptor number stays
  // owned by the caller.
  sockaddr unspecified{};
  unspecified.sa_family = AF_UNSPEC;
  ::connect(fd, &unspecified, sizeof unspecified);
}
#endif

}  // namespace dbtap::test
