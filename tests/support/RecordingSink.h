#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "trace/LogSink.h"

namespace dbtap::test {

using TLines = std::vector<std::string>;

// A log sink that keeps every line, safe to call from any relay thread.
class TRecordingSink : public TLogSink {
 public:
  void Append(std::span<const std::string_view> lines) override {
    std::lock_guard lock(mutex_);
    lines_.insert(lines_.end(), lines.begin(), lines.end());
  }
  TLines Lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  mutable std::mutex mutex_;
  TLines lines_;
};

}  // namespace dbtap::test
