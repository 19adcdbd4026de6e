#pragma once

#include "relay/hook/SocketHandler.h"
#include "trace/LogSink.h"

namespace dbtap {

// The I/O handler dbtap puts under every outbound connection: it sends each
// block to the server first, then traces exactly the bytes of that call,
// whatever the send returned, unless the socket could take nothing at all
// (the call is repeated later). Replies pass it by, untraced.
//
// One handler serves one connection, and it remembers one thing of it: once
// it has traced a request for wire encryption (op_crypt), every later block
// is ciphertext and is shown as an encrypted request, with a hint on the
// first one, instead of being decoded.
class TTraceConnection : public TSocketHandler {
 public:
  explicit TTraceConnection(TLogSink& log) : log_(log) {}

  std::ptrdiff_t Send(const std::uint8_t* buffer, std::size_t length) override;

 private:
  // What the traced blocks have shown of the connection's wire so far.
  enum class TWire {
    kPlain,           // requests, decoded
    kCryptRequested,  // op_crypt traced: the next block is the first ciphertext
    kEncrypted,       // ciphertext shown, the hint given
  };

  void Trace(const std::uint8_t* buffer, std::size_t length);

  TLogSink& log_;
  TWire wire_ = TWire::kPlain;
};

}  // namespace dbtap
