/*
 * Each call looks its target up on the device afresh and forwards to it, so no pointer to the
 * round or the board is held between calls. Without a target the reads fall back to null, zero or
 * nullopt, the highlight and hand calls do nothing, and the two time setters log an error. The one
 * state kept here is the logical second of the match start, which SetGameStartTime has to record
 * before SetGameEndTime can measure a length.
 */
#include "app/board_link.h"

#include <type_traits>

#include "match/board/game.h"
#include "match/board/turn_engine.h"
#include "match/bus/rx_msg.h"
#include "platform/system/wall_clock.h"
#include "quiz/round/quiz_mngr.h"

namespace pawnstride {

// shuffledID() hands the quiz's own vector out as std::vector<int>*. Vectors of two different
// integer types are unrelated, so the build stops here if the types ever part.
static_assert(std::is_same_v<std::int32_t, int>,
              "the board's draw order is the quiz's list of 32-bit category indices");

// ---- QuizBoardLink -----------------------------------------------------------

void QuizBoardLink::Awake() {
  device().SetInstance<QuizLink>(this);
}

void QuizBoardLink::OnDestroy() {
  device().ClearInstance<QuizLink>(this);
}

// Points into the QuizMngr itself: a write through it changes the round's list, and the pointer is
// good only while that manager lives.
std::vector<int>* QuizBoardLink::shuffledID() {
  auto* mngr = device().Instance<QuizMngr>();
  return mngr ? &mngr->shuffledID : nullptr;
}

std::size_t QuizBoardLink::categoryCount() const {
  auto* loader = device().Instance<QuizLoader>();
  return loader ? loader->categoryTexturesList.size() : 0;
}

std::optional<int> QuizBoardLink::categoryNumberAt(int index) const {
  auto* loader = device().Instance<QuizLoader>();
  return loader ? loader->CategoryNumberAt(index) : std::nullopt;
}

std::shared_ptr<User> QuizBoardLink::userInGameDetails() const {
  auto* mngr = device().Instance<QuizMngr>();
  return mngr ? mngr->userInGameDetails : nullptr;
}

ps::WallTime QuizBoardLink::WallNow() const {
  const auto* clock = device().FindService<ps::WallClock>();
  return clock ? clock->Now() : ps::WallTime{};
}

void QuizBoardLink::SetGameStartTime(double seconds) {
  if (auto* mngr = device().Instance<QuizMngr>()) {
    mngr->gameStartTime = WallNow();
    // Kept only when the manager took the start date too, because SetGameEndTime adds the
    // difference from this value to that date.
    startSeconds_ = seconds;
  } else {
    log().Error("SetGameStartTime: no quiz round on this device; the start time is not kept");
  }
}

void QuizBoardLink::SetGameEndTime(double seconds) {
  if (auto* mngr = device().Instance<QuizMngr>()) {
    // With no recorded start there is no length to measure, so the end is the clock's reading.
    if (!startSeconds_) {
      mngr->gameEndTime = WallNow();
      return;
    }
    // A start at logical 12.0 and an end at 612.5 put the end 600.5 seconds after the start date,
    // however much real time went by.
    mngr->gameEndTime =
        mngr->gameStartTime + std::chrono::duration_cast<ps::WallTime::duration>(
                                  std::chrono::duration<double>(seconds - *startSeconds_));
  } else {
    log().Error("SetGameEndTime: no quiz round on this device; the end time is not kept");
  }
}

// A loaded quiz without questions gives 0, which differs from nullopt, the answer while no quiz is
// loaded.
std::optional<std::size_t> QuizBoardLink::questionCount() const {
  auto* loader = device().Instance<QuizLoader>();
  if (!loader || !loader->quiz) return std::nullopt;
  return loader->quiz->questionList.size();
}

// ---- BoardTurnLink -----------------------------------------------------------

void BoardTurnLink::Awake() {
  device().SetInstance<QuizTurnManager>(this);
}

void BoardTurnLink::OnDestroy() {
  device().ClearInstance<QuizTurnManager>(this);
}

void BoardTurnLink::Start() {
  Subscribe<RXMsg>([this](const RXMsg& msg) {
    const bool correct = msg.msgID() == MSG_ID::CC_SEND_MESSAGE_TO_RESTART_TURN_TIMER;
    if (!correct && msg.msgID() != MSG_ID::WRONG_ANSWER_DONT_MOVE) return;
    // Only the round's results close the question; a countdown restart from
    // anywhere else is not an answer.
    auto* mngr = device().Instance<QuizMngr>();
    // The null test comes first so that a message without a sender cannot match an absent manager.
    if (!mngr || msg.sender() != mngr) return;
    if (Game* game = Game::instance(device())) game->QuestionClosed(correct);
  });
}

int BoardTurnLink::localSeat() const {
  Game* game = Game::instance(device());
  return game && game->player ? game->player->pl_ID : 0;
}

int BoardTurnLink::playerTurnID() const {
  Game* game = Game::instance(device());
  return game && game->manager ? game->manager->playerTurnID : 0;
}

void BoardTurnLink::EnableHandAnim(int seat) {
  if (Game* game = Game::instance(device())) game->EnableHandAnim(seat);
}

void BoardTurnLink::EnableHighLighter(int seat) {
  if (Game* game = Game::instance(device())) game->EnableHighLighter(seat);
}

void BoardTurnLink::DisablePinHighlighter(int seat) {
  if (Game* game = Game::instance(device())) game->DisablePinHighlighter(seat);
}

}  // namespace pawnstride
