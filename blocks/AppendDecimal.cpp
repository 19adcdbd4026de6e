/*
 * Formats a 64-bit integer in a stack buffer, then appends just the characters written.
 */
#include "AppendDecimal.h"

#include <charconv>

namespace dbtap {

void AppendDecimal(std::string& out, std::int64_t value) {
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, result.ptr);
}

}  // namespace dbtap
