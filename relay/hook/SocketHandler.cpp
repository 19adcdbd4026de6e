/*
 * Passes a block straight to the bound socket, throwing when none is bound.
 */
#include "relay/hook/SocketHandler.h"

namespace dbtap {

std::ptrdiff_t TSocketHandler::Send(const std::uint8_t* buffer, std::size_t length) {
  if (socket_ == kNoSocket) throw TSocketNotConnected();
  return SendSome(socket_, buffer, length);
}

}  // namespace dbtap
