#pragma once

#include "NativeSocket.h"

namespace dbtap {

// An accepted client socket on its way from the listener to a worker, before
// any event loop knows about it. Whoever drops it (the listener while the
// relay stops, a handover that could not be posted, a worker's event loop
// destroyed with the handover still pending, a worker that could not wrap
// it) closes the socket with it.
class TAcceptedSocket {
 public:
  explicit TAcceptedSocket(TNativeSocket socket) noexcept : socket_(socket) {}
  ~TAcceptedSocket();
  TAcceptedSocket(TAcceptedSocket&& other) noexcept : socket_(other.Release()) {}
  TAcceptedSocket& operator=(TAcceptedSocket&& other) noexcept;
  TAcceptedSocket(const TAcceptedSocket&) = delete;
  TAcceptedSocket& operator=(const TAcceptedSocket&) = delete;

  TNativeSocket Get() const noexcept { return socket_; }
  // Gives up ownership: the caller closes the socket from now on.
  TNativeSocket Release() noexcept;

 private:
  TNativeSocket socket_;
};

}  // namespace dbtap
