#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "blocks/CodeName.h"

namespace dbtap {

// The options of op_free_statement that have a name.
extern const std::array<TCodeName, 3> kFreeStatementOptions;

// Appends the option's name, or "UNKNOWN" for any other value.
void AppendFreeStatementOption(std::string& out, std::int32_t option);

}  // namespace dbtap
