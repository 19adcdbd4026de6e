#include "RelaySocket.h"

#include <asio/version.hpp>

namespace dbtap {

// Asio cannot know how a socket it did not open was made, so it assumes the
// worst, at a system call each: it would make the socket non-blocking before
// the first wait, and remove it from the event loop by hand before closing
// it, in case a duplicate of the descriptor kept it registered. Neither
// applies here (there is no duplicate: the socket is close-on-exec and never
// duplicated, as with any socket Asio opens itself), so its state says so.
// That state is Asio's own, laid out as in the 1.22 releases we build
// against; any other release gets the plain assign and its extra calls.
bool TRelaySocket::Adopt(TNativeSocket socket) noexcept {
  asio::error_code error;
  assign(asio::ip::tcp::v4(), socket, error);
  if (error) return false;
#if ASIO_VERSION / 100 == 1022
  auto& state = Implementation().state_;
  state = static_cast<asio::detail::socket_ops::state_type>(
      (state | asio::detail::socket_ops::internal_non_blocking) &
      ~asio::detail::socket_ops::possible_dup);
#endif
  return true;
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
