/*
 * Builds the shared table from Windows-1252 on the first call.
 */
#include "blocks/SystemAnsiTable.h"

namespace dbtap {

const TAnsiTable& SystemAnsiTable() {
  static const TAnsiTable kTable(kWindows1252);
  return kTable;
}

}  // namespace dbtap
