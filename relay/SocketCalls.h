#pragma once

#include <cstddef>
#include <cstdint>

#include "NativeSocket.h"

namespace dbtap {

// Non-blocking sends and receives on one socket, the same on every system:
// the count of bytes moved (0 from a receive: end of stream), or one of the
// two results below. Interrupted calls are repeated, and a send towards a
// peer that has gone raises no signal.
inline constexpr std::ptrdiff_t kSocketFailed = -1;
inline constexpr std::ptrdiff_t kSocketWouldBlock = -2;

std::ptrdiff_t SendSome(TNativeSocket socket, const std::uint8_t* data, std::size_t length);
std::ptrdiff_t ReceiveSome(TNativeSocket socket, std::uint8_t* data, std::size_t length);

}  // namespace dbtap
