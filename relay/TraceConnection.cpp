#include "relay/TraceConnection.h"

#include "trace/EncryptedWire.h"
#include "trace/TraceRequest.h"

namespace dbtap {

// The bytes reach the server before they are decoded, so tracing never delays
// a request. A send the socket could not take at all is no call: nothing was
// sent and the relay repeats it, so it is not traced, and each block or
// remainder is traced once.
std::ptrdiff_t TTraceConnection::Send(const std::uint8_t* buffer, std::size_t length) {
  const std::ptrdiff_t sent = TSocketHandler::Send(buffer, length);
  if (sent == kSocketWouldBlock) return sent;
  Trace(buffer, length);
  return sent;
}

// The client switches to ciphertext right after its op_crypt: the op_crypt
// itself is decoded, everything after it is not.
void TTraceConnection::Trace(const std::uint8_t* buffer, std::size_t length) {
  switch (wire_) {
    case TWire::kPlain:
      TraceRequest(buffer, length, log_);
      if (AsksForWireEncryption(buffer, length)) wire_ = TWire::kCryptRequested;
      return;
    case TWire::kCryptRequested:
      TraceEncryptedSend(length, /*with_hint=*/true, log_);
      wire_ = TWire::kEncrypted;
      return;
    case TWire::kEncrypted:
      TraceEncryptedSend(length, /*with_hint=*/false, log_);
      return;
  }
}

}  // namespace dbtap
