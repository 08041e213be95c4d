/*
 * Counts a question's time down in one-second ticks and hands an expired question to the round as
 * SelectAnswer with no button. Update and the tick sequence share stopQuestionTimer as a lock:
 * Update sets it before starting a tick, and the tick clears it while time remains. A reset has to
 * come first, because the flag starts out set.
 */
#include "quiz/round/question_timer.h"

#include "quiz/round/quiz_mngr.h"

#include "platform/scene/device.h"

namespace pawnstride {

QuestionTimer::QuestionTimer() {
  RegisterSequence(kWaitQuestionTimeToExpire, &QuestionTimer::WaitQuestionTimeToExpire);
}

QuizMngr* QuestionTimer::Round() const {
  if (auto* q = quizMngr.get()) return q;
  return device().Instance<QuizMngr>();
}

void QuestionTimer::Reset_Start_QuestionTimer() {
  StopSequence(kWaitQuestionTimeToExpire);
  stopQuestionTimer = false;
  questionTimeLeft = totalQuestionTime;
  if (auto* fill = questTimerImgFiller.get()) fill->fillAmount = 1.0f;
}

void QuestionTimer::StopQuestionTimerNow() {
  StopSequence(kWaitQuestionTimeToExpire);
}

void QuestionTimer::Update() {
  if (questionTimeLeft > 0.0f && !stopQuestionTimer) {
    stopQuestionTimer = true;
    StopSequence(kWaitQuestionTimeToExpire);
    StartSequence(kWaitQuestionTimeToExpire);
  }
}

ps::Seq QuestionTimer::WaitQuestionTimeToExpire() {
  questionTimeLeft -= 1.0f;
  // With 20 s in total the first tick leaves 19, a fill of 0.95. A total of 0 shows an empty bar
  // instead of dividing by zero.
  if (auto* fill = questTimerImgFiller.get())
    fill->fillAmount = totalQuestionTime > 0.0f ? questionTimeLeft / totalQuestionTime : 0.0f;
  co_await ps::WaitSeconds(1.0);
  if (questionTimeLeft > 0.0f) {
    stopQuestionTimer = false;
    co_return;
  }
  auto* round = Round();
  if (!round) {
    log().Error("QuestionTimer: time is up but there is no quiz round to judge it");
    co_return;
  }
  if (!round->answerBtnPressed) round->SelectAnswer(nullptr);
}

}  // namespace pawnstride
