/*
 * Turns one frame of the device's state into at most one tap, trying the explanation popup, the
 * question, the dice and the pins in that order. The first two report whether they took the frame,
 * so the board is looked at only when neither did. The pin stage keeps a tap count that belongs to
 * one turn serial of the manager and starts again when the serial changes.
 */
#include "app/autoplay.h"

#include <string>
#include <vector>

#include "match/board/board_rules.h"
#include "match/board/game.h"
#include "match/board/turn_engine.h"
#include "platform/scene/object.h"
#include "platform/ui/selectable.h"
#include "platform/ui/text.h"
#include "platform/ui/ui_system.h"
#include "quiz/round/quiz_mngr.h"

namespace pawnstride::app {

// Gives false until the round is ready for an answer, which lets Step go on to the board in the
// same frame. Otherwise the result is what the tap reports.
bool AutoPlayer::Answer() {
  QuizMngr* quiz = device_.Instance<QuizMngr>();
  if (!quiz || !quiz->quizCanvas || !quiz->quizCanvas->activeInHierarchy() ||
      quiz->answerBtnPressed || quiz->fittingAnswerTexts() ||
      quiz->IsSequenceRunning(quiz_names::kShowAnswersWithDelay) || !quiz->currentAskedQuestion)
    return false;
  const Question& q = *quiz->currentAskedQuestion;
  // Drawn after the guards above, so waiting frames use up no random numbers. A draw of 0 asks for
  // a wrong answer, any other draw for a right one.
  const bool right = device_.random().Range(0, 4) != 0;
  std::vector<ps::GameObject*> wrong;
  for (ps::ui::Text* text : quiz->AnswersBtnsTextsList()) {
    ps::GameObject* button = text->gameObject().parent();
    if (!button || !button->activeInHierarchy()) continue;
    bool correct = false;
    for (const pawnstride::Answer& a : q.answers)
      if (a.answer.value_or("") == text->text) correct = a.isCorrect;
    if (correct == right) return ui_.TapObject(*button);
    // Holds the shown buttons of the unwanted kind, which are the correct ones when a wrong answer
    // was drawn.
    wrong.push_back(button);
  }
  // No answer of the wanted kind shown: any shown one.
  return !wrong.empty() && ui_.TapObject(*wrong.front());
}

// True for as long as the popup is up, even on frames without a tap, so nothing beneath it is
// tapped.
bool AutoPlayer::CloseExplanation() {
  QuizMngr* quiz = device_.Instance<QuizMngr>();
  ps::GameObject* popup = quiz ? quiz->questionExplanationPopupGO.get() : nullptr;
  if (!popup || !popup->activeInHierarchy()) {
    // Reset while hidden, so that the next explanation gets its own full wait. One first seen at
    // 10.0 s is tapped from 12.0 s on.
    explanationSeenAt_ = -1.0;
    return false;
  }
  const double now = device_.time().time();
  if (explanationSeenAt_ < 0.0) explanationSeenAt_ = now;
  if (now - explanationSeenAt_ < kExplanationReadSeconds) return true;
  ps::GameObject* close = popup->Find("Panel/CloseButton");
  if (close && close->activeInHierarchy()) ui_.TapObject(*close);
  return true;
}

void AutoPlayer::Step() {
  if (CloseExplanation() || Answer()) return;
  Game* game = device_.Instance<Game>();
  if (!game || !game->gameObject().activeInHierarchy() || game->isMyGameOver) return;
  Manager* manager = game->manager.get();
  Player* player = game->player.get();
  if (!manager || !player || manager->playerTurnID != player->pl_ID) return;
  if (turn_ != manager->turnSerial()) {
    turn_ = manager->turnSerial();
    pinTaps_ = 0;
  }
  if (game->canBounceDice && !game->verif && !game->questionOpen && player->buttonBounceDice &&
      player->buttonBounceDice->activeInHierarchy()) {
    ui_.TapObject(*player->buttonBounceDice);
    return;
  }
  // At most eight pin taps are spent on one turn serial.
  if (!game->verif || game->questionOpen || pinTaps_ >= 8) return;
  const auto& pp = game->pp(player->pl_ID);
  const SeatPositions positions = {pp[0], pp[1], pp[2], pp[3]};
  // Used when no pin is judged movable: the taps then go round the pins, so with four pins a count
  // of 5 picks index 1. Otherwise the lowest movable index wins.
  int pin = pinTaps_ % kPinsPerSeat;
  for (int k = 0; k < kPinsPerSeat; ++k)
    if (Moves(
            DecideTap(positions[static_cast<std::size_t>(k)], game->facedice, positions).outcome)) {
      pin = k;
      break;
    }
  // Counted before the button is looked up, so a pin without one still uses up a try.
  ++pinTaps_;
  // Pins of one square overlap, so the pin's own button takes the tap.
  if (ps::GameObject* pinObject = game->pins(player->pl_ID)[static_cast<std::size_t>(pin)].get())
    if (auto* button = pinObject->GetComponent<ps::ui::Button>()) button->Click();
}

}  // namespace pawnstride::app
