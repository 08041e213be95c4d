/*
 * Maps seats to pin letters and back through the single table kPinLetters, so seat 3 gives "b" and
 * "b" gives 3.
 */
#include "match/records/records.h"

namespace pawnstride {

std::string PinLetterOfSeat(int seat) {
  if (seat < 1 || seat > 4) return "";
  return kPinLetters[static_cast<std::size_t>(seat - 1)];
}

int SeatOfPinLetter(const std::string& letter) {
  for (std::size_t i = 0; i < kPinLetters.size(); ++i)
    if (letter == kPinLetters[i]) return static_cast<int>(i) + 1;
  return 0;
}

}  // namespace pawnstride
