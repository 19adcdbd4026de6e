/*
 * Renders a transaction parameter block as a version followed by option names.
 */
#include "blocks/DecodeTPB.h"

#include "blocks/AppendText.h"
#include "blocks/TpbNames.h"

namespace dbtap {

void DecodeTPB(TByteBlock block, std::string& out) {
  if (block.size() < 2) return;
  out.append("isc_tpb_version");
  AppendDecimal(out, block[0]);
  out += ';';
  // Bytes 3, 2, 6 give "isc_tpb_version3;isc_tpb_concurrency;isc_tpb_wait;".
  AppendByteNames(out, block.subspan(1), kTpbNames);
}

std::string DecodeTPB(TByteBlock block) {
  std::string text;
  DecodeTPB(block, text);
  return text;
}

}  // namespace dbtap
