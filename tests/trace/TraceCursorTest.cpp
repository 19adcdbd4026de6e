/*
 * Checks the two readers that walk a cursor over the bytes of a request: ReadInt32 and
 * ReadXdrString. Both move the cursor past what they read, so the tests look at the result and
 * also at where the cursor stands afterwards. On input that ends early the cursor must land at the
 * end, which keeps a later read from taking leftover bytes for a new field.
 */
#include "trace/TraceCursor.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/trace/TraceTestSupport.h"

namespace dbtap {
namespace {

using test::Request;
using test::TRequest;

// The cursor only points into the vector, so the vector has to outlive it; the tests keep theirs
// in a named variable.
TTraceCursor CursorOver(const std::vector<std::uint8_t>& bytes) {
  return {bytes.data(), bytes.data() + bytes.size()};
}

// The last case has a fifth byte, 0x55, which must neither change the value nor be consumed.
TEST(ReadInt32, ReadsBigEndianTwosComplement) {
  const struct {
    std::vector<std::uint8_t> bytes;
    std::int32_t value;
  } cases[] = {
      {{0x00, 0x00, 0x00, 0x00}, 0},          {{0x00, 0x00, 0x00, 0x13}, 19},
      {{0x01, 0x02, 0x03, 0x04}, 0x01020304}, {{0x7F, 0xFF, 0xFF, 0xFF}, INT32_MAX},
      {{0x80, 0x00, 0x00, 0x00}, INT32_MIN},  {{0xFF, 0xFF, 0xFF, 0xFF}, -1},
      {{0xFF, 0xFF, 0xFF, 0xFE, 0x55}, -2},
  };
  for (const auto& c : cases) {
    TTraceCursor cursor = CursorOver(c.bytes);
    EXPECT_EQ(ReadInt32(cursor), c.value);
    EXPECT_EQ(cursor.Position, c.bytes.data() + 4);
  }
}

// Sizes 0 to 3 are all the ways an integer can be cut. The bytes that did arrive are used up too.
TEST(ReadInt32, CutOffIntegerGivesNothingAndEndsTheBytes) {
  for (std::size_t size = 0; size < 4; ++size) {
    const std::vector<std::uint8_t> bytes(size, 0x11);
    TTraceCursor cursor = CursorOver(bytes);
    EXPECT_EQ(ReadInt32(cursor), std::nullopt) << size;
    EXPECT_EQ(cursor.Left(), 0u);
  }
}

// Filler brings the data up to a multiple of four: "abcde" has 5 bytes and takes 3 more, so the
// request is 4 + 5 + 3 + 4 = 16 bytes. The 42 behind it comes out right only if the filler was
// skipped exactly.
TEST(ReadXdrString, SkipsTheFillerToTheNextField) {
  const struct {
    std::string data;
    std::size_t filler;
  } cases[] = {{"", 0}, {"a", 3}, {"abcde", 3}, {"abcdefg", 1}, {"abcdefgh", 0}};
  for (const auto& c : cases) {
    const TRequest request = Request().String(c.data).Int(42);
    ASSERT_EQ(request.Bytes().size(), 4 + c.data.size() + c.filler + 4);
    TTraceCursor cursor = CursorOver(request.Bytes());
    const std::optional<TXdrString> text = ReadXdrString(cursor);
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->Complete);
    // A view into the request, not a copy.
    EXPECT_EQ(text->Data.data(), request.Bytes().data() + 4);
    EXPECT_EQ(text->Data.size(), c.data.size());
    EXPECT_EQ(ReadInt32(cursor), 42) << c.data;
  }
}

// A length that is negative or larger than what is left yields the bytes that arrived, marked as
// not complete, and must not move the cursor past the end.
TEST(ReadXdrString, LengthBeyondTheEndGivesWhatArrived) {
  const struct {
    const char* what;
    std::int32_t length;
    std::string arrived;
  } cases[] = {
      {"one byte short", 4, "abc"},        {"2^31-1", INT32_MAX, "abc"}, {"negative", -1, "abc"},
      {"most negative", INT32_MIN, "abc"}, {"nothing arrived", 9, ""},
  };
  for (const auto& c : cases) {
    const TRequest request = Request().Int(c.length).Raw(c.arrived);
    TTraceCursor cursor = CursorOver(request.Bytes());
    const std::optional<TXdrString> text = ReadXdrString(cursor);
    ASSERT_TRUE(text) << c.what;
    EXPECT_FALSE(text->Complete) << c.what;
    EXPECT_EQ(std::string(text->Data.begin(), text->Data.end()), c.arrived) << c.what;
    EXPECT_EQ(cursor.Left(), 0u) << c.what;
  }
}

TEST(ReadXdrString, CompleteDataWithoutItsFillerIsComplete) {
  // Length, five bytes of data and one of the three filler bytes.
  const TRequest request = Request().String("abcde").CutTo(4 + 5 + 1);
  TTraceCursor cursor = CursorOver(request.Bytes());
  const std::optional<TXdrString> text = ReadXdrString(cursor);
  ASSERT_TRUE(text);
  EXPECT_TRUE(text->Complete);
  EXPECT_EQ(text->Data.size(), 5u);
  EXPECT_EQ(cursor.Left(), 0u);
}

// Without a whole length there is no string at all, unlike a string whose data is cut, which comes
// back with Complete false.
TEST(ReadXdrString, CutOffLengthGivesNothing) {
  const std::vector<std::uint8_t> bytes = {0, 0, 0};
  TTraceCursor cursor = CursorOver(bytes);
  EXPECT_EQ(ReadXdrString(cursor), std::nullopt);
}

}  // namespace
}  // namespace dbtap
