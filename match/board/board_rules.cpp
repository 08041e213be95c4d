/*
 * Decides rolls, taps, turns, seats and captures and maps positions to grid cells, working from
 * its arguments alone. The one thing kept between calls is the track table, built on first use and
 * then only read; counters go back to the caller, who has to pass them into the next call.
 * DecideRoll and DecideTap both rest on the pin-0 tests. Path and home cells are worked out for
 * green and carried over to the other colours by 13 track squares or a quarter turn per colour.
 */
#include "match/board/board_rules.h"

#include <algorithm>
#include <cmath>

namespace pawnstride {

bool IsValidSeat(int seat) {
  return seat >= 1 && seat <= kSeats;
}
bool IsValidPin(int pin) {
  return pin >= 0 && pin < kPinsPerSeat;
}
bool IsValidPosition(int position) {
  return position >= 0 && position <= kPathLength;
}
bool IsValidFace(int face) {
  return face >= 1 && face <= 6;
}
// Positions count from each colour's own start, yet one list serves all four: adding 13 and
// wrapping at 52 maps it onto itself (1, 14, 27, 40 and 9, 22, 35, 48), so a shared square is
// listed for every colour that counts it or for none.
bool IsSafeSquare(int position) {
  return std::find(kSafeSquares.begin(), kSafeSquares.end(), position) != kSafeSquares.end();
}

bool InsideHome(int pos0) {
  return pos0 < 52;
}
bool A1(int pos0, int face) {
  return pos0 != 0 && pos0 + face < kPathLength;
}
bool A2(int pos0, int face) {
  return pos0 != 0 && pos0 + face < kPathLength + 1;
}

int LowestFaceIndex(bool firstTurnTime) {
  return firstTurnTime ? 3 : 0;
}

// The counter holds the rolls without a six so far. From 0, three such rolls raise it to 1, 2 and
// 3; the fourth finds 3 and becomes a six. A rolled six, or pin 0 away from home, resets it, so
// the caller has to store the returned counter each time.
SympathyResult ApplySympathy(int face, int localPin0, int counter) {
  SympathyResult r{face, counter, {}};
  if (face == 6 || localPin0 != 0) {
    r.counter = 0;
  } else if (counter >= 3) {
    r.face = 6;
    r.counter = 0;
    r.logs.push_back("Sympathy Reached");
    r.logs.push_back("Got Sympathy 6 After 3 turns!!! " + std::to_string(r.face));
  } else {
    r.counter = counter + 1;
    r.logs.push_back("Sympathy Increasing : " + std::to_string(r.counter));
  }
  return r;
}

RollDecision DecideRoll(const RollInput& in) {
  RollDecision d;
  const bool six = in.face == 6;
  const bool a1 = A1(in.currentPin0, in.face);
  const bool a2 = A2(in.currentPin0, in.face);
  // A1 implies A2, so this means: initial is set, no six, and pin 0 is at home or would overshoot.
  // Pin 0 at 55 with a 3 would reach 58, so the turn passes.
  if (!(a1 || six || !in.initial || a2)) {
    d.branch = 'a';
    d.logs.push_back("Roll Dice -> Not the First Turn");
    d.action = RollAction::Pass;
  } else if (a2 && !six && in.initial) {
    d.branch = 'b';
    d.logs.push_back("Dice Rolled First time -> So Roll Again");
    d.action = RollAction::Ask;
  } else if (in.initial) {
    // Only a six gets here: with initial set, any other face was taken by 'a' or 'b'.
    d.branch = 'c';
    d.logs.push_back("Dice Rolled -> Got 6");
    if (in.firstTurnTime) {
      d.logs.push_back("Got 6 on First Turn");
      d.clearFirstTurn = true;
      // For a six, below 52 is the same as fitting the path: 51 + 6 = 57 fits, 52 + 6 = 58 does
      // not.
      d.action = RollAction::Ask;
    } else if (InsideHome(in.currentPin0)) {
      d.logs.push_back("Got 6 -> Can Ask Question");
      d.action = RollAction::Ask;
    } else {
      d.logs.push_back("Got 6 -> But Final Position Limit Exceeding So Changing Turn");
      d.action = RollAction::Pass;
    }
  } else {
    d.branch = 'd';
    d.startMatch = true;
    if (six) {
      d.logs.push_back("Dice Rolled -> Again 6");
      d.clearFirstTurn = in.firstTurnTime;
      d.action = RollAction::Ask;
    } else {
      // Every pin is at home at the match's first roll, so this always passes.
      d.logs.push_back("Dice Roll -> First Time");
      d.action = RollAction::Pass;
    }
  }
  return d;
}

TapRule DecideTap(int f, int face, const SeatPositions& seat) {
  const bool a1 = A1(seat[0], face);
  const bool allOffHome = std::all_of(seat.begin(), seat.end(), [](int p) { return p != 0; });
  if (f == 0) {
    if (face == 6) return {TapOutcome::MoveKeepTurn, 1};
    return a1 ? TapRule{TapOutcome::Wait, 2} : TapRule{TapOutcome::Pass, 3};
  }
  if (face == 6) {
    if (f + 6 <= kPathLength) return {TapOutcome::MoveKeepTurn, 4};
    if (allOffHome && !a1) return {TapOutcome::Pass, 5};
    return {TapOutcome::Wait, 6};
  }
  // Has to come before the rows below: a finished pin overshoots with any face, and without this
  // row tapping it could pass the turn instead of waiting for another pin.
  if (f == kPathLength) return {TapOutcome::Wait, 7};
  if (f + face <= kPathLength) return {TapOutcome::MovePass, 8};
  return a1 ? TapRule{TapOutcome::Wait, 9} : TapRule{TapOutcome::Pass, 10};
}

bool Moves(TapOutcome outcome) {
  return outcome == TapOutcome::MoveKeepTurn || outcome == TapOutcome::MovePass;
}

int PositionAfterMove(int position, int face) {
  return position == 0 ? 1 : position + face;
}

int NextSeat(int current, int roomSize, const std::array<bool, kSeats>& finished,
             std::vector<std::string>* logs) {
  auto say = [&](std::string text) {
    if (logs) logs->push_back(std::move(text));
  };
  if (roomSize == 2) {
    if (finished[0] || finished[2]) {
      say("end game -> Turn ID: " + std::to_string(current));
      return current;
    }
    if (current == 0 || current == 1) return 3;
    if (current == 3) return 1;
    return current;
  }
  if (roomSize < 1) return current;
  const auto isFinished = [&](int seat) { return IsValidSeat(seat) && finished[seat - 1]; };
  int seat = current;
  // The last step comes back to the current seat itself, so a sole unfinished player keeps the
  // turn. In a room of 4 with current 3 and seat 4 finished, 4 is logged and 1 is returned.
  for (int steps = 0; steps < roomSize; ++steps) {
    seat = seat >= roomSize ? 1 : seat + 1;
    if (!isFinished(seat)) return seat;
    say("Just Tour -> Turn ID: " + std::to_string(seat));
  }
  return current;
}

// With showAdAtTurn = 3 the counter goes to 1, 2 and 3 without an ad; the fourth call returns 0
// and asks for one.
AdStep StepAdCounter(int counter, int showAdAtTurn) {
  if (counter < showAdAtTurn) return {counter + 1, false};
  return {0, true};
}

int LocalSeatOf(const std::array<std::optional<std::string>, kSeats>& seatList,
                const std::string& nickname, int roomSize) {
  for (int i = 0; i < kSeats; ++i) {
    const auto& entry = seatList[static_cast<std::size_t>(i)];
    if (entry && *entry == nickname) return (roomSize == 2 && i == 1) ? 3 : i + 1;
  }
  return 0;
}

std::vector<SeatName> SeatsAtStart(const std::array<std::optional<std::string>, kSeats>& seatList,
                                   int roomSize) {
  std::vector<SeatName> seats;
  int k = 0;
  for (const auto& entry : seatList) {
    if (!entry || entry->empty()) continue;
    // k counts the non-empty entries, so gaps close up: in a room of 4, names at indices 0 and 2
    // get seats 1 and 2.
    const int seat = roomSize == 2 ? (k == 0 ? 1 : 3) : k + 1;
    // A room of two seats its first two players only.
    if (roomSize == 2 && k >= 2) break;
    seats.push_back({seat, *entry});
    ++k;
  }
  return seats;
}

std::string ShownName(const std::string& nickname) {
  // Without a "_", find gives npos and substr keeps the whole name; "anna_17" becomes "anna".
  return nickname.substr(0, nickname.find('_'));
}

float Distance(BoardPoint a, BoardPoint b) {
  return std::hypot(a.x - b.x, a.y - b.y);
}

std::vector<CaptureHit> FindCaptures(int moverColour, BoardPoint mover,
                                     const std::array<ColourPins, kSeats>& colours) {
  std::vector<CaptureHit> hits;
  if (moverColour < 0 || moverColour >= kSeats) return hits;
  for (int i = 0; i < kPinsPerSeat; ++i) {
    for (int c = 0; c < kSeats; ++c) {
      if (c == moverColour) continue;
      const ColourPins& colour = colours[static_cast<std::size_t>(c)];
      if (!colour.present) continue;
      if (Distance(mover, colour.points[static_cast<std::size_t>(i)]) >= 1.0f) continue;
      const int position = colour.positions[static_cast<std::size_t>(i)];
      // A pin at home, or walking there after a capture, cannot be captured.
      if (position <= 0 || IsSafeSquare(position)) continue;
      hits.push_back({c, i, position});
      // Leaves the colour loop only: the next pin index is still tested, so there are at most four
      // hits.
      break;
    }
  }
  return hits;
}

namespace {

// The common track, clockwise from green's first square (column 1, row 6).
std::array<GridCell, kTrackLength> MakeTrack() {
  std::array<GridCell, kTrackLength> t{};
  std::size_t n = 0;
  // Writes without a bounds check, so the loops below must add exactly 52 cells. Their order is
  // the walking order, and index 13 has to be (8, 1), which is green's start turned once.
  auto add = [&](int col, int row) { t[n++] = {static_cast<float>(col), static_cast<float>(row)}; };
  for (int c = 1; c <= 5; ++c) add(c, 6);
  for (int r = 5; r >= 0; --r) add(6, r);
  add(7, 0);
  for (int r = 0; r <= 5; ++r) add(8, r);
  for (int c = 9; c <= 14; ++c) add(c, 6);
  add(14, 7);
  for (int c = 14; c >= 9; --c) add(c, 8);
  for (int r = 9; r <= 14; ++r) add(8, r);
  add(7, 14);
  for (int r = 14; r >= 9; --r) add(6, r);
  for (int c = 5; c >= 0; --c) add(c, 8);
  add(0, 7);
  add(0, 6);
  return t;
}

const std::array<GridCell, kTrackLength>& Track() {
  static const std::array<GridCell, kTrackLength> track = MakeTrack();
  return track;
}

// Quarter turns about the board's centre: colour c's cells are colour 0's
// turned c times clockwise.
GridCell Rotate(GridCell cell, int quarterTurns) {
  const float last = kGridSize - 1;
  for (int i = 0; i < quarterTurns; ++i) cell = {last - cell.row, cell.col};
  return cell;
}

}  // namespace

GridCell TrackCell(int index) {
  // The % operator keeps the sign of a negative index, so the added length and second % are what
  // turn -1 into 51.
  return Track()[static_cast<std::size_t>(((index % kTrackLength) + kTrackLength) % kTrackLength)];
}

GridCell SquareCell(int colour, int position) {
  colour = std::clamp(colour, 0, kSeats - 1);
  position = std::clamp(position, 1, kPathLength);
  // A colour leaves the track one square before closing its lap: green's 51 is index 50, the cell
  // (0, 7), and its 52 is (1, 7) beside it.
  if (position <= 51) return TrackCell(kTrackOffset * colour + position - 1);
  // Green's home column runs along row 7 from column 1 to 6 (57 touches the centre).
  return Rotate({static_cast<float>(position - 51), 7.0f}, colour);
}

bool SameSquare(int ca, int a, int cb, int b) {
  const auto onPath = [](int c, int p) {
    return c >= 0 && c < kSeats && p >= 1 && p <= kPathLength;
  };
  // The range test comes first because SquareCell clamps: a pin at 0 would otherwise count as
  // standing on square 1. Green's 14 and colour 1's square 1 both give track index 13, so they
  // match.
  return onPath(ca, a) && onPath(cb, b) && SquareCell(ca, a) == SquareCell(cb, b);
}

GridCell HomeSlotCell(int colour, int pin) {
  colour = std::clamp(colour, 0, kSeats - 1);
  pin = std::clamp(pin, 0, kPinsPerSeat - 1);
  const GridCell green{1.5f + 2.0f * static_cast<float>(pin % 2),
                       1.5f + 2.0f * static_cast<float>(pin / 2)};
  return Rotate(green, colour);
}

GridCell YardCorner(int colour) {
  const GridCell c = Rotate({0.0f, 0.0f}, std::clamp(colour, 0, kSeats - 1));
  // Rotating the corner cell gives another corner cell; the yard's top-left is
  // the minimum of the rotated 6 x 6 block.
  return {c.col > 7 ? 9.0f : 0.0f, c.row > 7 ? 9.0f : 0.0f};
}

BoardPoint CellCentre(GridCell cell, float cellSize) {
  return {(cell.col + 0.5f) * cellSize,
          (static_cast<float>(kGridSize) - cell.row - 0.5f) * cellSize};
}

}  // namespace pawnstride
