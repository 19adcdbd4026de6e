#pragma once

#include <string>
#include <string_view>

#include "blocks/ByteBlock.h"

namespace dbtap {

// What stands in the text for the value of a secret parameter, whatever the
// value (empty, cut off or complete).
inline constexpr std::string_view kDpbSecretMask = "********";

// Renders a database parameter block as name=value;name=value;… Appends to
// `out`. Reads nothing outside `block`.
void DecodeDPB(TByteBlock block, std::string& out);

// The same, as a text of its own.
std::string DecodeDPB(TByteBlock block);

}  // namespace dbtap
