#pragma once

#include <array>

#include "blocks/CodeName.h"

namespace dbtap {

// The 20 transaction options by option code 1 to 20; each name ends with ";".
extern const std::array<TCodeName, 20> kTpbNames;

}  // namespace dbtap
