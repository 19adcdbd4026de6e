/*
 * Converts bytes to UTF-8 through the one shared system code page table.
 */
#include "blocks/AnsiText.h"

#include "blocks/SystemAnsiTable.h"

namespace dbtap {

void AppendAnsiText(std::string& out, TByteBlock bytes) {
  SystemAnsiTable().Append(out, bytes);
}

}  // namespace dbtap
