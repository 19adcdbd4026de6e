#pragma once

#include "NativeSocket.h"

namespace dbtap {

// What one accept on the (non-blocking) listening socket gave.
enum class TAcceptStatus {
  Accepted,        // Socket holds the new client
  WouldBlock,      // no client is waiting
  OutOfResources,  // no descriptors or memory left: accepting again at once would only spin
  Failed,          // this client is gone (aborted before it was accepted) or the call failed
};

struct TAcceptResult {
  TAcceptStatus Status = TAcceptStatus::Failed;
  TNativeSocket Socket = kNoSocket;
};

// Takes one waiting client off the listening socket. An accepted socket is
// already non-blocking and kept from programs the process starts
// (CloseOnExec.h), so it needs no further call before the relay uses it.
TAcceptResult AcceptClient(TNativeSocket listener) noexcept;

}  // namespace dbtap
