/*
 * Closes the held descriptor once: kNoSocket marks an owner with nothing left to close.
 */
#include "AcceptedSocket.h"

#include <unistd.h>

#include <utility>

namespace dbtap {

TAcceptedSocket::~TAcceptedSocket() {
  if (socket_ != kNoSocket) ::close(socket_);
}

TAcceptedSocket& TAcceptedSocket::operator=(TAcceptedSocket&& other) noexcept {
  // Without this check a self-move would close the socket and keep its stale number.
  if (this != &other) {
    if (socket_ != kNoSocket) ::close(socket_);
    socket_ = other.Release();
  }
  return *this;
}

TNativeSocket TAcceptedSocket::Release() noexcept {
  return std::exchange(socket_, kNoSocket);
}

}  // namespace dbtap
