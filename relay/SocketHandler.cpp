/*
 * Moves bytes on the bound socket, throwing when there is none or it would block; a failed call
 * and end of stream stay return values.
 */
#include "SocketHandler.h"

#include <typeinfo>

#include "SocketCalls.h"

namespace dbtap {

namespace {

std::ptrdiff_t Moved(std::ptrdiff_t result) {
  if (result == kSocketWouldBlock) throw TSocketWouldBlock();
  return result;
}

}  // namespace

std::ptrdiff_t TSocketHandler::Send(const std::uint8_t* buffer, std::size_t length) {
  if (socket_ == kNoSocket) throw TSocketNotConnected();
  return Moved(SendSome(socket_, buffer, length));
}

std::ptrdiff_t TSocketHandler::Receive(std::uint8_t* buffer, std::size_t length) {
  if (socket_ == kNoSocket) throw TSocketNotConnected();
  return Moved(ReceiveSome(socket_, buffer, length));
}

bool TSocketHandler::MayBypassReceive() const {
  // Compares the exact dynamic type, so every subclass gets false, even one that overrides only
  // Send.
  return typeid(*this) == typeid(TSocketHandler);
}

}  // namespace dbtap
