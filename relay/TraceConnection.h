#pragma once

#include "LogSink.h"
#include "SocketHandler.h"

namespace dbtap {

// The I/O handler dbtap puts under every outbound connection: it sends each
// block to the server first, then traces exactly the bytes of that call,
// whatever the send returned, unless the socket could take nothing at all
// (the call is repeated later). Replies are received untraced.
class TTraceConnection : public TSocketHandler {
 public:
  explicit TTraceConnection(TLogSink& log) : log_(log) {}

  std::ptrdiff_t Send(const std::uint8_t* buffer, std::size_t length) override;
  std::ptrdiff_t Receive(std::uint8_t* buffer, std::size_t length) override;

 private:
  TLogSink& log_;
};

}  // namespace dbtap
