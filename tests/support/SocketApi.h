#pragma once

// The socket calls the tests make, the same on POSIX systems and Windows.
// Test sockets are plain ints on both: a Windows SOCKET handle fits in one.

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#endif

#include <cstddef>

namespace dbtap::test {

#ifdef _WIN32
inline constexpr int kShutBoth = SD_BOTH;
inline constexpr int kShutWrite = SD_SEND;
#else
inline constexpr int kShutBoth = SHUT_RDWR;
inline constexpr int kShutWrite = SHUT_WR;
#endif

// IPv4, not inherited by started programs; -1 on failure. A non-blocking
// socket fails a call that would wait (WouldBlock() tells).
int NewTcpSocket(bool non_blocking = false);
int AcceptFrom(int listener, bool non_blocking = false);
void SetNonBlocking(int fd);
void CloseSocket(int fd);

// Blocking calls: the count of bytes moved (0 from a receive: the peer
// closed), or -1. Interrupted calls are repeated; a send to a peer that has
// gone raises no signal.
std::ptrdiff_t Receive(int fd, void* data, std::size_t length);
std::ptrdiff_t Send(int fd, const void* data, std::size_t length);

// Whether the last failed call on a non-blocking socket only would have waited.
bool WouldBlock();

// True when `fd` has something to read (or its peer closed) within `timeout_ms`.
bool PollReadable(int fd, int timeout_ms);

}  // namespace dbtap::test
