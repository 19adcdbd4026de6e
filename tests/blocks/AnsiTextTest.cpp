/*
 * Compares the UTF-8 that the code page tables produce with bytes written out by hand, for
 * Windows-1252 and Windows-1251. Inputs go through a helper that appends to an empty string, so
 * each expected value is the whole output, including where a zero byte cuts it. The closing tests
 * turn to the table of the running system: that displayed text goes by it and, on Windows, that
 * the system's mappings equal the built-in ones.
 */
#include "blocks/AnsiText.h"

#include <gtest/gtest.h>

#include <string>

#include "blocks/AnsiTable.h"
#include "blocks/SystemAnsiTable.h"
#include "tests/blocks/Bytes.h"

namespace dbtap {
namespace {

using test::Bytes;
using test::TBytes;

const TAnsiTable k1252(kWindows1252);
const TAnsiTable k1251(kWindows1251);

std::string Shown(const TBytes& bytes, const TAnsiTable& table = k1252) {
  std::string text;
  table.Append(text, bytes);
  return text;
}

struct TAnsiCase {
  const char* What;
  TBytes Bytes;
  std::string Utf8;
};

TEST(AnsiText, ConvertsWindows1252ToUtf8) {
  // A byte with no character assigned becomes the control code of the same number: 0x81 gives
  // U+0081, which is C2 81. The split literals are needed because a hex escape takes in each hex
  // digit after it, so \xA4 followed directly by b would be read as one number.
  const TAnsiCase cases[] = {
      {"empty", {}, ""},
      {"ascii", Bytes({'S', 'Q', 'L', ' ', '$', '~'}), "SQL $~"},
      {"euro sign", Bytes({0x80}), "\xE2\x82\xAC"},
      {"single low quote", Bytes({0x82}), "\xE2\x80\x9A"},
      {"trade mark", Bytes({0x99}), "\xE2\x84\xA2"},
      {"Y diaeresis at 9F", Bytes({0x9F}), "\xC5\xB8"},
      {"undefined 81", Bytes({0x81}), "\xC2\x81"},
      {"undefined 8D", Bytes({0x8D}), "\xC2\x8D"},
      {"undefined 8F", Bytes({0x8F}), "\xC2\x8F"},
      {"undefined 90", Bytes({0x90}), "\xC2\x90"},
      {"undefined 9D", Bytes({0x9D}), "\xC2\x9D"},
      {"no-break space", Bytes({0xA0}), "\xC2\xA0"},
      {"e acute", Bytes({'c', 'a', 'f', 0xE9}), "caf\xC3\xA9"},
      {"y diaeresis at FF", Bytes({0xFF}), "\xC3\xBF"},
      {"mixed runs", Bytes({'a', 0xE4, 'b', 0x80, 'c'}),
       "a\xC3\xA4"
       "b\xE2\x82\xAC"
       "c"},
      {"line breaks kept", Bytes({'a', '\r', '\n', 'b'}), "a\r\nb"},
      {"zero byte cuts", Bytes({'a', 'b', 0, 'c', 'd'}), "ab"},
      {"zero byte after high byte", Bytes({0xE9, 0, 0xE9}), "\xC3\xA9"},
      {"leading zero byte", Bytes({0, 'a'}), ""},
  };
  for (const TAnsiCase& c : cases) EXPECT_EQ(Shown(c.Bytes), c.Utf8) << c.What;
}

TEST(AnsiText, UpperHalfFromA0IsLatin1) {
  // The counter is an int because a one-byte counter would wrap from 0xFF to 0 and the loop would
  // not end.
  for (int byte = 0xA0; byte <= 0xFF; ++byte) {
    const std::string utf8 = Shown(Bytes({byte}));
    ASSERT_EQ(utf8.size(), 2u) << byte;
    // Five bits come from the lead byte and six from the second: 0xE9 arrives as C3 A9, so 3 * 64
    // + 41 = 233. The masks also remove the sign extension of a signed char.
    const int code_point = ((utf8[0] & 0x1F) << 6) | (utf8[1] & 0x3F);
    EXPECT_EQ(code_point, byte);
  }
}

TEST(AnsiText, ConvertsWindows1251ToUtf8) {
  // The euro sign sits at 0x88 here and at 0x80 in Windows-1252, so a mix-up of the two tables
  // fails.
  const TAnsiCase cases[] = {
      {"ascii", Bytes({'S', 'Q', 'L'}), "SQL"},
      {"capital A to YA", Bytes({0xC0, 0xDF}), "\xD0\x90\xD0\xAF"},
      {"small a to ya", Bytes({0xE0, 0xFF}), "\xD0\xB0\xD1\x8F"},
      {"IO and io", Bytes({0xA8, 0xB8}), "\xD0\x81\xD1\x91"},
      {"DJE at 80", Bytes({0x80}), "\xD0\x82"},
      {"euro sign at 88", Bytes({0x88}), "\xE2\x82\xAC"},
      {"numero sign", Bytes({0xB9}), "\xE2\x84\x96"},
      {"undefined 98", Bytes({0x98}), "\xC2\x98"},
      {"word", Bytes({'x', ' ', 0xD2, 0xE5, 0xF1, 0xF2}), "x \xD0\xA2\xD0\xB5\xD1\x81\xD1\x82"},
      {"zero byte cuts", Bytes({0xC0, 0, 0xC0}), "\xD0\x90"},
  };
  for (const TAnsiCase& c : cases) EXPECT_EQ(Shown(c.Bytes, k1251), c.Utf8) << c.What;
}

TEST(AnsiText, AppendsToWhatIsThere) {
  std::string text = "SQL: ";
  k1252.Append(text, Bytes({'x', 0xE9}));
  EXPECT_EQ(text, "SQL: x\xC3\xA9");
}

// The shown text follows the system's table, made once.
TEST(AnsiText, ShowsTextInTheSystemCodePage) {
  EXPECT_EQ(&SystemAnsiTable(), &SystemAnsiTable());
  const TBytes all_high = [] {
    TBytes bytes;
    for (int byte = 0x80; byte <= 0xFF; ++byte) bytes.push_back(static_cast<std::uint8_t>(byte));
    return bytes;
  }();
  std::string shown;
  AppendAnsiText(shown, all_high);
  EXPECT_EQ(shown, Shown(all_high, SystemAnsiTable()));
#ifndef _WIN32
  // Outside Windows the system table has to be Windows-1252.
  EXPECT_EQ(shown, Shown(all_high, k1252));
#endif
}

#ifdef _WIN32
// Windows' own mappings agree with the tables, and code pages of more than
// one byte per character are refused (the program then keeps Windows-1252).
TEST(AnsiText, WindowsCodePagesMatchTheTables) {
  EXPECT_EQ(WindowsCodePage(1252), kWindows1252);
  EXPECT_EQ(WindowsCodePage(1251), kWindows1251);
  EXPECT_FALSE(WindowsCodePage(65001));  // UTF-8
  EXPECT_FALSE(WindowsCodePage(932));    // Shift-JIS
}
#endif

}  // namespace
}  // namespace dbtap
