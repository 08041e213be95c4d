#include "quiz/report/stat_report.h"

#include <gtest/gtest.h>

namespace pawnstride {
namespace {

TEST(ReportRate, RoundsHalvesToEvenInSinglePrecision) {
  struct Case {
    int correct, asked;
    float rate;
  };
  for (const Case& c : {Case{1, 8, 12.0f}, Case{3, 8, 38.0f}, Case{2, 3, 67.0f}, Case{1, 3, 33.0f},
                        Case{0, 0, 0.0f}, Case{5, 0, 0.0f}, Case{7, 7, 100.0f}}) {
    EXPECT_EQ(Rate(c.correct, c.asked), c.rate) << c.correct << " of " << c.asked;
  }
}

TEST(ReportTimes, TwelveHourStartAndMinutesSecondsDuration) {
  EXPECT_EQ(TwelveHourClock({2026, 3, 5, 14, 5, 0}), "02:05");
  EXPECT_EQ(TwelveHourClock({2026, 3, 5, 0, 30, 0}), "12:30");
  EXPECT_EQ(TwelveHourClock({2026, 3, 5, 12, 0, 0}), "12:00");
  EXPECT_EQ(MinutesSeconds(61 * 60 + 5), "01:05");
  EXPECT_EQ(MinutesSeconds(3723), "02:03");
  EXPECT_EQ(MinutesSeconds(0), "00:00");
}

}  // namespace
}  // namespace pawnstride
