/*
 * Turns a code into text by trying name tables in order, with a decimal fallback.
 */
#include "AppendName.h"

#include "AppendDecimal.h"

namespace dbtap {

void AppendName(std::string& out, std::int64_t code,
                std::initializer_list<std::span<const TCodeName>> tables,
                std::string_view unknown) {
  for (const std::span<const TCodeName> table : tables) {
    const std::string_view name = FindName(table, code);
    // An entry with an empty name counts as missing, so the next table is tried.
    if (!name.empty()) {
      out.append(name);
      return;
    }
  }
  out.append(unknown);
  AppendDecimal(out, code);
}

}  // namespace dbtap
