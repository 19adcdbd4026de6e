#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "blocks/CodeName.h"

namespace dbtap {

// The 87 operation names of the remote protocol, by operation code 0 to 86.
extern const std::array<TCodeName, 87> OperationNames;

// The names of operation codes 87 to 115, added by later protocol versions.
extern const std::array<TCodeName, 29> kLaterOperationNames;

// Appends the name of operation `code` from either table, or
// "unknown operation N" for a code neither names.
void AppendOperationName(std::string& out, std::int32_t code);

}  // namespace dbtap
