#pragma once

#include <array>

#include "blocks/CodeName.h"

namespace dbtap {

// The 58 database information items by item code 4 to 64 (9, 10 and 46 have
// no entry); each name ends with ";".
extern const std::array<TCodeName, 58> kDatabaseInfoItemNames;

}  // namespace dbtap
