/*
 * Runs two countdowns as frame-stepped sequences, one for the current seat's turn and one for the
 * lobby. Each start refuses a non-positive length, stops the previous run, refills the remaining
 * time and starts a sequence that subtracts the summed frame times. At zero the turn countdown
 * hides its fill images and passes the turn through Game's player, while the lobby countdown
 * raises an event kept on the device. The turn countdown finds its seat through the Game instance,
 * so without one it still counts but passes nothing.
 */
#include "match/board/countdowns.h"

#include <cmath>

#include "match/board/board_rules.h"
#include "match/board/game.h"
#include "match/board/turn_engine.h"
#include "platform/scene/device.h"
#include "platform/scene/object.h"

namespace pawnstride {

namespace {
// The first copy becomes the device's single instance; a later one removes
// its own component.
template <class T>
void BecomeSingleInstance(T* self) {
  if (auto* other = self->device().template Instance<T>(); other && other != self) {
    self->device().Destroy(self);
    return;
  }
  self->device().SetInstance(self);
}
}  // namespace

// ---- PlayerTurnTimer -------------------------------------------------------------

PlayerTurnTimer::PlayerTurnTimer() {
  RegisterSequence("TurnCountDown", &PlayerTurnTimer::TurnCountDown);
}

PlayerTurnTimer* PlayerTurnTimer::Instance(const ps::Device& device) {
  return device.Instance<PlayerTurnTimer>();
}

void PlayerTurnTimer::Awake() {
  BecomeSingleInstance(this);
}

void PlayerTurnTimer::OnDestroy() {
  device().ClearInstance(this);
}

// Gives 0, which is no seat, while there is no Game or no manager; FillOf then returns null and
// the countdown runs without a picture.
int PlayerTurnTimer::CurrentSeat() const {
  Game* game = Game::instance(device());
  return game && game->manager ? game->manager->playerTurnID : 0;
}

// Seats count from 1 and the list from 0, so seat 3 uses entry 2. The list can be resized from
// outside, hence the check against its size.
ps::ui::Image* PlayerTurnTimer::FillOf(int seat) const {
  if (!IsValidSeat(seat) || static_cast<std::size_t>(seat - 1) >= playerTimerImgList.size())
    return nullptr;
  return playerTimerImgList[static_cast<std::size_t>(seat - 1)].get();
}

void PlayerTurnTimer::StartPlayerTurnTimer() {
  // The refusal comes before the stop, so a countdown already running goes on. It also keeps the
  // division in TurnCountDown away from zero.
  if (_countdownTime <= 0) {
    log().Error("PlayerTurnTimer: refused to start a countdown of " +
                std::to_string(_countdownTime) + " s");
    return;
  }
  StopTurnTimer();
  // Every start runs the whole turn: a stop in the countdown's last frame
  // leaves the remaining time at or below zero, which would end the new
  // countdown at once.
  remainingTime = static_cast<float>(_countdownTime);
  if (auto* fill = FillOf(CurrentSeat())) {
    fill->fillAmount = 1.0f;
    fill->gameObject().SetActive(true);
  }
  StartSequence("TurnCountDown");
}

void PlayerTurnTimer::StopTurnTimer() {
  StopSequence("TurnCountDown");
  for (auto& fill : playerTimerImgList) {
    if (!fill) continue;
    fill->fillAmount = 1.0f;
    fill->gameObject().SetActive(false);
  }
}

ps::Seq PlayerTurnTimer::TurnCountDown() {
  double elapsed = 0.0;
  while (remainingTime > 0.0f) {
    elapsed += time().deltaTime();
    // Recomputed from the summed time instead of being decremented, so float rounding does not
    // build up. With a length of 30 and 7.5 s elapsed, 22.5 remains and the fill is 0.75.
    remainingTime = static_cast<float>(_countdownTime - elapsed);
    if (auto* fill = FillOf(CurrentSeat()))
      fill->fillAmount = remainingTime / static_cast<float>(_countdownTime);
    co_await ps::NextFrame();
  }
  StopTurnTimer();
  remainingTime = static_cast<float>(_countdownTime);
  ++expiries_;
  if (Game* game = Game::instance(device())) game->DisablePinHighlighter();
  TurnTimesUp();
}

// The countdown ends on a device whether or not its own seat is playing. Only where the current
// turn equals the local pl_ID is the turn passed on.
void PlayerTurnTimer::TurnTimesUp() {
  Game* game = Game::instance(device());
  if (!game || !game->player || !game->manager) return;
  Player& player = *game->player;
  log().Error("TurnTimeUp -> " + std::to_string(player.pl_ID));
  if (game->manager->playerTurnID != player.pl_ID) return;
  log().Error("Calling Times Up to change the Turn -> Current Player : " + player.pl_name);
  player.TimesUpNextTurn();
}

// ---- Timer -------------------------------------------------------------------------

namespace {
struct LobbyTimerEvents {
  Timer::TimerFinish timerFinished;
};
}  // namespace

Timer::Timer() {
  // Only the name is registered, because GameCountdown takes an argument and is handed over at
  // StartSequence.
  RegisterSequenceName("GameCountdown");
}

Timer* Timer::Instance(const ps::Device& device) {
  return device.Instance<Timer>();
}

Timer::TimerFinish& Timer::timerFinished(ps::Device& device) {
  return device.Service<LobbyTimerEvents>().timerFinished;
}

void Timer::Awake() {
  BecomeSingleInstance(this);
}

void Timer::OnDestroy() {
  device().ClearInstance(this);
}

void Timer::Start() {
  if (startTimerAtBeginning) StartTimer(_countdownTime);
}

void Timer::StartTimer(int seconds) {
  if (seconds <= 0) {
    log().Error("Timer: refused to start a lobby countdown of " + std::to_string(seconds) + " s");
    return;
  }
  StopAllSequences();
  // A value left at zero by a stop would end the new countdown at once.
  remaingTime = static_cast<float>(seconds);
  StartSequence("GameCountdown", GameCountdown(seconds));
}

void Timer::StopLobbyTimer() {
  StopAllSequences();
}

ps::Seq Timer::GameCountdown(int seconds) {
  double elapsed = 0.0;
  while (remaingTime > 0.0f) {
    elapsed += time().deltaTime();
    remaingTime = static_cast<float>(seconds - elapsed);
    // Truncation goes towards zero: 89.5 shows "89", and a last frame ending at -0.4 still shows
    // "0".
    if (timerText) timerText->text = std::to_string(static_cast<int>(std::trunc(remaingTime)));
    co_await ps::NextFrame();
  }
  StopAllSequences();
  // Reset before the event is raised, so a listener that starts a new countdown does not have its
  // remaining time overwritten afterwards.
  remaingTime = 1.0f;
  timerFinished(device()).Invoke();
}

}  // namespace pawnstride
