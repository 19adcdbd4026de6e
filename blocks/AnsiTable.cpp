/*
 * Turns single-byte text into UTF-8 in two stages: the constructor encodes the 128 upper code
 * points once, and Append then copies ASCII runs unchanged and looks up the rest.
 */
#include "blocks/AnsiTable.h"

namespace dbtap {

TAnsiTable::TAnsiTable(const TCodePageHighHalf& high_half) {
  for (std::size_t i = 0; i < high_half.size(); ++i) {
    const char16_t c = high_half[i];
    TUtf8& utf8 = high_half_[i];
    if (c < 0x80) {
      utf8 = {1, {static_cast<char>(c), 0, 0}};
    } else if (c < 0x800) {
      utf8 = {2, {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F)), 0}};
    } else {
      // U+20AC, for example, becomes E2 82 AC.
      utf8 = {3,
              {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
               static_cast<char>(0x80 | (c & 0x3F))}};
    }
  }
}

void TAnsiTable::Append(std::string& out, TByteBlock bytes) const {
  const std::uint8_t* p = bytes.data();
  const std::uint8_t* const end = p + bytes.size();
  while (p != end) {
    // Copy a run of ASCII in one go; stop at a zero byte or a high byte.
    const std::uint8_t* const run = p;
    while (p != end && *p != 0 && *p < 0x80) ++p;
    out.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(p - run));
    if (p == end || *p == 0) return;
    // The run stopped at neither the end nor a zero, so the byte is at least 0x80 and the index
    // lies in 0 to 127.
    const TUtf8& utf8 = high_half_[*p - 0x80];
    out.append(utf8.Bytes, utf8.Length);
    ++p;
  }
}

}  // namespace dbtap
