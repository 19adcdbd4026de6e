// The log's text rules: what one batch of lines puts at the end of the box.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/core/LogPlacement.h"

using namespace dbtap;

namespace {

// LastLineEmpty and Texts go into AddLogLines; Insertion is the text it must append, and
// LastLineEmptyAfter the value it must return for the next batch to start from.
struct TPlacementCase {
  const char* Name;
  bool LastLineEmpty;
  std::vector<std::string> Texts;
  std::string Insertion;
  bool LastLineEmptyAfter;
};

TLogBatch Batch(const std::vector<std::string>& texts) {
  TLogBatch batch;
  for (const std::string& text : texts) batch.Add(text);
  return batch;
}

// Texts holding a zero byte need the s suffix, as a plain literal would end at that byte before
// reaching the batch.
TEST(LogPlacement, EveryTextStartsALineOfItsOwn) {
  using namespace std::string_literals;
  // On an empty last line a text is followed by a break; after a typed one the break comes first.
  // "ends in CR LF" switches between the two: "a" gets a leading break, its own ending leaves an
  // empty line, so "b" gets a trailing one and the result is true. A zero byte drops the rest of
  // its text and the break after it.
  const TPlacementCase cases[] = {
      {"empty last line",
       true,
       {"op_attach", "\tDatabase: x"},
       "op_attach\r\n\tDatabase: x\r\n",
       true},
      {"typed last line", false, {"op_attach", "op_detach"}, "\r\nop_attach\r\nop_detach", false},
      {"empty text", true, {"", "a"}, "\r\na\r\n", true},
      {"empty text after typing", false, {"", "a"}, "\r\na\r\n", true},
      {"CR LF inside",
       true,
       {"\tSQL: select\r\nfrom t", "next"},
       "\tSQL: select\r\nfrom t\r\nnext\r\n",
       true},
      {"ends in CR LF", false, {"a\r\n", "b"}, "\r\na\r\nb\r\n", true},
      {"lone CR and LF", true, {"a\rb\nc\n\r"}, "a\u240Db\u240Ac\u240A\u240D\r\n", true},
      {"LF CR", true, {"a\n\r\nb"}, "a\u240A\r\nb\r\n", true},
      {"zero byte cuts", true, {"ab\0cd"s, "next", "last"}, "ab\r\nnext\r\nlast", false},
      {"zero byte first", true, {"\0x"s, "next"}, "next\r\n", true},
      {"zero byte after CR LF", true, {"a\r\n\0b"s, "next"}, "a\r\nnext\r\n", true},
      {"zero byte after typing", false, {"ab\0cd"s, "next"}, "\r\nab\r\nnext", false},
      {"UTF-8",
       true,
       {"\tSQL: select '\xC3\x84\xE2\x82\xAC'"},
       "\tSQL: select '\xC3\x84\xE2\x82\xAC'\r\n",
       true},
  };
  for (const TPlacementCase& c : cases) {
    // Text already present shows that AddLogLines appends and does not overwrite.
    std::string insertion = "kept";
    const bool after = AddLogLines(insertion, c.LastLineEmpty, Batch(c.Texts), "\r\n");
    EXPECT_EQ(insertion, "kept" + c.Insertion) << c.Name;
    EXPECT_EQ(after, c.LastLineEmptyAfter) << c.Name;
  }
}

TEST(LogPlacement, TheBoxsOwnLineBreak) {
  std::string insertion;
  // The CR LF inside a text becomes the box's "\n", while a lone CR still turns into its visible
  // symbol.
  EXPECT_FALSE(AddLogLines(insertion, false, Batch({"a\r\nb", "c\rd"}), "\n"));
  EXPECT_EQ(insertion, "\na\nb\nc\u240Dd");
}

}  // namespace
