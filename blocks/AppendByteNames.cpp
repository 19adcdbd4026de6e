/*
 * Joins table names byte by byte; an unknown byte yields an empty view.
 */
#include "AppendByteNames.h"

namespace dbtap {

void AppendByteNames(std::string& out, TByteBlock bytes, std::span<const TCodeName> table) {
  for (const std::uint8_t byte : bytes) out.append(FindName(table, byte));
}

}  // namespace dbtap
