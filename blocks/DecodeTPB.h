#pragma once

#include <string>

#include "blocks/ByteBlock.h"

namespace dbtap {

// Renders a transaction parameter block: "isc_tpb_version" and the version
// byte, then the name of every following byte taken as an option code (bytes
// of an option's argument included). Fewer than two bytes give an empty text.
// Appends to `out`.
void DecodeTPB(TByteBlock block, std::string& out);

// The same, as a text of its own.
std::string DecodeTPB(TByteBlock block);

}  // namespace dbtap
