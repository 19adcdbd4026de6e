#include "LogHandOff.h"

#include <cstring>

namespace dbtap {

void TLogBatch::Add(std::string_view text) {
  const void* zero = std::memchr(text.data(), 0, text.size());
  const bool cut = zero != nullptr;
  if (cut) text = text.substr(0, static_cast<const char*>(zero) - text.data());
  bytes_.append(text);
  ends_.push_back({bytes_.size(), cut});
}

TLogBatch::TItem TLogBatch::operator[](std::size_t index) const {
  const std::size_t begin = index == 0 ? 0 : ends_[index - 1].End;
  const TEnd& end = ends_[index];
  return {std::string_view(bytes_).substr(begin, end.End - begin), end.Cut};
}

void TLogHandOff::AppendLogLine(std::string_view text) {
  std::lock_guard lock(mutex_);
  if (closed_) return;
  if (pending_.empty() || pending_.back().Full()) pending_.emplace_back();
  pending_.back().Add(text);
  if (!wakeSent_) {
    wakeSent_ = true;
    wake_();
  }
}

TLogBatches TLogHandOff::Take() {
  TLogBatches taken;
  std::lock_guard lock(mutex_);
  std::swap(taken, pending_);
  wakeSent_ = false;
  return taken;
}

void TLogHandOff::Close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  pending_.clear();
  wake_ = nullptr;
}

}  // namespace dbtap
