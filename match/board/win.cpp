#include "match/board/win.h"

#include "match/board/board_rules.h"

namespace pawnstride {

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

bool Win::finished(int seat) const {
  return IsValidSeat(seat) && const_cast<Win*>(this)->flag(seat) == seat;
}

std::array<bool, 4> Win::finishedSeats() const {
  return {finished(1), finished(2), finished(3), finished(4)};
}

void Win::verifwin(int) {}

}  // namespace pawnstride
