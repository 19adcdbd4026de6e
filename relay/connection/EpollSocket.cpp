#include "relay/connection/EpollSocket.h"

namespace dbtap {

bool TRelaySocket::Adopt(TNativeSocket socket) noexcept {
  Close();
  TRelayLoop::TWatch watch = TRelayLoop::kNoWatch;
  try {
    watch = loop_->Watch(socket);
  } catch (...) {
    // no memory for its state: not registered
  }
  if (watch == TRelayLoop::kNoWatch) return false;
  socket_ = socket;
  watch_ = watch;
  return true;
}

bool TRelaySocket::OpenServerSide() noexcept {
  TOwnedSocket opened(OpenStreamSocket());
  if (opened.Get() == kNoSocket || !Adopt(opened.Get())) return false;
  opened.Release();
  return true;
}

// Closing the socket also takes it out of the epoll set: no other descriptor
// refers to it.
void TRelaySocket::Close() noexcept {
  if (socket_ == kNoSocket) return;
  loop_->Forget(std::exchange(watch_, TRelayLoop::kNoWatch));
  CloseSocket(std::exchange(socket_, kNoSocket));
}

}  // namespace dbtap
