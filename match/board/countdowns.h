#pragma once
// The two countdowns of the match, standing on the client relay's object:
// PlayerTurnTimer, the per-turn countdown of the current seat with its fill
// images, and Timer, the lobby countdown with its text and its finished
// event. Both are single instances per device (a second copy removes its own
// component) and count frame durations of the device's logical time.
//
// Lengths are settable; a zero or negative length is refused at start with
// an error log (the countdown does not run).
// Thread: main thread only.

#include <vector>

#include "platform/scene/component.h"
#include "platform/ui/events.h"
#include "platform/ui/graphic.h"
#include "platform/ui/text.h"

namespace pawnstride {

class PlayerTurnTimer : public ps::Component {
 public:
  PlayerTurnTimer();
  static PlayerTurnTimer* Instance(const ps::Device& device);

  float remainingTime = 1.0f;
  int _countdownTime = 30;  // seconds
  bool startTimerAtBeginning = false;
  std::vector<ps::Ref<ps::ui::Image>> playerTimerImgList{4};

  void Awake() override;
  void OnDestroy() override;

  // Restarts the countdown for the current seat.
  void StartPlayerTurnTimer();
  void StopTurnTimer();
  void TurnTimesUp();

  int expiries() const { return expiries_; }

 private:
  ps::Seq TurnCountDown();
  int CurrentSeat() const;
  ps::ui::Image* FillOf(int seat) const;
  int expiries_ = 0;
};

class Timer : public ps::Component {
 public:
  using TimerFinish = ps::ui::Listeners<>;

  Timer();
  static Timer* Instance(const ps::Device& device);
  // Raised when a countdown reaches zero; one per device, as the single
  // instance is.
  static TimerFinish& timerFinished(ps::Device& device);

  ps::Ref<ps::ui::Text> timerText;
  int _countdownTime = 90;  // seconds
  bool startTimerAtBeginning = false;
  float remaingTime = 1.0f;

  void Awake() override;
  void Start() override;
  void OnDestroy() override;

  // Starts a countdown of `seconds`, stopping the one already running.
  void StartTimer(int seconds);
  void StopLobbyTimer();

 private:
  ps::Seq GameCountdown(int seconds);
};

}  // namespace pawnstride
