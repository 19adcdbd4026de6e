#include "relay/connection/RelaySocket.h"

namespace dbtap {

namespace {

TRelaySocket::TBase Plain(asio::io_context& io) {
  return TRelaySocket::TBase(io);
}

}  // namespace

#ifdef DBTAP_IO_URING
TRelaySocket::TRelaySocket(asio::io_context& io)
    : socket_(HasRing(io) ? TSocket(std::in_place_type<TRingSocket>, io) : TSocket(Plain(io))) {}
#else
TRelaySocket::TRelaySocket(asio::io_context& io) : socket_(Plain(io)) {}
#endif

// Asio cannot know how a socket it did not open was made, so it assumes the
// worst, at a system call each: it makes the socket non-blocking again before
// the first wait, and removes it from the event loop by hand before closing
// it, in case a duplicate of the descriptor kept it registered. Its public
// interface has no way to say otherwise.
bool TRelaySocket::Adopt(TNativeSocket socket) noexcept {
  asio::error_code error;
  std::visit([&](auto& wrapped) { wrapped.assign(asio::ip::tcp::v4(), socket, error); }, socket_);
  return !error;
}

// POSIX: the socket comes from the system non-blocking and close-on-exec (one
// call on Linux). Windows: Asio opens it, and it is made so afterwards.
bool TRelaySocket::OpenServerSide() noexcept {
#ifdef _WIN32
  TBase& socket = std::get<TBase>(socket_);
  asio::error_code error;
  socket.open(asio::ip::tcp::v4(), error);
  if (error) return false;
  SetCloseOnExec(socket.native_handle());
  socket.native_non_blocking(true, error);
  return !error;
#else
  TOwnedSocket opened(OpenStreamSocket());
  if (opened.Get() == kNoSocket || !Adopt(opened.Get())) return false;
  opened.Release();
  return true;
#endif
}

}  // namespace dbtap
