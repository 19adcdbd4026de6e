#include "DecodeDPB.h"

#include <cstdint>
#include <tuple>

#include "AnsiText.h"
#include "AppendDecimal.h"
#include "DpbParameterTable.h"

// A database parameter block: one version byte (not shown), then parameters,
// each a code byte, a length byte L and L value bytes. Numbers are
// little-endian. Decoding stops quietly at a code without a table entry, at a
// parameter kind that is not decoded and at the end of the block.

namespace dbtap {
namespace {

constexpr std::size_t kLastCode = std::tuple_size_v<decltype(DpbParameterTable)>;

bool IsNumeric(std::int32_t kind) {
  return kind == 1 || kind == 2;
}
bool IsText(std::int32_t kind) {
  return kind == 3;
}

// The value of a numeric parameter of length 1, 2 or 4, whose bytes are all
// inside the block.
std::int64_t NumericValue(const std::uint8_t* value, std::uint8_t length) {
  switch (length) {
    case 1:
      return value[0];
    case 2:
      return value[0] | (value[1] << 8);
    default:
      return static_cast<std::int32_t>(static_cast<std::uint32_t>(value[0]) |
                                       (static_cast<std::uint32_t>(value[1]) << 8) |
                                       (static_cast<std::uint32_t>(value[2]) << 16) |
                                       (static_cast<std::uint32_t>(value[3]) << 24));
  }
}

bool IsShownNumericLength(std::uint8_t length) {
  return length == 1 || length == 2 || length == 4;
}

}  // namespace

void DecodeDPB(TByteBlock block, std::string& out) {
  const std::size_t size = block.size();
  std::size_t p = 1;  // past the version byte
  while (p < size) {
    const std::uint8_t code = block[p];
    if (code == 0 || code > kLastCode) return;
    const TDPBInfo& info = DpbParameterTable[code - 1];
    ++p;
    out.append(info.name);

    const bool numeric = IsNumeric(info.kind);
    if (!numeric && !IsText(info.kind)) return;
    if (p >= size) {
      // The code was the block's last byte: no length byte, L is 0.
      if (!numeric) {
        out += '=';
        if (IsSecretDpbParameter(code)) out.append(kDpbSecretMask);
        out += ';';
      }
      return;
    }

    const std::uint8_t length = block[p];
    ++p;
    const std::size_t left = size - p;
    if (numeric) {
      if (IsShownNumericLength(length)) {
        if (length > left) return;  // the value runs past the end: the name alone
        out += '=';
        AppendDecimal(out, NumericValue(block.data() + p, length));
        out += ';';
      }
    } else {
      out += '=';
      if (IsSecretDpbParameter(code)) {
        out.append(kDpbSecretMask);
      } else {
        AppendAnsiText(out, block.subspan(p, length < left ? length : left));
      }
      out += ';';
    }
    p += length;
  }
}

std::string DecodeDPB(TByteBlock block) {
  std::string text;
  DecodeDPB(block, text);
  return text;
}

}  // namespace dbtap
