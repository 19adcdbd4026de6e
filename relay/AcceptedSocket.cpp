/*
 * Owns one native socket and closes it on destruction or replacement, unless Release has handed it
 * out first.
 */
#include "AcceptedSocket.h"

#include <utility>

#include "CloseSocket.h"

namespace dbtap {

TAcceptedSocket::~TAcceptedSocket() {
  if (socket_ != kNoSocket) CloseSocket(socket_);
}

TAcceptedSocket& TAcceptedSocket::operator=(TAcceptedSocket&& other) noexcept {
  // Without this check, self-assignment would close the socket and keep its number.
  if (this != &other) {
    if (socket_ != kNoSocket) CloseSocket(socket_);
    socket_ = other.Release();
  }
  return *this;
}

TNativeSocket TAcceptedSocket::Release() noexcept {
  return std::exchange(socket_, kNoSocket);
}

}  // namespace dbtap
