#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "blocks/ByteBlock.h"
#include "blocks/CodePages.h"

namespace dbtap {

// A single-byte code page made ready for showing text: the UTF-8 form of each
// byte from 0x80 up, so showing a byte is one table look-up.
class TAnsiTable {
 public:
  explicit TAnsiTable(const TCodePageHighHalf& high_half);

  // Appends bytes as shown text, one character per byte, written as UTF-8.
  // A zero byte ends the text; the bytes after it are not shown.
  void Append(std::string& out, TByteBlock bytes) const;

 private:
  struct TUtf8 {
    std::uint8_t Length;
    char Bytes[3];  // every code point of a code page lies below U+10000
  };
  std::array<TUtf8, 128> high_half_{};
};

}  // namespace dbtap
