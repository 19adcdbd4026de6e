#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace dbtap::test {

// Builds requests the way a client writes them: XDR integers (4 bytes, most
// significant first) and counted strings padded to a multiple of 4.
class TRequestBytes {
 public:
  TRequestBytes& Int(std::int32_t value);
  TRequestBytes& String(std::string_view text);
  const std::vector<std::uint8_t>& Bytes() const { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
};

// An attach request (operation 19) for `path` with a small parameter block.
std::vector<std::uint8_t> AttachRequest(std::string_view path);

}  // namespace dbtap::test
