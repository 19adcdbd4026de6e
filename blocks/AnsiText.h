#pragma once

#include <string>

#include "ByteBlock.h"

namespace dbtap {

// Appends protocol bytes as shown text: one character per byte in the
// Windows-1252 code page, written as UTF-8. A zero byte ends the text; the
// bytes after it are not shown. The five bytes the code page leaves undefined
// (0x81 0x8D 0x8F 0x90 0x9D) become the control characters of the same number.
void AppendAnsiText(std::string& out, TByteBlock bytes);

}  // namespace dbtap
