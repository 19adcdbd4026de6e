#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "LogSink.h"
#include "TraceRequest.h"

namespace dbtap::test {

// Collects the lines the tracer writes.
class TCollectingSink : public TLogSink {
 public:
  void AppendLogLine(std::string_view text) override { lines.emplace_back(text); }
  std::vector<std::string> lines;
};

using TLines = std::vector<std::string>;

// Builds the bytes of a request field by field, in XDR.
class TRequest {
 public:
  TRequest& Int(std::int32_t value) {
    const auto u = static_cast<std::uint32_t>(value);
    for (const int shift : {24, 16, 8, 0}) bytes.push_back(static_cast<std::uint8_t>(u >> shift));
    return *this;
  }
  // A counted string: its length, its bytes, then filler up to a multiple of 4.
  TRequest& String(std::string_view data) {
    Int(static_cast<std::int32_t>(data.size()));
    Raw(data);
    bytes.resize(bytes.size() + (4 - data.size() % 4) % 4, 0xEE);
    return *this;
  }
  TRequest& String(const std::vector<std::uint8_t>& data) {
    return String(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
  }
  TRequest& Raw(std::string_view data) {
    bytes.insert(bytes.end(), data.begin(), data.end());
    return *this;
  }
  // The first `length` bytes only.
  TRequest& CutTo(std::size_t length) {
    bytes.resize(length);
    return *this;
  }

  std::vector<std::uint8_t> bytes;
};

// The lines traced for `bytes`, read from an exactly sized heap copy so that a
// sanitizer build catches any read past the end.
inline TLines Trace(const std::vector<std::uint8_t>& bytes) {
  TCollectingSink sink;
  const std::vector<std::uint8_t> exact(bytes.begin(), bytes.end());
  TraceRequest(exact.data(), exact.size(), sink);
  return sink.lines;
}

inline TLines Trace(const TRequest& request) {
  return Trace(request.bytes);
}

}  // namespace dbtap::test
