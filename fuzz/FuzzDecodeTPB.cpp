// Feeds arbitrary bytes to DecodeTPB; its text must hold table names only.

#include <cstddef>
#include <cstdint>

#include "blocks/DecodeTPB.h"
#include "fuzz/FuzzItemDecoders.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  dbtap::fuzz::CheckItemText(dbtap::DecodeTPB(dbtap::TByteBlock(data, size)));
  return 0;
}
