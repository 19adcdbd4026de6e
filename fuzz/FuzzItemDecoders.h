#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "blocks/ByteBlock.h"
#include "fuzz/ShownText.h"

namespace dbtap::fuzz {

// The item decoders only join names from their tables: the text is printable
// ASCII and, when not empty, ends with ";".
inline void CheckItemText(const std::string& text) {
  for (const char c : text) Require(c >= 0x20 && c < 0x7F, "item text not printable ASCII");
  Require(text.empty() || text.back() == ';', "item text does not end with ;");
}

}  // namespace dbtap::fuzz
