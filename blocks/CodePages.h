#pragma once

#include <array>

namespace dbtap {

// The Unicode code points of a single-byte code page's bytes 0x80 to 0xFF;
// below 0x80 every code page dbtap shows text in is ASCII. Bytes a code page
// leaves undefined map to the control character of the same number, as
// Windows maps them.
using TCodePageHighHalf = std::array<char16_t, 128>;

extern const TCodePageHighHalf kWindows1252;  // Western European, dbtap's default
extern const TCodePageHighHalf kWindows1251;  // Cyrillic

}  // namespace dbtap
