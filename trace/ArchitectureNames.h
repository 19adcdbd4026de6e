#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "blocks/CodeName.h"

namespace dbtap {

// The 40 client architectures of the connection handshake, by code 1 to 40
// (entry code − 1).
extern const std::array<TCodeName, 40> ArchitectureNames;

// Architecture codes 41 to 44, added by later protocol versions.
extern const std::array<TCodeName, 4> kLaterArchitectureNames;

// Appends the name of architecture `code` from either table, or
// "unknown architecture N" for a code neither names.
void AppendArchitectureName(std::string& out, std::int32_t code);

}  // namespace dbtap
