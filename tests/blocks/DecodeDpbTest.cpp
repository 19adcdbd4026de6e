#include "DecodeDPB.h"

#include <gtest/gtest.h>

#include <string>

#include "Bytes.h"
#include "DpbParameterTable.h"

namespace dbtap {
namespace {

using test::Bytes;
using test::TBytes;

struct TDpbCase {
  const char* what;
  TBytes block;
  std::string text;
};

// Codes used below: 4 page_size (kind 2), 5 num_buffers (2), 15 trace (0),
// 28 user_name (3), 48 lc_ctype (3), 63 sql_dialect (2), 1 cdd_pathname (4).
TEST(DecodeDPB, RendersNameValuePairs) {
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
  for (const TDpbCase& c : cases) EXPECT_EQ(DecodeDPB(c.block), c.text) << c.what;
}

// A numeric value of length 1, 2 or 4 that the block ends inside: the name
// alone, and nothing after it is read.
TEST(DecodeDPB, NumericValuePastTheEndShowsTheNameAndStops) {
  const TDpbCase cases[] = {
      {"one byte, none left", Bytes({1, 28, 1, 'A', 63, 1}), "user_name=A;sql_dialect"},
      {"two bytes, one left", Bytes({1, 4, 2, 0x10}), "page_size"},
      {"four bytes, three left", Bytes({1, 5, 4, 1, 0, 0}), "num_buffers"},
  };
  for (const TDpbCase& c : cases) EXPECT_EQ(DecodeDPB(c.block), c.text) << c.what;
}

// license 18, encrypt_key 20, password 29, password_enc 30.
TEST(DecodeDPB, MasksEverySecretWhateverItsValue) {
  for (const int code : {18, 20, 29, 30}) {
    const std::string name(DpbParameterTable[code - 1].name);
    const std::string masked = name + "=********;";
    const TDpbCase cases[] = {
        {"full value", Bytes({1, code, 6, 'S', 'E', 'C', 'R', 'E', 'T', 63, 1, 3}),
         masked + "sql_dialect=3;"},
        {"empty value", Bytes({1, code, 0, 63, 1, 3}), masked + "sql_dialect=3;"},
        {"value with a zero byte", Bytes({1, code, 3, 0, 'Q', 'Z'}), masked},
        {"value cut off", Bytes({1, code, 20, 'S', 'E', 'C'}), masked},
        {"code as the last byte", Bytes({1, 63, 1, 3, code}), "sql_dialect=3;" + masked},
        {"high bytes", Bytes({1, code, 2, 0xE9, 0x80}), masked},
    };
    for (const TDpbCase& c : cases) {
      const std::string text = DecodeDPB(c.block);
      EXPECT_EQ(text, c.text) << name << ": " << c.what;
      for (const char secret : std::string("SECRTQZ\xC3\xE2")) {
        EXPECT_EQ(text.find(secret), std::string::npos) << name << ": " << c.what;
      }
    }
  }
}

// Version 2, the wide layout: every value length is four bytes, little-endian
// and unsigned. Every other version byte reads one-byte lengths.
TEST(DecodeDPB, VersionTwoHasFourByteLengths) {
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
  for (const TDpbCase& c : cases) EXPECT_EQ(DecodeDPB(c.block), c.text) << c.what;
}

// Passwords whose characters are valid parameter codes ('0' is lc_ctype, '!'
// online_dump): read with one-byte lengths, a version-2 block lands inside
// them and shows their last characters as another parameter's value.
TEST(DecodeDPB, VersionTwoSecretsNeverShow) {
  for (const std::string password : {"abcdef0!zq", "abcdefg0!q", "0!zq0!zq", "\x30\x01q"}) {
    TBytes block = Bytes({2, 28, 6, 0, 0, 0, 'S', 'Y', 'S', 'D', 'B', 'A', 29,
                          static_cast<int>(password.size()), 0, 0, 0});
    block.insert(block.end(), password.begin(), password.end());
    TBytes cut_off(block.begin(), block.end() - 1);
    block.insert(block.end(), {63, 1, 0, 0, 0, 3});

    EXPECT_EQ(DecodeDPB(block), "user_name=SYSDBA;password=********;sql_dialect=3;") << password;
    EXPECT_EQ(DecodeDPB(cut_off), "user_name=SYSDBA;password=********;") << password;
  }
}

TEST(DecodeDPB, AppendsToWhatIsThere) {
  std::string line = "\tDPB: ";
  DecodeDPB(Bytes({1, 63, 1, 3}), line);
  EXPECT_EQ(line, "\tDPB: sql_dialect=3;");
}

TEST(DpbParameterTable, HoldsTheSixtySevenParameters) {
  ASSERT_EQ(DpbParameterTable.size(), 67u);
  struct TEntry {
    int code;
    const char* name;
    int kind;
  };
  const TEntry spots[] = {
      {1, "cdd_pathname", 4},
      {2, "allocation", 4},
      {12, "disable_journal", 0},
      {18, "license", 3},
      {20, "encrypt_key", 3},
      {28, "user_name", 3},
      {29, "password", 3},
      {30, "password_enc", 3},
      {31, "sys_user_name_enc", 0},
      {48, "lc_ctype", 3},
      {58, "dummy_packet_interval", 2},
      {63, "sql_dialect", 2},
      {66, "gfix_attach", 0},
      {67, "gstat_attach", 0},
  };
  for (const TEntry& spot : spots) {
    const TDPBInfo& entry = DpbParameterTable[spot.code - 1];
    EXPECT_EQ(entry.code, spot.code);
    EXPECT_EQ(entry.name, spot.name);
    EXPECT_EQ(entry.kind, spot.kind) << spot.name;
  }
  int secrets = 0;
  for (const TDPBInfo& entry : DpbParameterTable) secrets += IsSecretDpbParameter(entry.code);
  EXPECT_EQ(secrets, 4);
}

}  // namespace
}  // namespace dbtap
