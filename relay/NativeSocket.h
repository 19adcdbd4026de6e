#pragma once

#include <cstdint>

namespace dbtap {

// A socket as the operating system names it: a descriptor on POSIX systems,
// a SOCKET handle on Windows.
#ifdef _WIN32
using TNativeSocket = std::uintptr_t;
inline constexpr TNativeSocket kNoSocket = ~TNativeSocket{0};
#else
using TNativeSocket = int;
inline constexpr TNativeSocket kNoSocket = -1;
#endif

}  // namespace dbtap
