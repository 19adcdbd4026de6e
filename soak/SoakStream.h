#pragma once

#include <cstddef>
#include <cstdint>

namespace dbtap::soak {

// The bytes one side of a soak connection sends: byte i of stream `seed` is
// byte (i mod 8) of a 64-bit mix of (seed + i / 8), so any stretch can be made
// or checked on its own, at any offset, without keeping what went before.
void FillStream(std::uint64_t seed, std::uint64_t offset, std::uint8_t* out, std::size_t length);

// The index of the first byte of `in` that differs from the stream at
// `offset`, or `length` when all of them match.
std::size_t CheckStream(std::uint64_t seed, std::uint64_t offset, const std::uint8_t* in,
                        std::size_t length);

}  // namespace dbtap::soak
