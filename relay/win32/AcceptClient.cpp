#include "AcceptClient.h"

#include <winsock2.h>

#include "CloseOnExec.h"

namespace dbtap {

namespace {

TAcceptStatus FailureStatus(int error) {
  switch (error) {
    case WSAEWOULDBLOCK:
      return TAcceptStatus::WouldBlock;
    case WSAEMFILE:
    case WSAENOBUFS:
      return TAcceptStatus::OutOfResources;
    default:
      return TAcceptStatus::Failed;
  }
}

}  // namespace

// An accepted socket takes on the listener's event selection
// (ClientArrival.h), which is cancelled here, and is made non-blocking: the
// system does not promise that it comes so.
TAcceptResult AcceptClient(TNativeSocket listener) noexcept {
  const SOCKET socket = ::accept(static_cast<SOCKET>(listener), nullptr, nullptr);
  if (socket == INVALID_SOCKET) return {FailureStatus(::WSAGetLastError()), kNoSocket};
  SetCloseOnExec(socket);
  u_long non_blocking = 1;
  if (::WSAEventSelect(socket, nullptr, 0) != 0 ||
      ::ioctlsocket(socket, FIONBIO, &non_blocking) != 0) {
    ::closesocket(socket);
    return {TAcceptStatus::Failed, kNoSocket};
  }
  return {TAcceptStatus::Accepted, socket};
}

}  // namespace dbtap
