#include "blocks/DecodeDPB.h"

#include <cstdint>
#include <optional>
#include <tuple>

#include "blocks/AnsiText.h"
#include "blocks/AppendText.h"
#include "blocks/DpbParameterTable.h"

// A database parameter block: one version byte (not shown), then parameters,
// each a code, a value length L and L value bytes. The version picks how L is
// written: version 2, the wide layout, uses four bytes, little-endian and
// unsigned; every other version one byte. Numbers are little-endian.
// Decoding stops quietly at a code without a table entry, at a parameter kind
// that is not decoded and at the end of the block.

namespace dbtap {
namespace {

constexpr std::size_t kLastCode = std::tuple_size_v<decltype(DpbParameterTable)>;
constexpr std::uint8_t kWideVersion = 2;

bool IsNumeric(std::int32_t kind) {
  return kind == 1 || kind == 2;
}
bool IsText(std::int32_t kind) {
  return kind == 3;
}

std::size_t LengthWidth(std::uint8_t version) {
  return version == kWideVersion ? 4 : 1;
}

// The value length of `width` bytes at `at`; none when the block ends before
// its last byte.
std::optional<std::size_t> ValueLength(TByteBlock block, std::size_t at, std::size_t width) {
  if (block.size() - at < width) return std::nullopt;
  std::uint32_t length = 0;
  for (std::size_t i = width; i-- > 0;) length = (length << 8) | block[at + i];
  return length;
}

// The value of a numeric parameter of length 1, 2 or 4, whose bytes are all
// inside the block.
std::int64_t NumericValue(const std::uint8_t* value, std::size_t length) {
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

bool IsShownNumericLength(std::size_t length) {
  return length == 1 || length == 2 || length == 4;
}

void AppendTextValue(std::string& out, std::uint8_t code, TByteBlock value) {
  out += '=';
  if (IsSecretDpbParameter(code)) {
    out.append(kDpbSecretMask);
  } else {
    AppendAnsiText(out, value);
  }
  out += ';';
}

}  // namespace

void DecodeDPB(TByteBlock block, std::string& out) {
  const std::size_t size = block.size();
  if (size == 0) return;
  const std::size_t width = LengthWidth(block[0]);
  std::size_t p = 1;  // past the version byte
  while (p < size) {
    const std::uint8_t code = block[p];
    if (code == 0 || code > kLastCode) return;
    const TDPBInfo& info = DpbParameterTable[code - 1];
    ++p;
    out.append(info.Name);

    const bool numeric = IsNumeric(info.Kind);
    if (!numeric && !IsText(info.Kind)) return;
    const std::optional<std::size_t> length = ValueLength(block, p, width);
    if (!length) {
      // The block ends before the length is complete: L is 0, and nothing follows.
      if (!numeric) AppendTextValue(out, code, {});
      return;
    }
    p += width;
    const std::size_t left = size - p;
    if (!numeric) {
      AppendTextValue(out, code, block.subspan(p, *length < left ? *length : left));
    } else if (IsShownNumericLength(*length)) {
      if (*length > left) return;  // the value runs past the end: the name alone
      out += '=';
      AppendDecimal(out, NumericValue(block.data() + p, *length));
      out += ';';
    }
    if (*length > left) return;
    p += *length;
  }
}

std::string DecodeDPB(TByteBlock block) {
  std::string text;
  DecodeDPB(block, text);
  return text;
}

}  // namespace dbtap
