/*
 * Builds decoded text at the end of the caller's string: integers in decimal, codes as names with
 * a numeric fallback, and byte runs as joined names.
 */
#include "blocks/AppendText.h"

#include <charconv>

namespace dbtap {

void AppendDecimal(std::string& out, std::int64_t value) {
  // The longest value, -9223372036854775808, takes 20 characters, so the conversion cannot run out
  // of room.
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, result.ptr);
}

void AppendName(std::string& out, std::int64_t code,
                std::initializer_list<std::span<const TCodeName>> tables,
                std::string_view unknown) {
  for (const std::span<const TCodeName> table : tables) {
    const std::string_view name = FindName(table, code);
    if (!name.empty()) {
      out.append(name);
      return;
    }
  }
  out.append(unknown);
  AppendDecimal(out, code);
}

void AppendByteNames(std::string& out, TByteBlock bytes, std::span<const TCodeName> table) {
  for (const std::uint8_t byte : bytes) out.append(FindName(table, byte));
}

}  // namespace dbtap
