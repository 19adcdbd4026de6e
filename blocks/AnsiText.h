#pragma once

#include <string>

#include "blocks/ByteBlock.h"

namespace dbtap {

// Appends protocol bytes as shown text: one character per byte in the system's
// single-byte code page (SystemAnsiTable.h: Windows-1252 unless a Windows
// system uses another single-byte ANSI code page), written as UTF-8. A zero
// byte ends the text; the bytes after it are not shown. Bytes the code page
// leaves undefined become the control characters of the same number.
void AppendAnsiText(std::string& out, TByteBlock bytes);

}  // namespace dbtap
