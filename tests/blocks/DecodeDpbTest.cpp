/*
 * Pins down the text that a database parameter block is turned into: a version byte, then
 * parameters of code, length and value, shown as name=value; one after another. Hand-built blocks
 * are decoded and the whole string is compared; many cases put a further parameter after the one
 * under test, which shows where decoding went on or stopped. Masking of secrets is checked in both
 * length layouts, whole and cut short. At the end the parameter table is held against a golden
 * list, and the same list then predicts the output for each possible code.
 */
#include "blocks/DecodeDPB.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "blocks/DpbParameterTable.h"
#include "tests/blocks/Bytes.h"
#include "tests/blocks/GoldenBlockNames.h"

namespace dbtap {
namespace {

using test::Bytes;
using test::TBytes;

struct TDpbCase {
  const char* What;
  TBytes Block;
  std::string Text;
};

// Codes used below: 4 page_size (kind 2), 5 num_buffers (2), 15 trace (0),
// 28 user_name (3), 48 lc_ctype (3), 63 sql_dialect (2), 1 cdd_pathname (4).
TEST(DecodeDPB, RendersNameValuePairs) {
  // In the first row 1 is the version, 63 1 3 a one-byte number, and 48 7 announces seven
  // characters. A number of length 0 or 3 shows its name without "=" or ";" but its value is still
  // skipped: after 63 3 1 2 3 decoding goes on at 5 1 9, hence "sql_dialectnum_buffers=9;".
  // One-byte and two-byte numbers are unsigned, four-byte ones signed, so FF FF is 65535 and four
  // FF bytes are -1. A code outside the table, such as 0 or 68, ends the text.
  const TDpbCase cases[] = {
      {"dialect and character set", Bytes({1, 63, 1, 3, 48, 7, 'W', 'I', 'N', '1', '2', '5', '2'}),
       "sql_dialect=3;lc_ctype=WIN1252;"},
      {"four-byte page buffers", Bytes({1, 5, 4, 4, 0, 0, 0}), "num_buffers=4;"},
      {"empty block", {}, ""},
      {"version byte alone", Bytes({1}), ""},
      {"version is not shown", Bytes({3, 63, 1, 1}), "sql_dialect=1;"},
      {"first code 0", Bytes({1, 0, 1, 3}), ""},
      {"first code 68", Bytes({1, 68, 1, 3}), ""},
      {"first code 255", Bytes({1, 255, 1, 3}), ""},
      {"code 0 ends the text", Bytes({1, 63, 1, 3, 0, 63, 1, 1}), "sql_dialect=3;"},
      {"one-byte 255", Bytes({1, 63, 1, 0xFF}), "sql_dialect=255;"},
      {"two-byte 65535", Bytes({1, 4, 2, 0xFF, 0xFF}), "page_size=65535;"},
      {"two-byte little-endian", Bytes({1, 4, 2, 0x00, 0x10}), "page_size=4096;"},
      {"four-byte -1", Bytes({1, 5, 4, 0xFF, 0xFF, 0xFF, 0xFF}), "num_buffers=-1;"},
      {"four-byte little-endian", Bytes({1, 5, 4, 0x10, 0x27, 0, 0}), "num_buffers=10000;"},
      {"numeric length 3 shows the name alone", Bytes({1, 63, 3, 1, 2, 3, 5, 1, 9}),
       "sql_dialectnum_buffers=9;"},
      {"numeric length 0 shows the name alone", Bytes({1, 63, 0, 5, 1, 9}),
       "sql_dialectnum_buffers=9;"},
      {"text cut at a zero byte", Bytes({1, 28, 4, 'S', 'Y', 0, 'X', 63, 1, 3}),
       "user_name=SY;sql_dialect=3;"},
      {"empty text", Bytes({1, 28, 0, 63, 1, 3}), "user_name=;sql_dialect=3;"},
      {"text in Windows-1252", Bytes({1, 28, 3, 'J', 0xF6, 'e'}),
       "user_name=J\xC3\xB6"
       "e;"},
      {"last byte a text code", Bytes({1, 63, 1, 3, 28}), "sql_dialect=3;user_name=;"},
      {"last byte a numeric code", Bytes({1, 28, 1, 'A', 63}), "user_name=A;sql_dialect"},
      {"text running past the end", Bytes({1, 28, 9, 'S', 'Y', 'S'}), "user_name=SYS;"},
      {"kind 0 stops after its name", Bytes({1, 28, 2, 'A', 'B', 15, 0, 63, 1, 3}),
       "user_name=AB;trace"},
      {"kind 4 stops after its name", Bytes({1, 1, 2, 'A', 'B', 63, 1, 3}), "cdd_pathname"},
      {"last table entry", Bytes({1, 67, 0}), "gstat_attach"},
  };
  for (const TDpbCase& c : cases) EXPECT_EQ(DecodeDPB(c.Block), c.Text) << c.What;
}

// A numeric value of length 1, 2 or 4 that the block ends inside: the name
// alone, and nothing after it is read.
TEST(DecodeDPB, NumericValuePastTheEndShowsTheNameAndStops) {
  // A value that is only partly there must not show as a number: 4 2 0x10 gives "page_size", not
  // "page_size=16;".
  const TDpbCase cases[] = {
      {"one byte, none left", Bytes({1, 28, 1, 'A', 63, 1}), "user_name=A;sql_dialect"},
      {"two bytes, one left", Bytes({1, 4, 2, 0x10}), "page_size"},
      {"four bytes, three left", Bytes({1, 5, 4, 1, 0, 0}), "num_buffers"},
  };
  for (const TDpbCase& c : cases) EXPECT_EQ(DecodeDPB(c.Block), c.Text) << c.What;
}

// The parameters whose values are secrets, by code and name.
struct TSecret {
  int Code;
  std::string Name;
  // Lets std::find look up a code together with its name in the test over all codes.
  bool operator==(const TSecret&) const = default;
};
const TSecret kSecrets[] = {
    {18, "license"}, {20, "encrypt_key"}, {29, "password"}, {30, "password_enc"}};
// The same eight asterisks stand for any value, so neither its length nor its being empty can be
// read from the log.
const std::string kMasked = "=********;";

// A parameter block of either layout: version 1 writes each value length in
// one byte, version 2 in four, little-endian.
TBytes Block(int version, std::initializer_list<std::pair<int, std::string>> parameters) {
  TBytes block{static_cast<std::uint8_t>(version)};
  for (const auto& [code, value] : parameters) {
    block.push_back(static_cast<std::uint8_t>(code));
    const std::size_t width = version == 2 ? 4 : 1;
    // The length goes out low byte first: 6 is written as 06 in version 1 and as 06 00 00 00 in
    // version 2. In version 1 a value must stay below 256 bytes, or the upper part of its length
    // is lost.
    for (std::size_t i = 0; i < width; ++i) block.push_back((value.size() >> (8 * i)) & 0xFF);
    block.insert(block.end(), value.begin(), value.end());
  }
  return block;
}

TEST(DecodeDPB, MasksEverySecretWhateverItsValue) {
  for (const TSecret& secret : kSecrets) {
    const std::string masked = secret.Name + kMasked;
    // The mask does not depend on the value being complete: it also appears when the length claims
    // 20 bytes and three follow, and when the block ends right after the code with no length at
    // all.
    const TDpbCase cases[] = {
        {"full value", Bytes({1, secret.Code, 6, 'S', 'E', 'C', 'R', 'E', 'T', 63, 1, 3}),
         masked + "sql_dialect=3;"},
        {"empty value", Bytes({1, secret.Code, 0, 63, 1, 3}), masked + "sql_dialect=3;"},
        {"value with a zero byte", Bytes({1, secret.Code, 3, 0, 'Q', 'Z'}), masked},
        {"value cut off", Bytes({1, secret.Code, 20, 'S', 'E', 'C'}), masked},
        {"code as the last byte", Bytes({1, 63, 1, 3, secret.Code}), "sql_dialect=3;" + masked},
        {"high bytes", Bytes({1, secret.Code, 2, 0xE9, 0x80}), masked},
    };
    for (const TDpbCase& c : cases) {
      const std::string text = DecodeDPB(c.Block);
      EXPECT_EQ(text, c.Text) << secret.Name << ": " << c.What;
      // These are the capitals used in the values, plus C3 and E2, the bytes that 0xE9 and 0x80
      // would start with as UTF-8 from Windows-1252. Parameter names and the mask contain none of
      // them, so a single hit means that part of a secret came through.
      for (const char shown : std::string("SECRTQZ\xC3\xE2")) {
        EXPECT_EQ(text.find(shown), std::string::npos) << secret.Name << ": " << c.What;
      }
    }
  }
}

// Version 2, the wide layout: every value length is four bytes, little-endian
// and unsigned. Every other version byte reads one-byte lengths.
TEST(DecodeDPB, VersionTwoHasFourByteLengths) {
  // The length 02 00 01 00 is 65538, more than the block holds, so the text is taken up to the
  // block's end and cut at its zero byte, leaving "AB". Four FF bytes likewise mean 4294967295 and
  // not -1. When fewer than four length bytes remain, a text parameter shows as empty and a
  // numeric one as its name alone.
  const TDpbCase cases[] = {
      {"dialect and character set",
       Bytes({2, 63, 1, 0, 0, 0, 3, 48, 7, 0, 0, 0, 'W', 'I', 'N', '1', '2', '5', '2'}),
       "sql_dialect=3;lc_ctype=WIN1252;"},
      {"four-byte value", Bytes({2, 5, 4, 0, 0, 0, 0x10, 0x27, 0, 0}), "num_buffers=10000;"},
      {"two-byte value", Bytes({2, 4, 2, 0, 0, 0, 0x00, 0x10}), "page_size=4096;"},
      {"numeric length 3 shows the name alone",
       Bytes({2, 63, 3, 0, 0, 0, 1, 2, 3, 5, 1, 0, 0, 0, 9}), "sql_dialectnum_buffers=9;"},
      {"text cut at a zero byte", Bytes({2, 28, 4, 0, 0, 0, 'S', 'Y', 0, 'X', 63, 1, 0, 0, 0, 3}),
       "user_name=SY;sql_dialect=3;"},
      {"length bytes above the first", Bytes({2, 28, 2, 0, 1, 0, 'A', 'B', 0, 63}),
       "user_name=AB;"},
      {"largest length is unsigned", Bytes({2, 28, 0xFF, 0xFF, 0xFF, 0xFF, 'A', 'B'}),
       "user_name=AB;"},
      {"numeric value past the end", Bytes({2, 63, 1, 0, 0, 0}), "sql_dialect"},
      {"last byte a text code", Bytes({2, 63, 1, 0, 0, 0, 3, 28}), "sql_dialect=3;user_name=;"},
      {"text length cut off", Bytes({2, 28, 5, 0, 0}), "user_name=;"},
      {"numeric length cut off", Bytes({2, 63, 1, 0, 0}), "sql_dialect"},
      {"kind 0 stops after its name", Bytes({2, 15, 0, 0, 0, 0, 63, 1, 0, 0, 0, 3}), "trace"},
      {"code 0 ends the text", Bytes({2, 63, 1, 0, 0, 0, 3, 0, 63}), "sql_dialect=3;"},
      {"version 0 reads one-byte lengths", Bytes({0, 63, 1, 3, 28, 1, 'A'}),
       "sql_dialect=3;user_name=A;"},
      {"version 255 reads one-byte lengths", Bytes({255, 63, 1, 3}), "sql_dialect=3;"},
  };
  for (const TDpbCase& c : cases) EXPECT_EQ(DecodeDPB(c.Block), c.Text) << c.What;
}

// Secrets in both layouts, whole and cut inside their value. The values'
// characters are valid parameter codes ('0' is lc_ctype, '!' online_dump):
// read with the other layout's lengths, a block lands inside them and shows
// their last characters as another parameter's value.
TEST(DecodeDPB, SecretsNeverShowInEitherLayout) {
  for (const int version : {1, 2}) {
    for (const TSecret& secret : kSecrets) {
      for (const std::string value : {"abcdef0!zq", "abcdefg0!q", "0!zq0!zq", "\x30\x01q"}) {
        const TBytes whole = Block(version, {{28, "SYSDBA"}, {secret.Code, value}, {63, "\x03"}});
        // Takes off the trailing dialect parameter: code, length byte and value make 3 bytes in
        // version 1, and the wider length adds 3 more in version 2. The cut block then loses the
        // secret's last character as well. With "0!zq0!zq" in version 1 the whole block has 1 + 8
        // + 10 + 3 = 22 bytes, the value ends at 19, and 18 are kept, one fewer than the declared
        // length needs.
        const std::size_t value_end = whole.size() - 3 - (version == 2 ? 3 : 0);
        const TBytes cut_off(whole.begin(), whole.begin() + value_end - 1);
        const std::string shown = "user_name=SYSDBA;" + secret.Name + kMasked;
        const std::string what =
            "version " + std::to_string(version) + ", " + secret.Name + ", value " + value;
        EXPECT_EQ(DecodeDPB(whole), shown + "sql_dialect=3;") << what;
        EXPECT_EQ(DecodeDPB(cut_off), shown) << what;
      }
    }
  }
}

TEST(DecodeDPB, AppendsToWhatIsThere) {
  std::string line = "\tDPB: ";
  // This form writes behind the caller's own label and must leave that label untouched.
  DecodeDPB(Bytes({1, 63, 1, 3}), line);
  EXPECT_EQ(line, "\tDPB: sql_dialect=3;");
}

TEST(DpbParameterTable, MatchesTheProtocolWhole) {
  std::vector<test::TGoldenParameter> listed;
  // Copying the entries into the golden list's element type lets one comparison cover codes,
  // names, kinds, order and count, so an entry that is added, dropped or moved fails the test.
  for (const TDPBInfo& entry : DpbParameterTable) {
    listed.emplace_back(entry.Code, std::string(entry.Name), entry.Kind);
  }
  EXPECT_EQ(listed, test::kGoldenDpbParameters);
}

// Every code as the one parameter of a block, with the one value byte 'x'
// (120): what shows follows from the code's name and kind alone.
TEST(DecodeDPB, ShowsEveryCodeByItsNameAndKind) {
  // Codes that the golden list does not name keep their empty string: such a block must show
  // nothing.
  std::vector<std::string> expected(256);
  for (const auto& [code, name, kind] : test::kGoldenDpbParameters) {
    const bool secret = std::find(std::begin(kSecrets), std::end(kSecrets), TSecret{code, name}) !=
                        std::end(kSecrets);
    // Kinds 1 and 2 read the byte as a number and kind 3 as text, masked for a secret. The
    // remaining kinds show the name and stop there, so the value byte must not appear.
    if (kind == 1 || kind == 2) {
      expected[code] = name + "=120;";
    } else if (kind == 3) {
      expected[code] = name + (secret ? kMasked : "=x;");
    } else {
      expected[code] = name;
    }
  }
  std::vector<std::string> shown;
  for (int code = 0; code <= 255; ++code) shown.push_back(DecodeDPB(Bytes({1, code, 1, 'x'})));
  EXPECT_EQ(shown, expected);
}

}  // namespace
}  // namespace dbtap
