#include "relay/connection/RelaySocket.h"

namespace dbtap {

// Asio cannot know how a socket it did not open was made, so it assumes the
// worst, at a system call each: it makes the socket non-blocking again before
// the first wait, and removes it from the event loop by hand before closing
// it, in case a duplicate of the descriptor kept it registered. Its public
// interface has no way to say otherwise.
bool TRelaySocket::Adopt(TNativeSocket socket) noexcept {
  asio::error_code error;
  assign(asio::ip::tcp::v4(), socket, error);
  return !error;
}

// POSIX: the socket comes from the system non-blocking and close-on-exec (one
// call on Linux). Windows: Asio opens it, and it is made so afterwards.
bool TRelaySocket::OpenServerSide() noexcept {
#ifdef _WIN32
  asio::error_code error;
  open(asio::ip::tcp::v4(), error);
  if (error) return false;
  SetCloseOnExec(native_handle());
  native_non_blocking(true, error);
  return !error;
#else
  TOwnedSocket opened(OpenStreamSocket());
  if (opened.Get() == kNoSocket || !Adopt(opened.Get())) return false;
  opened.Release();
  return true;
#endif
}

}  // namespace dbtap
