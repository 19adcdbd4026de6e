// The relay's completions: each callable, small or large, is called or
// dropped exactly once, wherever it is moved.

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <utility>

#include "relay/platform/Completion.h"

namespace dbtap {
namespace {

// Counts how many of its kind live, and what it was called with.
template <std::size_t kPadding>
struct TCounted {
  TCounted(int& alive, int& sum) : alive(&alive), sum(&sum) { ++alive; }
  TCounted(TCounted&& other) noexcept : alive(other.alive), sum(other.sum) { ++*alive; }
  ~TCounted() { --*alive; }
  void operator()(int value) { *sum += value; }
  int* alive;
  int* sum;
  std::array<char, kPadding> padding{};
};

template <typename T>
class CompletionTest : public testing::Test {};
// One held in place, one too large for it.
using TSizes = testing::Types<TCounted<1>, TCounted<256>>;
TYPED_TEST_SUITE(CompletionTest, TSizes);

TYPED_TEST(CompletionTest, IsCalledOrDroppedOnceWhereverItIsMoved) {
  int alive = 0;
  int sum = 0;
  {
    TCompletion<void(int)> first = TypeParam(alive, sum);
    EXPECT_EQ(alive, 1);
    TCompletion<void(int)> second = std::move(first);
    EXPECT_FALSE(first);
    ASSERT_TRUE(second);
    second(5);
    TCompletion<void(int)> third;
    third = std::move(second);
    third(2);
    EXPECT_EQ(alive, 1);
    TCompletion<void(int)> dropped = TypeParam(alive, sum);
    EXPECT_EQ(alive, 2);
    dropped = nullptr;
    EXPECT_EQ(alive, 1);
    third = std::move(first);  // an empty one: the held callable goes
    EXPECT_EQ(alive, 0);
    EXPECT_FALSE(third);
  }
  EXPECT_EQ(alive, 0);
  EXPECT_EQ(sum, 7);
}

// A completion may own what it captured, as the relay's cancelled ones do.
TEST(Completion, HoldsMoveOnlyCallables) {
  auto owned = std::make_unique<int>(41);
  int seen = 0;
  TCompletion<void()> done = [owned = std::move(owned), &seen] { seen = *owned + 1; };
  done();
  EXPECT_EQ(seen, 42);
}

}  // namespace
}  // namespace dbtap
