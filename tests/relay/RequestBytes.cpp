/*
 * Appends fields to one growing byte vector; String writes its count through Int, and padding by
 * total size works because each earlier field ended on a multiple of 4.
 */
#include "RequestBytes.h"

namespace dbtap::test {

TRequestBytes& TRequestBytes::Int(std::int32_t value) {
  const auto bits = static_cast<std::uint32_t>(value);
  for (int shift = 24; shift >= 0; shift -= 8)
    bytes_.push_back(static_cast<std::uint8_t>(bits >> shift));
  return *this;
}

TRequestBytes& TRequestBytes::String(std::string_view text) {
  // The count leaves out padding: the 9 parameter bytes become count 9, the bytes, then 3 zeros.
  Int(static_cast<std::int32_t>(text.size()));
  bytes_.insert(bytes_.end(), text.begin(), text.end());
  while (bytes_.size() % 4 != 0) bytes_.push_back(0);
  return *this;
}

std::vector<std::uint8_t> AttachRequest(std::string_view path) {
  const char parameters[] = {1, 28, 6, 'S', 'Y', 'S', 'D', 'B', 'A'};  // version 1, user name
  return TRequestBytes()
      .Int(19)
      .Int(0)
      .String(path)
      .String(std::string_view(parameters, sizeof parameters))
      .Bytes();
}

}  // namespace dbtap::test
