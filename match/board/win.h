#pragma once
// The finish component of the board, as far as the turn engine needs it:
// the per-seat finished flags (w1..w4 hold N once seat N has finished; the
// relay sets them from the finishing order too). The finish test, the
// weighted score and the finish report come with the finish work; until
// then verifwin, called after every local move, changes nothing.

#include <array>

#include "platform/scene/component.h"

namespace pawnstride {

class Win : public ps::Component {
 public:
  int w1 = 0, w2 = 0, w3 = 0, w4 = 0;
  std::array<bool, 4> playerWinList{};
  bool gameWon = false;
  bool wonOnce = true;

  // The flag of seat 1 to 4; a seat outside that range reads a dummy 0.
  int& flag(int seat);
  bool finished(int seat) const;
  std::array<bool, 4> finishedSeats() const;

  // The finish test after a local move of colour `colour` (0 to 3).
  virtual void verifwin(int colour);

 private:
  int none_ = 0;
};

}  // namespace pawnstride
