#pragma once

#include <optional>

#include "blocks/AnsiTable.h"
#include "blocks/CodePages.h"

namespace dbtap {

// The code page protocol bytes are shown in, made once on first use: on
// Windows the system's ANSI code page when it is a single-byte one, else
// Windows-1252; elsewhere always Windows-1252.
const TAnsiTable& SystemAnsiTable();

#ifdef _WIN32
// A Windows code page's upper half as the system maps it; none when the code
// page is not a single-byte one or the system does not know it.
std::optional<TCodePageHighHalf> WindowsCodePage(unsigned code_page);
#endif

}  // namespace dbtap
