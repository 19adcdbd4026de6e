#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "blocks/ByteBlock.h"
#include "blocks/CodeName.h"

namespace dbtap {

// The small text helpers every decoder builds its lines with.

// Appends `value` in decimal: no leading zeros, no plus sign, a leading "-"
// when negative.
void AppendDecimal(std::string& out, std::int64_t value);

// Appends the name of `code` from the first of `tables` that has one; when
// none has, appends `unknown` followed by the code in signed decimal.
void AppendName(std::string& out, std::int64_t code,
                std::initializer_list<std::span<const TCodeName>> tables, std::string_view unknown);

// Looks every byte of `bytes` up on its own in `table` and appends the names
// found, one after another; a byte without an entry appends nothing.
void AppendByteNames(std::string& out, TByteBlock bytes, std::span<const TCodeName> table);

}  // namespace dbtap
