#pragma once

#include <span>
#include <string>

#include "ByteBlock.h"
#include "CodeName.h"

namespace dbtap {

// Looks every byte of `bytes` up on its own in `table` and appends the names
// found, one after another; a byte without an entry appends nothing.
void AppendByteNames(std::string& out, TByteBlock bytes, std::span<const TCodeName> table);

}  // namespace dbtap
