#pragma once

#include <cstdint>
#include <string>

namespace dbtap {

// Appends `value` in decimal: no leading zeros, no plus sign, a leading "-"
// when negative.
void AppendDecimal(std::string& out, std::int64_t value);

}  // namespace dbtap
