/*
 * Reads big-endian integers and counted strings from one send. Data that runs short moves the
 * cursor to the end, so a later read finds nothing left.
 */
#include "trace/TraceCursor.h"

namespace dbtap {

std::optional<std::int32_t> ReadInt32(TTraceCursor& cursor) noexcept {
  if (cursor.Left() < 4) {
    cursor.Position = cursor.End;
    return std::nullopt;
  }
  const std::uint8_t* b = cursor.Position;
  cursor.Position += 4;
  const std::uint32_t value = (static_cast<std::uint32_t>(b[0]) << 24) |
                              (static_cast<std::uint32_t>(b[1]) << 16) |
                              (static_cast<std::uint32_t>(b[2]) << 8) | b[3];
  return static_cast<std::int32_t>(value);
}

std::optional<TXdrString> ReadXdrString(TTraceCursor& cursor) noexcept {
  const std::optional<std::int32_t> length = ReadInt32(cursor);
  if (!length) return std::nullopt;

  const std::size_t left = cursor.Left();
  if (*length < 0 || static_cast<std::size_t>(*length) > left) {
    const TByteBlock arrived(cursor.Position, left);
    cursor.Position = cursor.End;
    return TXdrString{arrived, false};
  }

  const auto size = static_cast<std::size_t>(*length);
  const TByteBlock data(cursor.Position, size);
  // A size of 5 gives 3 filler bytes and a padded length of 8; for 8 the outer remainder turns 4
  // into 0.
  const std::size_t padded = size + (4 - size % 4) % 4;
  // Stops at End when the filler did not arrive in full.
  cursor.Position += padded < left ? padded : left;
  return TXdrString{data, true};
}

}  // namespace dbtap
