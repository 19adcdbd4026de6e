#include "SystemAnsiTable.h"

namespace dbtap {

const TAnsiTable& SystemAnsiTable() {
  static const TAnsiTable table(kWindows1252);
  return table;
}

}  // namespace dbtap
