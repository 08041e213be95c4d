#pragma once
// QuestionTimer: the countdown of one question, in whole-second ticks on the
// device's logical time. A reset starts it; each frame that finds time left
// and no tick running starts the next tick, which takes one second off, shows
// the fill bar and waits one second. The tick that reaches 0 judges a
// time-out on the quiz round, unless an answer is already being judged. So a
// countdown of 20 s times out 20 s plus one frame per tick after the reset.
// Thread: main thread only.

#include "platform/scene/component.h"
#include "platform/scene/handle.h"
#include "platform/ui/graphic.h"
#include "platform/ui/text.h"

namespace pawnstride {

class QuizMngr;

inline constexpr const char* kWaitQuestionTimeToExpire = "WaitQuestionTimeToExpire";

class QuestionTimer : public ps::Component {
 public:
  QuestionTimer();

  float questionTimeLeft = 20.0f;           // seconds
  ps::Ref<ps::ui::Text> questionTimerText;  // not written
  bool stopQuestionTimer = true;            // true while no tick may start
  float totalQuestionTime = 20.0f;          // seconds
  ps::Ref<ps::ui::Image> questTimerImgFiller;
  ps::Ref<QuizMngr> quizMngr;  // empty: the device's instance

  void Reset_Start_QuestionTimer();
  // Stops a running tick; the time left stays.
  void StopQuestionTimerNow();

  void Update() override;

 private:
  ps::Seq WaitQuestionTimeToExpire();
  QuizMngr* Round() const;
};

}  // namespace pawnstride
