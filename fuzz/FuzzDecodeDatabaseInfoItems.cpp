// Feeds arbitrary bytes to DecodeDatabaseInfoItems; its text must hold table names only.

#include <cstddef>
#include <cstdint>

#include "blocks/DecodeInfoItems.h"
#include "fuzz/FuzzItemDecoders.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  dbtap::fuzz::CheckItemText(dbtap::DecodeDatabaseInfoItems(dbtap::TByteBlock(data, size)));
  return 0;
}
