/*
 * Detects that a seat has finished, scores the local player's quiz and reports the result on the
 * bus. verifwin is the usual way in: it sets the seat's flag, ends the local game once through
 * CallMyGameEnded, and advances the turn itself. FinishLastPlayerGame ends the game without a
 * finishing move. Both build the record first and mark the game over afterwards. Manager::tour()
 * reads the flags to skip finished seats, and wonNowOnce tells a pending TurnOverWait that the
 * advance has been made.
 */
#include "match/board/win.h"

#include <algorithm>

#include "match/board/board_rules.h"
#include "match/board/finish_rules.h"
#include "match/board/game.h"
#include "match/board/links.h"
#include "match/board/turn_engine.h"
#include "match/bus/rx_msg.h"
#include "platform/scene/device.h"
#include "platform/scene/object.h"

namespace pawnstride {

// Returns a reference so that callers can set the flag. For a seat outside 1 to 4 the dummy is
// reset on each call, so a value written to it is gone at the next such call.
int& Win::flag(int seat) {
  switch (seat) {
    case 1:
      return w1;
    case 2:
      return w2;
    case 3:
      return w3;
    case 4:
      return w4;
    default:
      return none_ = 0;
  }
}

// A flag counts only when it holds its own seat number: seat 2 has finished when w2 is 2. The
// range is tested first, and flag() only reads for a valid seat, which is why casting away const
// changes nothing.
bool Win::finished(int seat) const {
  return IsValidSeat(seat) && const_cast<Win*>(this)->flag(seat) == seat;
}

std::array<bool, 4> Win::finishedSeats() const {
  return {finished(1), finished(2), finished(3), finished(4)};
}

void Win::Trace(std::string_view text) const {
  log().Error(text);
}

void Win::Update() {
  if (!game)
    if (ps::GameObject* canvas = device().Find("MyLudoCanvas")) game = canvas->GetComponent<Game>();
  const bool missing = std::any_of(wingamepanel.begin(), wingamepanel.end(),
                                   [](const ps::Ref<ps::GameObject>& o) { return !o; });
  if (!missing || !game || !canAssign) return;
  // Cleared before the lookup, so a board without the panel is logged once and not on every frame.
  canAssign = false;
  ps::GameObject* panel = game->gameObject().Find("winpanel");
  if (!panel) {
    Trace("Win: the board has no \"winpanel\"; places are not shown");
    return;
  }
  for (std::size_t i = 0; i < wingamepanel.size() && i < panel->childCount(); ++i) {
    wingamepanel[i] = panel->GetChild(i);
    range[i] = panel->GetChild(i)->GetComponent<ps::ui::Text>();
  }
}

void Win::verifwin(int colour) {
  if (colour < 0 || colour >= kSeats || !game) return;
  const int seat = colour + 1;
  const auto& positions = game->pp(seat);
  bool finishedNow = false;
  // One pin at the end is enough; the other three may be anywhere.
  if (std::any_of(positions.begin(), positions.end(), [](int p) { return p == kPathLength; })) {
    Trace("------- Player " + std::to_string(seat) + " Wins -------");
    flag(seat) = seat;
    gameWon = true;
    // wonOnce is cleared by the first finish, so a later call for a finished seat reports nothing
    // again.
    if (gameWon && wonOnce) {
      finishedNow = true;
      CallMyGameEnded(false);
    }
  }
  if (flag(seat) != seat) return;
  rang += 1;
  if (auto* text = range[static_cast<std::size_t>(colour)].get()) text->text = std::to_string(rang);
  if (!manager) return;
  // A move by 1 to 5 latched its pass and sent the turn update before the
  // hops; a six did neither, so the finish passes the turn itself.
  const bool passSent = manager->turnPassing();
  // Clears the latch, so passSent had to be read before this call. The update below is sent only
  // for a first finish that no pass had announced.
  manager->tour();
  if (finishedNow && !passSent) {
    Trace("Finished with a six -> passing the turn to the others");
    manager->wonNowOnce = false;  // no delayed turn change is waiting for it
    manager->SendMessageToAllClientToUpdateTurn();
  }
}

float Win::CalculateQuizScores() {
  auto* quiz = device().Instance<QuizLink>();
  const std::shared_ptr<User> user = quiz ? quiz->userInGameDetails() : nullptr;
  const double now = time().time();
  if (quiz) quiz->SetGameEndTime(now);
  if (user) user->playTime = PlayTimeText(now - (game ? game->gameStartSeconds : 0.0));

  int answers = 0, correct = 0;
  if (user) {
    answers = static_cast<int>(user->answersResponseStats.size());
    correct = static_cast<int>(
        std::count_if(user->answersResponseStats.begin(), user->answersResponseStats.end(),
                      [](const StatisticsAnswer& a) { return a.isCorrect; }));
  }
  auto* roster = device().Instance<MatchRoster>();
  if (!roster) Trace("CalculateQuizScores: no finishing order on this device; first place assumed");
  const int announced =
      roster ? static_cast<int>(roster->winPlayerFinishList.playerData.size()) : 0;
  const int roomCount = roster ? roster->RoomPlayerCount() : 0;
  const int weight = PlaceWeight(announced, roomCount, game && game->isMyGameOver);
  const std::optional<std::size_t> count = quiz ? quiz->questionCount() : std::nullopt;
  const int questions = count ? static_cast<int>(*count) : 1;

  const float score = WeightedScore(weight, answers, correct, questions);
  if (user) user->scores = RecordedScore(score);
  return score;
}

WinPlayerData Win::FinishRecord(bool left) {
  WinPlayerData record;
  Player* player = game ? game->player.get() : nullptr;
  record.winnnerID = player ? player->pl_ID : 0;
  record.winnerName = player ? player->pl_name : std::string();
  record.isGameLeft = left;
  // Not a plain read: this also writes the end time, play time and score to the local user.
  record.scores = CalculateQuizScores();
  return record;
}

void Win::Report(const WinPlayerData& record) {
  // Set after the caller has built the record, so a first finish is weighted with isMyGameOver
  // still false.
  if (game) game->isMyGameOver = true;
  RXMsg::Publish(device(), RXMsg::Create(this, MSG_ID::CC_SEND_GAMEOVER_MESSAGE, record));
}

void Win::CallMyGameEnded(bool left) {
  Trace("I WON -> ");
  gameWon = true;
  wonOnce = false;
  // Set before the report and before verifwin advances, so a TurnOverWait already running skips
  // its own tour().
  if (manager) manager->wonNowOnce = true;
  Report(FinishRecord(left));
}

void Win::FinishLastPlayerGame() {
  Trace("I'm Last to Finish");
  if (game && game->isMyGameOver) {
    Trace("FinishLastPlayerGame: the local game is over already; nothing reported again");
    return;
  }
  // Blocks a later report from verifwin. wonNowOnce stays untouched, because no advance is made
  // here that a waiting turn change would have to skip.
  wonOnce = false;
  Report(FinishRecord(false));
}

}  // namespace pawnstride
