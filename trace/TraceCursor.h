#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "blocks/ByteBlock.h"

namespace dbtap {

// The read position within the bytes of one send, bounded by their end.
// Every read advances it; nothing reads past `end`.
struct TTraceCursor {
  const std::uint8_t* Position;
  const std::uint8_t* End;

  std::size_t Left() const noexcept { return static_cast<std::size_t>(End - Position); }
};

// A counted byte string as read from a request: the data bytes that arrived
// (a view into the send, never a copy) and whether all of them did.
struct TXdrString {
  TByteBlock Data;
  bool Complete;
};

// Reads an XDR integer: 4 bytes, big-endian two's complement. When fewer than
// 4 bytes are left the integer is cut off: nothing is returned and the cursor
// moves to the end.
std::optional<std::int32_t> ReadInt32(TTraceCursor& cursor) noexcept;

// Reads an XDR counted string: an integer length n, n data bytes, then
// (4 − n mod 4) mod 4 filler bytes, which are skipped unseen. Returns nothing
// when the length itself is cut off. A length larger than what is left, or a
// negative one, gives the bytes up to the end, marked incomplete; the cursor
// then stands at the end. Missing filler bytes alone do not make a string
// incomplete.
std::optional<TXdrString> ReadXdrString(TTraceCursor& cursor) noexcept;

}  // namespace dbtap
