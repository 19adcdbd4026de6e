#include "AnsiText.h"

#include <gtest/gtest.h>

#include <string>

#include "Bytes.h"

namespace dbtap {
namespace {

using test::Bytes;
using test::TBytes;

std::string Shown(const TBytes& bytes) {
  std::string text;
  AppendAnsiText(text, bytes);
  return text;
}

struct TAnsiCase {
  const char* what;
  TBytes bytes;
  std::string utf8;
};

TEST(AnsiText, ConvertsWindows1252ToUtf8) {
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
  for (const TAnsiCase& c : cases) EXPECT_EQ(Shown(c.bytes), c.utf8) << c.what;
}

TEST(AnsiText, UpperHalfFromA0IsLatin1) {
  for (int byte = 0xA0; byte <= 0xFF; ++byte) {
    const std::string utf8 = Shown(Bytes({byte}));
    ASSERT_EQ(utf8.size(), 2u) << byte;
    const int code_point = ((utf8[0] & 0x1F) << 6) | (utf8[1] & 0x3F);
    EXPECT_EQ(code_point, byte);
  }
}

TEST(AnsiText, AppendsToWhatIsThere) {
  std::string text = "SQL: ";
  AppendAnsiText(text, Bytes({'x', 0xE9}));
  EXPECT_EQ(text, "SQL: x\xC3\xA9");
}

}  // namespace
}  // namespace dbtap
