/*
 * Takes one client off the listener with its socket flags set, and sorts errno into the outcomes
 * an accept loop acts on.
 */
#include "AcceptClient.h"

#include <sys/socket.h>

#include <cerrno>

#include "RelaySocketFlags.h"

namespace dbtap {

namespace {

TAcceptStatus FailureStatus(int error) {
  switch (error) {
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    // Guarded because two case labels of equal value do not compile.
    case EWOULDBLOCK:
#endif
      return TAcceptStatus::WouldBlock;
    case EMFILE:
    case ENFILE:
    case ENOBUFS:
    case ENOMEM:
      return TAcceptStatus::OutOfResources;
    default:
      return TAcceptStatus::Failed;
  }
}

int AcceptOnce(int listener) {
#ifdef __linux__
  return ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
#else
  return WithRelaySocketFlags(::accept(listener, nullptr, nullptr));
#endif
}

}  // namespace

TAcceptResult AcceptClient(TNativeSocket listener) noexcept {
  int socket;
  // A signal can interrupt the accept before it takes a client, so the call is repeated.
  do {
    socket = AcceptOnce(listener);
  } while (socket < 0 && errno == EINTR);
  if (socket < 0) return {FailureStatus(errno), kNoSocket};
  return {TAcceptStatus::Accepted, socket};
}

}  // namespace dbtap
