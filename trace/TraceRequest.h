#pragma once

#include <cstddef>
#include <cstdint>

#include "trace/LogSink.h"

namespace dbtap {

// Decodes the first request in the bytes of one send towards the server and
// writes its operation line and detail lines to `log`. Reads nothing outside
// [bytes, bytes + length), never throws, keeps no state between calls.
void TraceRequest(const std::uint8_t* bytes, std::size_t length, TLogSink& log) noexcept;

}  // namespace dbtap
