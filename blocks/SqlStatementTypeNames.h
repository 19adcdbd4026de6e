#pragma once

#include <array>

#include "blocks/CodeName.h"

namespace dbtap {

// The 13 statement types by number 1 to 13; each name ends with ";".
extern const std::array<TCodeName, 13> kSqlStatementTypeNames;

}  // namespace dbtap
