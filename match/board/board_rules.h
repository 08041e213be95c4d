#pragma once
// The board's rules as plain values: the pin-0 tests, the sympathy six, the
// roll decision, the tap table, the turn advance, the capture test and the
// board geometry. Nothing here needs a window, a scene or a clock; the
// components in this folder call these functions and carry out what they
// return (log lines included, in order).
//
// Conventions: seats 1 to 4, colour index = seat - 1, positions 0 (home
// slot) to 57 (end of the path) in the pin's own colour.

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace pawnstride {

inline constexpr int kSeats = 4;
inline constexpr int kPinsPerSeat = 4;
inline constexpr int kPathLength = 57;
inline constexpr int kTrackLength = 52;  // squares of the common track
inline constexpr int kTrackOffset = 13;  // colour c starts 13 * c squares on
inline constexpr int kGridSize = 15;     // the board is a 15 x 15 grid
inline constexpr std::array<int, 8> kSafeSquares = {1, 9, 14, 22, 27, 35, 40, 48};

using SeatPositions = std::array<int, kPinsPerSeat>;

bool IsValidSeat(int seat);
bool IsValidPin(int pin);
bool IsValidPosition(int position);
bool IsValidFace(int face);
bool IsSafeSquare(int position);

// ---- pin-0 tests of the turn engine (pos = position of pin 0) ---------------
// pos < 52: still off the home column (true at home too).
bool InsideHome(int pos0);
// A1: pin 0 on the path and pos + face < 57.
bool A1(int pos0, int face);
// A2: pin 0 on the path and its move fits the path (pos + face <= 57).
bool A2(int pos0, int face);

// ---- the roll ---------------------------------------------------------------
// The lowest face index a flicker may draw (faces are index + 1): 3 under the
// first-turn rules (faces 4 to 6), else 0 (faces 1 to 6).
int LowestFaceIndex(bool firstTurnTime);

// The sympathy six on the local seat: after three rolls without a six while
// pin 0 stays at home, the fourth roll is a six.
struct SympathyResult {
  int face = 1;
  int counter = 0;
  std::vector<std::string> logs;
};
SympathyResult ApplySympathy(int face, int localPin0, int counter);

enum class RollAction { Pass, Ask };
struct RollInput {
  int face = 1;
  int currentPin0 = 0;  // pin 0 of the current seat
  bool initial = false;
  bool firstTurnTime = false;
  bool localAllHome = true;  // every pin of the local seat at home
};
struct RollDecision {
  RollAction action = RollAction::Pass;
  char branch = 'a';  // 'a' to 'd', the decision step that decided
  bool clearFirstTurn = false;
  bool startMatch = false;  // 'd': current seat = 1 and initial = true
  std::vector<std::string> logs;
};
RollDecision DecideRoll(const RollInput& in);

// ---- the tap table ----------------------------------------------------------
// The first matching row decides; `row` is its number below (1 to 10), which
// is also the branch number of the pass log line.
//
//   row  tapped pin    face  condition                                   outcome
//    1   at home       6     -                                           move to 1, turn kept
//    2   at home       1-5   A1                                          wait for another pin
//    3   at home       1-5   not A1                                      pass
//    4   on the path   6     f + 6 <= 57                                 move 6, turn kept
//    5   on the path   6     f + 6 > 57, all pins off home, not A1       pass
//    6   on the path   6     f + 6 > 57, otherwise                       wait for another pin
//    7   on the path   1-5   f = 57                                      wait for another pin
//    8   on the path   1-5   f + face <= 57                              move, pass
//    9   on the path   1-5   f + face > 57 and A1                        wait for another pin
//   10   on the path   1-5   f + face > 57 and not A1                    pass
enum class TapOutcome { MoveKeepTurn, Wait, Pass, MovePass };
struct TapRule {
  TapOutcome outcome = TapOutcome::Wait;
  int row = 0;
};
TapRule DecideTap(int tappedPosition, int face, const SeatPositions& seat);
bool Moves(TapOutcome outcome);
// The position after a move of `face` from `position` (1 when leaving home).
int PositionAfterMove(int position, int face);

// ---- the turn advance -------------------------------------------------------
// finished[s - 1]: seat s has finished. Room of 2 (seats 1 and 3): 1 <-> 3,
// frozen once either has finished. Other rooms: the next unfinished seat after
// `current`, wrapping after roomSize, at most one round (when every seat has
// finished the current seat stays). `logs` gets the lines of the advance.
int NextSeat(int current, int roomSize, const std::array<bool, kSeats>& finished,
             std::vector<std::string>* logs = nullptr);

// Own-turn ad counter: returns the new counter and whether an ad is due.
struct AdStep {
  int counter = 0;
  bool showAd = false;
};
AdStep StepAdCounter(int counter, int showAdAtTurn);

// ---- seats and names --------------------------------------------------------
// The local seat from the seat list (first entry equal to the nickname):
// index 1 of a 2-player room is seat 3, else index + 1; 0 when absent.
int LocalSeatOf(const std::array<std::optional<std::string>, kSeats>& seatList,
                const std::string& nickname, int roomSize);
// The seats of a room at the board's start: the k-th non-empty entry gets
// seat k + 1, except in a room of 2 where the first gets 1 and the second 3.
struct SeatName {
  int seat = 0;
  std::string name;
};
std::vector<SeatName> SeatsAtStart(const std::array<std::optional<std::string>, kSeats>& seatList,
                                   int roomSize);
// A nickname cut before its first "_".
std::string ShownName(const std::string& nickname);

// ---- captures ---------------------------------------------------------------
// What the capture test sees of one colour: whether all four pin objects
// exist, their world points and their positions.
struct BoardPoint {
  float x = 0.0f;
  float y = 0.0f;
  friend bool operator==(const BoardPoint&, const BoardPoint&) = default;
};
float Distance(BoardPoint a, BoardPoint b);
struct ColourPins {
  bool present = false;
  std::array<BoardPoint, kPinsPerSeat> points{};
  SeatPositions positions{};
};
struct CaptureHit {
  int colour = 0;
  int pin = 0;
  int position = 0;
  friend bool operator==(const CaptureHit&, const CaptureHit&) = default;
};
// For each pin index 0 to 3, the first other colour (0 to 3) whose pin of that
// index stands within 1.0 of the mover and not on a safe square.
std::vector<CaptureHit> FindCaptures(int moverColour, BoardPoint mover,
                                     const std::array<ColourPins, kSeats>& colours);

// ---- geometry ---------------------------------------------------------------
// Grid cells are (column, row) from the top-left corner, row down, in cell
// units; a cell's centre is at (column + 0.5, row + 0.5).
struct GridCell {
  float col = 0.0f;
  float row = 0.0f;
  friend bool operator==(const GridCell&, const GridCell&) = default;
};
// Square k of the common track, 0 to 51 (clockwise from green's start).
GridCell TrackCell(int index);
// The cell of square `position` (1 to 57) of colour c.
GridCell SquareCell(int colour, int position);
// Square `a` of colour `ca` and square `b` of colour `cb` (each 1 to 57) are
// the same square of the board; false for a position off the path.
bool SameSquare(int ca, int a, int cb, int b);
// The home slot of pin k of colour c (inside the colour's yard).
GridCell HomeSlotCell(int colour, int pin);
// The yard (6 x 6 corner) of colour c: its top-left cell.
GridCell YardCorner(int colour);
// A cell centre in board units: origin at the board's bottom-left corner,
// y up (interface space), `cellSize` units per cell.
BoardPoint CellCentre(GridCell cell, float cellSize);

}  // namespace pawnstride
