/*
 * Packs log lines into one string plus a list of end offsets. Add reserves both when the first
 * line comes, and the Fits checks measure against that reserved capacity, so asking Fits before
 * each further Add keeps the buffers from growing. An empty batch fits nothing by that test, yet
 * Add takes a first text of whatever length.
 */
#include "app/core/LogBatch.h"

#include <algorithm>

namespace dbtap {
namespace {

// What a text keeps: up to its first zero byte.
std::string_view Kept(std::string_view text) {
  // Without a zero byte find returns npos, and substr then keeps the whole text.
  return text.substr(0, text.find('\0'));
}

}  // namespace

bool TLogBatch::Fits(std::string_view text) const {
  return !Empty() && ends_.size() < kMaxLines &&
         bytes_.size() + Kept(text).size() <= bytes_.capacity();
}

bool TLogBatch::Fits(std::span<const std::string_view> lines) const {
  std::size_t bytes = bytes_.size();
  for (const std::string_view text : lines) bytes += Kept(text).size();
  return !Empty() && ends_.size() + lines.size() <= kMaxLines && bytes <= bytes_.capacity();
}

std::size_t TLogBatch::RoomFor(std::string_view text) {
  return std::max(kMaxBytes, Kept(text).size()) + kMaxLines * sizeof(TEnd);
}

void TLogBatch::Add(std::string_view text) {
  const std::string_view kept = Kept(text);
  if (Empty()) {
    bytes_.reserve(std::max(kMaxBytes, kept.size()));
    ends_.reserve(kMaxLines);
  }
  bytes_.append(kept);
  ends_.push_back({static_cast<std::uint32_t>(bytes_.size()), kept.size() < text.size()});
}

TLogBatch::TItem TLogBatch::operator[](std::size_t index) const {
  // Texts "ab" and "cde" end at 2 and 5, so item 1 begins at 2 and is 3 long.
  const std::size_t begin = index == 0 ? 0 : ends_[index - 1].End;
  const TEnd& end = ends_[index];
  return {std::string_view(bytes_).substr(begin, end.End - begin), end.Cut};
}

std::size_t TLogBatch::HeldBytes() const {
  return bytes_.capacity() + ends_.capacity() * sizeof(TEnd);
}

}  // namespace dbtap
