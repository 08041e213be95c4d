#pragma once
// The two adapters between the quiz round and the board, so that neither
// names the other's classes: the board reads the quiz through QuizLink
// (match/board/links.h) and the round reads the board through
// QuizTurnManager. Both stand on one object of the scene (the app's scene
// assembly adds them) and register as the device's instance of their
// interface when they wake; each finds its counterpart as the device's
// QuizMngr or Game when asked, so the order of creation does not matter.
// Thread: main thread only.

#include <chrono>
#include <optional>

#include "match/board/links.h"
#include "platform/system/wall_clock.h"
#include "quiz/round/quiz_turn_manager.h"

namespace pawnstride {

// The quiz as the board sees it: QuizMngr's draw order, the loader's
// category pictures and question set, and the local player's record.
//
// Match times: the board gives logical seconds; QuizMngr keeps date-times,
// which the session report formats. The start is the device's wall clock
// when the match starts (a real date even when logical time runs fast); the
// end is the start plus the match's logical length, so that the report's
// total play time agrees with each player's. Without a wall clock on the
// device the dates count from the epoch.
class QuizBoardLink : public QuizLink {
 public:
  void Awake() override;
  void OnDestroy() override;

  std::vector<int>* shuffledID() override;
  std::size_t categoryCount() const override;
  std::optional<int> categoryNumberAt(int index) const override;
  std::shared_ptr<User> userInGameDetails() const override;
  void SetGameStartTime(double seconds) override;
  void SetGameEndTime(double seconds) override;
  std::optional<std::size_t> questionCount() const override;

 private:
  ps::WallTime WallNow() const;
  std::optional<double> startSeconds_;  // logical time of the match start
};

// The board as the round sees it. The round's countdown restart or
// wrong-answer message at a question's close also closes the board's
// question (Game::QuestionClosed), so that pin taps reach the board again.
class BoardTurnLink : public QuizTurnManager {
 public:
  void Awake() override;
  void Start() override;
  void OnDestroy() override;

  int localSeat() const override;
  int playerTurnID() const override;
  void EnableHandAnim(int seat) override;
  void EnableHighLighter(int seat) override;
  void DisablePinHighlighter(int seat) override;
};

}  // namespace pawnstride
