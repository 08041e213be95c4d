/*
 * Checks that equal seeds repeat one sequence and that values stay in range and spread evenly.
 */
#include <gtest/gtest.h>

#include <array>

#include "platform/core/random.h"

namespace ps {
namespace {

TEST(Random, SameSeedSameSequenceAndRangesHold) {
  Random a(42), b(42), c(43);
  bool differs = false;
  std::array<int, 6> seen{};
  for (int i = 0; i < 6000; ++i) {
    int x = a.Range(1, 7);
    EXPECT_EQ(x, b.Range(1, 7));
    if (x != c.Range(1, 7)) differs = true;
    ASSERT_GE(x, 1);
    ASSERT_LE(x, 6);
    seen[static_cast<size_t>(x - 1)]++;
    float f = a.Range(0.5f, 2.0f);
    // The result is dropped, but without this draw b would fall behind a and the next comparison
    // would fail.
    b.Range(0.5f, 2.0f);
    ASSERT_GE(f, 0.5f);
    ASSERT_LE(f, 2.0f);
  }
  EXPECT_TRUE(differs);
  for (int n : seen) EXPECT_GT(n, 800);  // every face comes up about 1000 times
  EXPECT_EQ(a.Range(5, 5), 5);
  EXPECT_EQ(a.seed(), 42u);
}

}  // namespace
}  // namespace ps
