#include "TraceConnection.h"

#include "TraceRequest.h"

namespace dbtap {

// The bytes reach the server before they are decoded, so tracing never delays
// a request. A send the socket could not take at all is no call: nothing was
// sent and the relay repeats it, so it is not traced, and each block or
// remainder is traced once.
std::ptrdiff_t TTraceConnection::Send(const std::uint8_t* buffer, std::size_t length) {
  const std::ptrdiff_t sent = TSocketHandler::Send(buffer, length);
  if (sent == kSocketWouldBlock) return sent;
  TraceRequest(buffer, length, log_);
  return sent;
}

std::ptrdiff_t TTraceConnection::Receive(std::uint8_t* buffer, std::size_t length) {
  return TSocketHandler::Receive(buffer, length);
}

}  // namespace dbtap
