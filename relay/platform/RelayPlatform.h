#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

// Every system call the relay makes of its own, behind one interface: one
// implementation per platform (Posix.cpp, Windows.cpp), and Pipe.cpp for moving
// bytes through a kernel pipe (Linux splice; elsewhere no pipe is ever made).
// Nothing here knows a connection, a worker or a listener.

namespace dbtap {

// ---- sockets -----------------------------------------------------------------

// A socket as the operating system names it: a descriptor on POSIX systems,
// a SOCKET handle on Windows.
#ifdef _WIN32
using TNativeSocket = std::uintptr_t;
inline constexpr TNativeSocket kNoSocket = ~TNativeSocket{0};
#else
using TNativeSocket = int;
inline constexpr TNativeSocket kNoSocket = -1;
#endif

// Non-blocking sends and receives on one socket, the same on every system:
// the count of bytes moved (0 from a receive: end of stream), or one of the
// two results below. Interrupted calls are repeated, and a send towards a
// peer that has gone raises no signal.
inline constexpr std::ptrdiff_t kSocketFailed = -1;
inline constexpr std::ptrdiff_t kSocketWouldBlock = -2;

std::ptrdiff_t SendSome(TNativeSocket socket, const std::uint8_t* data, std::size_t length);
std::ptrdiff_t ReceiveSome(TNativeSocket socket, std::uint8_t* data, std::size_t length);

// Sends each block as soon as it comes (TCP_NODELAY); best effort.
void SetNoDelay(TNativeSocket socket) noexcept;

// Keeps a relay socket from being inherited by any program this process ever
// starts (an inherited listener would keep accepting on the relay's port after
// the relay closed it): close-on-exec on POSIX systems, not inheritable on
// Windows.
void SetCloseOnExec(TNativeSocket socket) noexcept;

#ifndef _WIN32
// POSIX systems only: the relay accepts and connects its sockets itself there.
// On Windows Asio does both (RelayListener.cpp, RelaySocket.cpp say why).

void CloseSocket(TNativeSocket socket) noexcept;

// A plain socket that no event loop knows yet. Whoever drops it closes the
// socket with it, unless it was released first.
class TOwnedSocket {
 public:
  explicit TOwnedSocket(TNativeSocket socket) noexcept : socket_(socket) {}
  ~TOwnedSocket() { Reset(); }
  TOwnedSocket(TOwnedSocket&& other) noexcept : socket_(other.Release()) {}
  TOwnedSocket& operator=(TOwnedSocket&& other) noexcept {
    if (this != &other) {
      Reset();
      socket_ = other.Release();
    }
    return *this;
  }
  TOwnedSocket(const TOwnedSocket&) = delete;
  TOwnedSocket& operator=(const TOwnedSocket&) = delete;

  TNativeSocket Get() const noexcept { return socket_; }
  // Gives up ownership: the caller closes the socket from now on.
  TNativeSocket Release() noexcept { return std::exchange(socket_, kNoSocket); }

 private:
  void Reset() noexcept {
    if (socket_ != kNoSocket) CloseSocket(Release());
  }

  TNativeSocket socket_;
};

// What one accept on the (non-blocking) listening socket gave.
enum class TAcceptStatus {
  kAccepted,        // socket holds the new client
  kWouldBlock,      // no client is waiting
  kOutOfResources,  // no descriptors or memory left: accepting again at once would only spin
  kFailed,          // this client is gone (aborted before it was accepted) or the call failed
};

struct TAcceptResult {
  TAcceptStatus Status = TAcceptStatus::kFailed;
  TNativeSocket Socket = kNoSocket;
};

// Takes one waiting client off the listening socket. An accepted socket is
// already non-blocking and close-on-exec (one call on Linux).
TAcceptResult AcceptClient(TNativeSocket listener) noexcept;

// A new IPv4 stream socket, non-blocking and close-on-exec (one call on
// Linux); kNoSocket when the system has none to give.
TNativeSocket OpenStreamSocket() noexcept;

// Starts a connect to `address`:`port` (host byte order): 0 when it is done
// already, EINPROGRESS when it goes on by itself, else the error number.
int StartConnect(TNativeSocket socket, std::uint32_t address, std::uint16_t port) noexcept;

// How a connect that was in progress ended, once the socket turned writable:
// 0 or the error number.
int ConnectResult(TNativeSocket socket) noexcept;
#endif

// ---- the listening socket ------------------------------------------------------

// The error number a failed bind of the listening port stands for. Windows
// refuses a port another program holds exclusively with "access denied"
// (WSAEACCES): when a listener holds the port, that is the port being in use.
int BindFailure(int error, unsigned short port);

// What the system calls an error number: whether it is "address in use", and
// its one-line description (no line break).
bool IsAddressInUse(int error);
std::string ErrorDescription(int error);

// ---- the process and its threads -----------------------------------------------

// Raises this process's soft descriptor limit to its hard limit: every relayed
// connection holds two sockets. Windows has no such limit on sockets.
void RaiseDescriptorLimit();

// On POSIX systems a send or splice towards a socket whose peer has gone
// raises SIGPIPE for the calling thread unless it is blocked there; the error
// still comes back as EPIPE and ends only that connection. Each relay thread
// calls this once. Windows raises no such signal.
void BlockBrokenPipeSignal();

// ---- pipes (Pipe.cpp) ------------------------------------------------------------

// A kernel pipe that moves replies from the server socket to the client socket
// without copying them through user memory (Linux splice); elsewhere none is
// ever made. Both ends are non-blocking. Empty (false) after a failed creation
// or a move.
class TPipe {
 public:
  TPipe() = default;
  ~TPipe();
  TPipe(TPipe&& other) noexcept;
  TPipe& operator=(TPipe&& other) noexcept;
  TPipe(const TPipe&) = delete;
  TPipe& operator=(const TPipe&) = delete;

  // A new pipe of at least `capacity` bytes where the system allows it, or an
  // empty one when no descriptors are left or the system has no splice.
  static TPipe Create(std::size_t capacity);

  explicit operator bool() const { return read_ >= 0; }
  std::size_t Capacity() const { return capacity_; }

  // Socket to pipe, up to the pipe's capacity, and pipe to socket, up to
  // `length` bytes; non-blocking. Results as SendSome and ReceiveSome.
  std::ptrdiff_t FillFrom(TNativeSocket socket) const;
  std::ptrdiff_t DrainTo(TNativeSocket socket, std::size_t length) const;

 private:
  void Close() noexcept;

  int read_ = -1;
  int write_ = -1;
  std::size_t capacity_ = 0;
};

// Whether TPipe::Create can ever give a pipe here.
bool SpliceAvailable();

}  // namespace dbtap
