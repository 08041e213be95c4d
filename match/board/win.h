#pragma once
// Win: the finish of the local seat. After every local move it tests whether
// a pin of the moving seat reached square 57; the finishing device computes
// the player's weighted quiz score (finish_rules.h) and reports the finish
// on the bus (CC_SEND_GAMEOVER_MESSAGE with a WinPlayerData) for the relay
// to carry to the master. The per-seat finished flags (w1..w4 hold N once
// seat N has finished) are set here for the local seat and by the relay from
// the finishing order for every seat; the turn engine skips finished seats.
//
// A finish always passes the turn on every device: by 1 to 5 the move has
// sent the turn update already; by a six (which would keep the turn) the
// finish sends it, so that the others advance once as well and no device
// waits on a seat that will never roll again.
//
// It lives on the board canvas "MyLudoCanvas" and finds its children
// "winpanel/0..3" (the place counters) on its first frame.
// Time: logical time of the device's loop (the play time of the record).
// Thread: main thread only.

#include <array>

#include "match/records/records.h"
#include "platform/scene/component.h"
#include "platform/ui/text.h"

namespace pawnstride {

class Game;
class Manager;

class Win : public ps::Component {
 public:
  ps::Ref<Game> game;  // found on "MyLudoCanvas" while empty
  ps::Ref<Manager> manager;
  int rang = 0;  // finishes counted by this device
  int w1 = 0, w2 = 0, w3 = 0, w4 = 0;
  std::array<ps::Ref<ps::GameObject>, 4> wingamepanel;
  std::array<ps::Ref<ps::ui::Text>, 4> range;
  // Per seat, finished according to the finishing order (written by the relay).
  std::array<bool, 4> playerWinList{};
  bool canAssign = true;
  bool gameWon = false;
  bool wonOnce = true;

  // The flag of seat 1 to 4; a seat outside that range reads a dummy 0.
  int& flag(int seat);
  bool finished(int seat) const;
  std::array<bool, 4> finishedSeats() const;

  void Update() override;

  // The finish test after the last hop of a local move of colour `colour`
  // (0 to 3; others are ignored).
  virtual void verifwin(int colour);
  // Ends the local game and reports it; `left`: the player is the last one
  // in the room after the others left.
  void CallMyGameEnded(bool left);
  // Ends the local game of the last unfinished player, on the master's
  // request; a game already over reports nothing again.
  void FinishLastPlayerGame();
  // The weighted score of the local player now; also records the play time,
  // the game's end time and the whole-number score in the local User.
  float CalculateQuizScores();

 private:
  WinPlayerData FinishRecord(bool left);
  void Report(const WinPlayerData& record);
  void Trace(std::string_view text) const;

  int none_ = 0;
};

}  // namespace pawnstride
