#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "tests/support/SocketApi.h"

// Blocking sockets on 127.0.0.1 for tests and benchmarks. Every wait is
// bounded, so nothing here can hang on the network.
namespace dbtap::test {

// Every connected test socket gives up on a blocked receive or send after
// this long.
constexpr std::chrono::seconds kSocketTimeout{15};

// An owned socket descriptor.
class TFd {
 public:
  TFd() = default;
  explicit TFd(int fd) : fd_(fd) {}
  ~TFd();
  TFd(TFd&& other) noexcept;
  TFd& operator=(TFd&& other) noexcept;
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;

  int Get() const { return fd_; }
  bool Valid() const { return fd_ >= 0; }
  void Close();
  int Release();  // hands the descriptor over; this one becomes invalid

 private:
  int fd_ = -1;
};

sockaddr_in LoopbackAddress(std::uint16_t port);
void SetTimeouts(int fd);  // kSocketTimeout on receive and send
void SetSendTimeout(int fd, std::chrono::milliseconds bound);
void SetNoDelay(int fd);

TFd ConnectTo(std::uint16_t port);  // 127.0.0.1, with timeouts; invalid on failure
// A listener on 127.0.0.1 at `port` (0: the system picks); invalid on failure.
// `receive_buffer` > 0 sets SO_RCVBUF before listening, so accepted sockets
// inherit it and advertise a window to match.
// A fixed port is reused while earlier connections wait out TIME_WAIT.
TFd ListenLoopback(std::uint16_t port = 0, int backlog = 512, int receive_buffer = 0);
// A connection accepted on `listener` within `bound`, with timeouts; invalid
// when none came.
TFd AcceptWithin(int listener, std::chrono::milliseconds bound);
std::uint16_t BoundPort(int fd);  // the local port a socket is bound to
// A loopback port nothing listens on, just released: only for a port another
// process must bind; a test beside this one may take it meanwhile.
std::uint16_t UnusedPort();

// A loopback port held, for as long as this object lives, by a socket that is
// bound but never listens: a connect to it is refused, and no test running
// beside this one can take it (the system never hands it out). `shared`
// (POSIX only): the socket allows address reuse, so a listener that asks for
// reuse as well (the relay's, ListenLoopback's at a fixed port) may still bind
// the port, while any second listener is kept out as usual.
class THeldPort {
 public:
  explicit THeldPort(bool shared = false);
  std::uint16_t Port() const { return port_; }

 private:
  TFd socket_;
  std::uint16_t port_ = 0;
};

bool SendAll(int fd, const void* data, std::size_t length);
bool SendAll(int fd, const std::vector<std::uint8_t>& data);
// Sends `data` over and over until the peer closes or resets the connection
// (it sends nothing), or until no round of `data` has gone out for
// kSocketTimeout. Sets a short send timeout on `fd`.
void StreamUntilPeerEnds(int fd, const std::vector<std::uint8_t>& data);
bool ReceiveExactly(int fd, void* data, std::size_t length);

// True when `fd` became readable within `bound`.
bool WaitReadable(int fd, std::chrono::milliseconds bound);
// Reads until `length` bytes came, the peer closed, or `bound` passed;
// returns how many bytes came.
std::size_t ReceiveWithin(int fd, void* data, std::size_t length, std::chrono::milliseconds bound);
// The same, giving the bytes that came.
std::vector<std::uint8_t> ReceiveWithin(int fd, std::size_t length,
                                        std::chrono::milliseconds bound);

// Reads until the peer closes or resets, or `bound` passes. Returns whether
// the connection ended within the bound; what arrived is appended to `data`.
bool ReadUntilClosed(int fd, std::chrono::milliseconds bound,
                     std::vector<std::uint8_t>* data = nullptr);

// Aborts the connection with a reset and closes the socket.
void ResetAndClose(TFd& fd);

#ifndef _WIN32
// Aborts the connection with a reset while keeping the descriptor open.
// Windows can reset a connection only by closing its socket, which its owner
// would close again, so tests that need a reset are POSIX ones.
void AbortConnection(int fd);
#endif

}  // namespace dbtap::test
