// The finish as plain values: the weighted score, the place weight and the
// texts the session-end board shows.

#include "match/board/finish_rules.h"

#include <gtest/gtest.h>

#include <cstring>

namespace pawnstride {
namespace {

// The expected scores fit weight * correct / answers * 100 * questions / (questions - correct):
// the first row gives 40 * 0.75 * 100 * 30 / 24 = 3750.
struct ScoreCase {
  const char* what;
  int weight, answers, correct, questions;
  float score;  // exact 32-bit value
  std::int32_t recorded, shown;
};

TEST(WeightedScore, Table) {
  const ScoreCase cases[] = {
      {"first of four, 6 of 8 right, 30 questions", 40, 8, 6, 30, 3750.0f, 3750, 3750},
      {"second of four, 5 of 10 right, 20 questions", 30, 10, 5, 20, 2000.0001f, 2000, 2000},
      {"weight 1 (fifth entry or last player left)", 1, 4, 2, 10, 62.5f, 62, 62},
      {"weight 1, everything wrong", 1, 5, 0, 10, 0.0f, 0, 0},
      {"no answers: 0 instead of a non-number", 40, 0, 0, 30, 0.0f, 0, 0},
      {"as many right as questions: 0 instead of infinity", 40, 3, 3, 3, 0.0f, 0, 0},
      {"no question set (t = 1), one right", 30, 1, 1, 1, 0.0f, 0, 0},
      {"more right than questions: negative stays", 10, 4, 2, 1, -500.0f, -500, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const float score = WeightedScore(c.weight, c.answers, c.correct, c.questions);
    // Compares bits, since the second row's value is the float just above 2000 and a tolerant
    // comparison would accept plain 2000 too.
    EXPECT_EQ(std::memcmp(&score, &c.score, sizeof score), 0) << score << " vs " << c.score;
    // The recorded score keeps its sign while the shown one stops at 0, as the -500 row checks.
    EXPECT_EQ(RecordedScore(score), c.recorded);
    EXPECT_EQ(ShownScore(score), c.shown);
  }
}

TEST(WeightedScore, ThirtyTimesTwoThirdsIsJustAboveTwoThousand) {
  // The 32-bit order of the formula; in wider arithmetic it would be 2000.
  const float score = WeightedScore(30, 10, 5, 20);
  EXPECT_GT(score, 2000.0f);
  EXPECT_EQ(RecordedScore(score), 2000);
}

// The weight falls by 10 per finish already announced, from 40 down to 10. It is 1 once the
// announced count reaches the room size, unless overBefore is set: one announced in a room of one
// gives 1 or 30 by that flag alone.
TEST(PlaceWeight, ByAnnouncedFinishesAndLoneSurvivor) {
  struct Case {
    int announced, room;
    bool overBefore;
    int weight;
  } const cases[] = {{0, 4, false, 40}, {1, 4, false, 30}, {2, 4, false, 20}, {3, 4, false, 10},
                     {4, 4, false, 1},  {1, 1, false, 1},  {1, 1, true, 30},  {0, 2, false, 40}};
  for (const auto& c : cases)
    EXPECT_EQ(PlaceWeight(c.announced, c.room, c.overBefore), c.weight)
        << c.announced << " announced, room of " << c.room;
}

TEST(ShownTexts, ScoresTimesAndUpperCase) {
  EXPECT_EQ(ShownScore(-12.7f), 0);
  EXPECT_EQ(ShownScore(1999.9f), 1999);
  // Scores beyond the 32-bit range stop at its limits.
  EXPECT_EQ(ShownScore(1e12f), 2147483647);
  EXPECT_EQ(RecordedScore(-1e12f), -2147483647 - 1);
  // Whole hours are dropped: 3787 seconds show as 03:07. Fractions of a second are cut, not
  // rounded, and negative times show as zero.
  EXPECT_EQ(PlayTimeText(3600 + 3 * 60 + 7), "03:07");
  EXPECT_EQ(PlayTimeText(59.99), "00:59");
  EXPECT_EQ(PlayTimeText(0.0), "00:00");
  EXPECT_EQ(PlayTimeText(-3.0), "00:00");
  EXPECT_EQ(UpperCase("Ana"), "ANA");
  // Upper-casing can lengthen the text and covers letters outside ASCII, so a bytewise toupper
  // would fail here.
  EXPECT_EQ(UpperCase("straße"), "STRASSE");
  EXPECT_EQ(UpperCase("мария"), "МАРИЯ");
}

}  // namespace
}  // namespace pawnstride
