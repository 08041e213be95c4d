/*
 * Turns right and wrong answers into a streak state, and a streak state into the kind of voice
 * clip to play. The functions hold no state: the caller owns the run counters, which are changed
 * in place, and passes in the random source. An answer goes through AddCorrectAnswer or
 * AddWrongAnswer first, and the state and run length they return are the input of ChooseComment.
 */
#include "quiz/streak/streak_rules.h"

namespace pawnstride {

namespace {

// An integer drawn uniformly from 1 to 100.
int Percent(ps::Random& random) {
  return random.Range(1, 101);
}

}  // namespace

const char* StateName(AnswersStatOngoingStates state) {
  switch (state) {
    case AnswersStatOngoingStates::CORRECT:
      return "CORRECT";
    case AnswersStatOngoingStates::WRONG:
      return "WRONG";
    case AnswersStatOngoingStates::SCORRED_OK:
      return "SCORRED_OK";
    case AnswersStatOngoingStates::SCORRED_PERFECT:
      return "SCORRED_PERFECT";
    case AnswersStatOngoingStates::SCORRED_BADLY:
      return "SCORRED_BADLY";
    case AnswersStatOngoingStates::CORRECT_AFTER_SEVERAL_WRONG:
      return "CORRECT_AFTER_SEVERAL_WRONG";
  }
  return "?";
}

StreakChange AddCorrectAnswer(StreakRuns& runs, ps::Random& random) {
  // The runs are copied before the update because the branches judge them as they stood before
  // this answer: after three wrong answers w is still 3 here although the counter is already 0.
  const int c = runs.ongoingCorrectAnswers;
  const int w = runs.ongoingWrongAnswers;
  runs.ongoingCorrectAnswers = c + 1;
  runs.ongoingWrongAnswers = 0;
  if (c == 0) {
    // The draw happens only when w >= 2, and 51 of its 100 values (50 to 100) pass.
    if (w >= 2 && Percent(random) >= 50)
      return {AnswersStatOngoingStates::CORRECT_AFTER_SEVERAL_WRONG, 1};
    return {AnswersStatOngoingStates::CORRECT, 1};
  }
  if (c == 1) return {AnswersStatOngoingStates::SCORRED_OK, 2};
  return {AnswersStatOngoingStates::SCORRED_PERFECT, c + 1};
}

StreakChange AddWrongAnswer(StreakRuns& runs) {
  runs.ongoingCorrectAnswers = 0;
  // Raised before it is read, so w includes this answer: the second wrong one in a row gives WRONG
  // with 2, the third SCORRED_BADLY with 3.
  runs.ongoingWrongAnswers += 1;
  const int w = runs.ongoingWrongAnswers;
  return {w <= 2 ? AnswersStatOngoingStates::WRONG : AnswersStatOngoingStates::SCORRED_BADLY, w};
}

std::optional<VoiceKind> FallbackOf(VoiceKind kind) {
  switch (kind) {
    case VoiceKind::Perfect:
    case VoiceKind::Okay:
    case VoiceKind::AfterSeveralWrong:
      return VoiceKind::Correct;
    case VoiceKind::Badly:
      return VoiceKind::Wrong;
    case VoiceKind::Correct:
    case VoiceKind::Wrong:
    case VoiceKind::StartGame:
      return std::nullopt;
  }
  return std::nullopt;
}

CommentChoice ChooseComment(AnswersStatOngoingStates state, int run, ps::Random& random) {
  const std::string prefix = "VOICE. Playvoice(): ";
  switch (state) {
    case AnswersStatOngoingStates::CORRECT:
      return {VoiceKind::Correct, prefix + "CORRECT"};
    case AnswersStatOngoingStates::WRONG:
      return {VoiceKind::Wrong, prefix + "WRONG"};
    case AnswersStatOngoingStates::SCORRED_OK:
      return {VoiceKind::Okay, prefix + "SCORRED_OK"};
    case AnswersStatOngoingStates::SCORRED_PERFECT:
      // A run of exactly 3 gets the perfect clip without a draw; from 4 on, 51 of 100 draws say
      // "okay" instead.
      if (run < 3) return {};
      if (run > 3 && Percent(random) >= 50)
        return {VoiceKind::Okay, prefix + "SCORRED_PERFECT ===== SCORRED_OK"};
      return {VoiceKind::Perfect, prefix + "SCORRED_PERFECT ===== PERFECT"};
    case AnswersStatOngoingStates::SCORRED_BADLY:
      return {VoiceKind::Badly, prefix + "SCORRED_BADLY"};
    case AnswersStatOngoingStates::CORRECT_AFTER_SEVERAL_WRONG:
      return {VoiceKind::AfterSeveralWrong, prefix + "CORRECT_AFTER_SEVERAL_WRONG"};
  }
  return {};
}

}  // namespace pawnstride
