// A slice of the seeded soak of bench/session: twenty matches of two to four
// devices with answers, dice and departures drawn from their seeds, in five
// shards that CTest can run side by side. Every match ends with boards that
// agree, no stall and exactly one report.

#include <gtest/gtest.h>

#include "tests/session/soak.h"

namespace pawnstride::test {
namespace {

class SoakSlice : public testing::TestWithParam<int> {};

TEST_P(SoakSlice, EveryMatchEndsAgreeingWithOneReport) {
  constexpr int kShards = 5, kMatches = 20;
  for (int k = GetParam(); k < kMatches; k += kShards) {
    const SoakMatch m = PlaySoakMatch(static_cast<std::uint64_t>(k) + 1);
    SCOPED_TRACE(m.Describe());
    EXPECT_FALSE(m.setupFailed);
    EXPECT_TRUE(m.ended);
    EXPECT_FALSE(m.stalled);
    EXPECT_EQ(m.disagreements, 0);
    EXPECT_EQ(m.reports, 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Shards, SoakSlice, testing::Range(0, 5),
                         [](const testing::TestParamInfo<int>& p) {
                           return "Shard" + std::to_string(p.param);
                         });

}  // namespace
}  // namespace pawnstride::test
