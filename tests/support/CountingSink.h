#pragma once

#include <atomic>
#include <string_view>

#include "trace/LogSink.h"

namespace dbtap::test {

// A log sink that only counts lines and their bytes, for relays under load;
// safe to call from any relay thread.
class TCountingSink : public TLogSink {
 public:
  void Append(std::span<const std::string_view> lines) override {
    for (const std::string_view text : lines) {
      lines_.fetch_add(1, std::memory_order_relaxed);
      bytes_.fetch_add(text.size(), std::memory_order_relaxed);
    }
  }
  unsigned long long Lines() const { return lines_; }
  unsigned long long Bytes() const { return bytes_; }

 private:
  std::atomic<unsigned long long> lines_{0};
  std::atomic<unsigned long long> bytes_{0};
};

}  // namespace dbtap::test
