#pragma once

#include <cstdint>
#include <span>

namespace dbtap {

// The data bytes of one counted string (or any other run of protocol bytes),
// with their count. Decoders read only inside it.
using TByteBlock = std::span<const std::uint8_t>;

}  // namespace dbtap
