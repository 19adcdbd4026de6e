#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "CodeName.h"

namespace dbtap {

// Appends the name of `code` from the first of `tables` that has one; when
// none has, appends `unknown` followed by the code in signed decimal.
void AppendName(std::string& out, std::int64_t code,
                std::initializer_list<std::span<const TCodeName>> tables, std::string_view unknown);

}  // namespace dbtap
