#pragma once

#include <cstdint>
#include <vector>

#include "tests/support/RecordingSink.h"
#include "tests/support/RequestBytes.h"
#include "trace/TraceRequest.h"

namespace dbtap::test {

// A request whose filler bytes are not zero: a tracer that showed filler as
// text would show them (a zero would end the text unseen).
inline TRequest Request() {
  return TRequest(0xEE);
}

// The lines traced for `bytes`, read from an exactly sized heap copy so that a
// sanitizer build catches any read past the end.
inline TLines Trace(const std::vector<std::uint8_t>& bytes) {
  TRecordingSink sink;
  const std::vector<std::uint8_t> exact(bytes.begin(), bytes.end());
  TraceRequest(exact.data(), exact.size(), sink);
  return sink.Lines();
}

}  // namespace dbtap::test
