/*
 * Checks the rules that turn a series of right and wrong answers into streak states, and those
 * states into a spoken comment with its log line. Two counters hold the current runs, and an
 * answer of one kind resets the other's counter. Outcomes that are fixed are compared with tables;
 * those left to chance are counted over many draws and held to bounds. Each test that needs chance
 * makes its own generator from a fixed number.
 */
#include "quiz/streak/streak_rules.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using pawnstride::AnswersStatOngoingStates;
using S = AnswersStatOngoingStates;

struct Sequence {
  const char* name;
  std::string answers;  // 'c' correct, 'w' wrong
  // One entry per answer: the state it raises and the length of the run it belongs to, counted
  // with that answer included.
  std::vector<std::pair<S, int>> expected;
};

// Sequences whose states do not depend on a draw.
const Sequence kSequences[] = {
    {"five_correct",
     "ccccc",
     {{S::CORRECT, 1},
      {S::SCORRED_OK, 2},
      {S::SCORRED_PERFECT, 3},
      {S::SCORRED_PERFECT, 4},
      {S::SCORRED_PERFECT, 5}}},
    {"four_wrong",
     "wwww",
     {{S::WRONG, 1}, {S::WRONG, 2}, {S::SCORRED_BADLY, 3}, {S::SCORRED_BADLY, 4}}},
    {"a_wrong_answer_ends_the_correct_run",
     "cwc",
     {{S::CORRECT, 1}, {S::WRONG, 1}, {S::CORRECT, 1}}},
    {"one_wrong_then_correct", "wc", {{S::WRONG, 1}, {S::CORRECT, 1}}},
    {"a_correct_answer_ends_the_wrong_run",
     "wwwcw",
     {{S::WRONG, 1}, {S::WRONG, 2}, {S::SCORRED_BADLY, 3}, {S::CORRECT, 1}, {S::WRONG, 1}}},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Sequence. Failures then show the name instead of raw bytes.
void PrintTo(const Sequence& s, std::ostream* os) {
  *os << s.name;
}

class StreakSequence : public ::testing::TestWithParam<Sequence> {};

TEST_P(StreakSequence, RaisesTheStatesInOrder) {
  ps::Random random(7);
  pawnstride::StreakRuns runs;
  const Sequence& seq = GetParam();
  // Both lists are indexed by the same i below, so unequal lengths would read past the end of
  // expected.
  ASSERT_EQ(seq.answers.size(), seq.expected.size());
  for (std::size_t i = 0; i < seq.answers.size(); ++i) {
    auto change = seq.answers[i] == 'c' ? pawnstride::AddCorrectAnswer(runs, random)
                                        : pawnstride::AddWrongAnswer(runs);
    // In "wwwcw" the fourth answer follows three wrong ones, so its state depends on the draw.
    // Both outcomes are folded into CORRECT to keep the table fixed.
    auto newState = change.newState;
    // Right after two or more wrong answers a correct one may be either.
    if (newState == S::CORRECT_AFTER_SEVERAL_WRONG) newState = S::CORRECT;
    // Comparing names rather than enum values makes a failure readable.
    EXPECT_EQ(pawnstride::StateName(newState),
              std::string(pawnstride::StateName(seq.expected[i].first)))
        << "answer " << i;
    EXPECT_EQ(change.numAnswersInRow, seq.expected[i].second) << "answer " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Streak, StreakSequence, ::testing::ValuesIn(kSequences),
                         [](const ::testing::TestParamInfo<Sequence>& p) {
                           // GoogleTest allows only letters, digits and underscores in this
                           // suffix, which is why the sequence names have no spaces.
                           return std::string(p.param.name);
                         });

TEST(Streak, CorrectAfterSeveralWrongComesFromTheDrawAbout51InAHundred) {
  ps::Random random(2024);
  int special = 0;
  constexpr int kTrials = 10000;
  for (int i = 0; i < kTrials; ++i) {
    // Two wrong answers in a row are the shortest run that brings in the draw. The runs are
    // rebuilt for each trial because AddCorrectAnswer changes them.
    pawnstride::StreakRuns runs{0, 2};
    const auto change = pawnstride::AddCorrectAnswer(runs, random);
    if (change.newState == S::CORRECT_AFTER_SEVERAL_WRONG) ++special;
    // The counters must move the same way whichever state was drawn.
    EXPECT_EQ(runs.ongoingWrongAnswers, 0);
    EXPECT_EQ(runs.ongoingCorrectAnswers, 1);
  }
  // With 10000 trials the standard deviation of the share is about 0.005, so the allowed 0.48 to
  // 0.54 is some six deviations each way.
  EXPECT_NEAR(special / static_cast<double>(kTrials), 0.51, 0.03);
}

TEST(Streak, CommentForEachState) {
  using pawnstride::VoiceKind;
  struct Row {
    S state;
    int run;
    // No value means that nothing is spoken; the log text is then empty as well.
    std::optional<VoiceKind> kind;
    const char* log;
  };
  // SCORRED_PERFECT depends on the run: at 3 the comment is Perfect, and at 2, below where the
  // sequences above raise that state, there is none. Longer runs are left to the next test, as
  // their comment is drawn.
  const Row rows[] = {
      {S::CORRECT, 1, VoiceKind::Correct, "VOICE. Playvoice(): CORRECT"},
      {S::WRONG, 2, VoiceKind::Wrong, "VOICE. Playvoice(): WRONG"},
      {S::SCORRED_OK, 2, VoiceKind::Okay, "VOICE. Playvoice(): SCORRED_OK"},
      {S::SCORRED_PERFECT, 3, VoiceKind::Perfect,
       "VOICE. Playvoice(): SCORRED_PERFECT ===== PERFECT"},
      {S::SCORRED_PERFECT, 2, std::nullopt, ""},
      {S::SCORRED_BADLY, 3, VoiceKind::Badly, "VOICE. Playvoice(): SCORRED_BADLY"},
      {S::CORRECT_AFTER_SEVERAL_WRONG, 1, VoiceKind::AfterSeveralWrong,
       "VOICE. Playvoice(): CORRECT_AFTER_SEVERAL_WRONG"},
  };
  ps::Random random(1);
  for (const Row& row : rows) {
    const auto choice = pawnstride::ChooseComment(row.state, row.run, random);
    EXPECT_EQ(choice.kind, row.kind) << pawnstride::StateName(row.state) << " run " << row.run;
    EXPECT_EQ(choice.log, row.log) << pawnstride::StateName(row.state) << " run " << row.run;
  }
}

TEST(Streak, LongPerfectRunsSayOkayOrPerfectByTheDraw) {
  ps::Random random(99);
  int okay = 0;
  int perfect = 0;
  for (int i = 0; i < 2000; ++i) {
    // The run cycles through 4, 5 and 6, all past the fixed case of 3.
    const auto choice = pawnstride::ChooseComment(S::SCORRED_PERFECT, 4 + i % 3, random);
    if (choice.kind == pawnstride::VoiceKind::Okay) {
      ++okay;
      EXPECT_EQ(choice.log, "VOICE. Playvoice(): SCORRED_PERFECT ===== SCORRED_OK");
    } else {
      // Any kind other than Okay lands here, and the log check then fails unless it was the
      // perfect comment.
      ++perfect;
      EXPECT_EQ(choice.log, "VOICE. Playvoice(): SCORRED_PERFECT ===== PERFECT");
    }
  }
  // The two counts add up to 2000, so together the bounds hold okay between 901 and 1149: both
  // comments must be common.
  EXPECT_GT(okay, 900);
  EXPECT_GT(perfect, 850);
}

TEST(Streak, FallbackLists) {
  using pawnstride::VoiceKind;
  // The special praises fall back to Correct and Badly to Wrong. Those two have no fallback
  // themselves, so a search ends after one step.
  EXPECT_EQ(pawnstride::FallbackOf(VoiceKind::Perfect), VoiceKind::Correct);
  EXPECT_EQ(pawnstride::FallbackOf(VoiceKind::Okay), VoiceKind::Correct);
  EXPECT_EQ(pawnstride::FallbackOf(VoiceKind::AfterSeveralWrong), VoiceKind::Correct);
  EXPECT_EQ(pawnstride::FallbackOf(VoiceKind::Badly), VoiceKind::Wrong);
  EXPECT_EQ(pawnstride::FallbackOf(VoiceKind::Correct), std::nullopt);
  EXPECT_EQ(pawnstride::FallbackOf(VoiceKind::Wrong), std::nullopt);
  EXPECT_EQ(pawnstride::FallbackOf(VoiceKind::StartGame), std::nullopt);
}

}  // namespace
