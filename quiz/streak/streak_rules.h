#pragma once
// The answer streak and the choice of the spoken comment, as plain values.
// The tracker and the voices player call these and carry out what they
// return (log line first, then the clip kind).

#include <optional>
#include <string>

#include "platform/core/random.h"

namespace pawnstride {

enum class AnswersStatOngoingStates {
  CORRECT = 0,
  WRONG = 1,
  SCORRED_OK = 2,
  SCORRED_PERFECT = 3,
  SCORRED_BADLY = 4,
  CORRECT_AFTER_SEVERAL_WRONG = 5,
};
const char* StateName(AnswersStatOngoingStates state);

// The current runs of correct and of wrong answers.
struct StreakRuns {
  int ongoingCorrectAnswers = 0;
  int ongoingWrongAnswers = 0;
};

struct StreakChange {
  AnswersStatOngoingStates newState = AnswersStatOngoingStates::CORRECT;
  int numAnswersInRow = 0;
};

// Both update `runs`. A correct answer after two or more wrong ones draws
// r in 1..100 from `random`: r >= 50 gives CORRECT_AFTER_SEVERAL_WRONG.
StreakChange AddCorrectAnswer(StreakRuns& runs, ps::Random& random);
StreakChange AddWrongAnswer(StreakRuns& runs);

// The seven clip lists of a voices bundle, in the bundle's order.
enum class VoiceKind {
  Correct = 0,
  Wrong = 1,
  Perfect = 2,
  Okay = 3,
  Badly = 4,
  AfterSeveralWrong = 5,
  StartGame = 6,
};
inline constexpr int kVoiceKinds = 7;

// The list played when `kind`'s own list is empty; none for correct, wrong
// and start-game.
std::optional<VoiceKind> FallbackOf(VoiceKind kind);

struct CommentChoice {
  std::optional<VoiceKind> kind;  // empty: no comment
  std::string log;                // logged before playing; empty with no comment
};

// A perfect run of four or more draws r in 1..100: r >= 50 says "okay".
CommentChoice ChooseComment(AnswersStatOngoingStates state, int numAnswersInRow,
                            ps::Random& random);

}  // namespace pawnstride
