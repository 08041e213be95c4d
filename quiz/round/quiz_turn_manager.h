#pragma once
// What the quiz round asks of the board's turn manager when it closes a
// question: the local seat, the seat holding the turn, and the hand pointer
// and pin highlighters. The board implements it and registers itself as the
// device's instance of this type (device().SetInstance<QuizTurnManager>(this)),
// or the scene sets QuizMngr::managerRef. Without one the round logs once per
// close and publishes its result all the same.
// Thread: main thread only.

#include "platform/scene/component.h"

namespace pawnstride {

class QuizTurnManager : public ps::Component {
 public:
  // Seats are 1 to 4.
  virtual int localSeat() const = 0;
  virtual int playerTurnID() const = 0;
  virtual void EnableHandAnim(int seat) = 0;
  virtual void EnableHighLighter(int seat) = 0;
  virtual void DisablePinHighlighter(int seat) = 0;
};

}  // namespace pawnstride
