/*
 * Checks the rules of the board as plain functions, with no scene or network: what a roll leads
 * to, what a tap on a pin does, whose turn follows, who sits where, which pins are captured and
 * where squares lie. Tables of cases feed the functions, and each decision is compared together
 * with its branch or row and its log lines. Only the sympathy and ad counters carry state from one
 * call to the next, and there the test hands each result back in. The capture tests build their
 * boards from the same cell functions that the geometry test checks.
 */
#include "match/board/board_rules.h"

#include <gtest/gtest.h>

#include <set>

namespace pawnstride {
namespace {

struct RollCase {
  const char* name;
  RollInput in;
  RollAction action;
  char branch;
  bool clearFirstTurn;
  // Compared whole and in order, so an extra, missing or reworded line fails the case.
  std::vector<std::string> logs;
};

TEST(RollDecision, FollowsTheDecisionSteps) {
  // The cases sit on both sides of the last position, 57. A three from 54 lands on 57 and asks,
  // while from 55 it would need 58 and passes. A six asks from 51 and passes from 52 for the same
  // reason.
  const std::vector<RollCase> cases = {
      {"three with pin 0 at home passes",
       {3, 0, true, false},
       RollAction::Pass,
       'a',
       false,
       {"Roll Dice -> Not the First Turn"}},
      {"pin 0 at 54 with a three asks (A2 holds, A1 does not)",
       {3, 54, true, false},
       RollAction::Ask,
       'b',
       false,
       {"Dice Rolled First time -> So Roll Again"}},
      {"pin 0 at 10 with a two asks",
       {2, 10, true, false},
       RollAction::Ask,
       'b',
       false,
       {"Dice Rolled First time -> So Roll Again"}},
      {"pin 0 at 55 with a three cannot move and passes",
       {3, 55, true, false},
       RollAction::Pass,
       'a',
       false,
       {"Roll Dice -> Not the First Turn"}},
      {"six at 52 without first-turn rules passes",
       {6, 52, true, false},
       RollAction::Pass,
       'c',
       false,
       {"Dice Rolled -> Got 6", "Got 6 -> But Final Position Limit Exceeding So Changing Turn"}},
      {"six at 51 asks",
       {6, 51, true, false},
       RollAction::Ask,
       'c',
       false,
       {"Dice Rolled -> Got 6", "Got 6 -> Can Ask Question"}},
      {"six at home asks",
       {6, 0, true, false},
       RollAction::Ask,
       'c',
       false,
       {"Dice Rolled -> Got 6", "Got 6 -> Can Ask Question"}},
      {"six under first-turn rules clears them and asks",
       {6, 0, true, true},
       RollAction::Ask,
       'c',
       true,
       {"Dice Rolled -> Got 6", "Got 6 on First Turn"}},
      {"first roll of the match with a five passes",
       {5, 0, false, true},
       RollAction::Pass,
       'd',
       false,
       {"Dice Roll -> First Time"}},
      {"first roll of the match with a six asks",
       {6, 0, false, true},
       RollAction::Ask,
       'd',
       true,
       {"Dice Rolled -> Again 6"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const RollDecision d = DecideRoll(c.in);
    EXPECT_EQ(d.action, c.action);
    EXPECT_EQ(d.branch, c.branch);
    EXPECT_EQ(d.clearFirstTurn, c.clearFirstTurn);
    // startMatch has no column in the table: it is expected for branch d and for no other.
    EXPECT_EQ(d.startMatch, c.branch == 'd');
    EXPECT_EQ(d.logs, c.logs);
  }
}

TEST(RollDecision, PinZeroTests) {
  EXPECT_TRUE(InsideHome(0));
  // Despite the name this holds for pins out on the path too. 51 is the last position from which a
  // six still fits, 51 + 6 = 57.
  EXPECT_TRUE(InsideHome(51));
  EXPECT_FALSE(InsideHome(52));
  EXPECT_FALSE(A1(0, 6));
  EXPECT_FALSE(A1(54, 3));
  EXPECT_TRUE(A2(54, 3));
  EXPECT_FALSE(A2(55, 3));
  EXPECT_EQ(LowestFaceIndex(true), 3);
  EXPECT_EQ(LowestFaceIndex(false), 0);
}

TEST(SympathySix, FourthRollAtHomeIsASixAndTheCountResets) {
  struct Step {
    int face;
    int pin0;
    // The face can differ from the one rolled: with the counter at 3 and pin 0 at home, a three is
    // turned into a six.
    int faceAfter;
    int counterAfter;
    std::vector<std::string> logs;
  };
  // One match's rolls in order: the counter lives across them.
  const std::vector<Step> steps = {
      {2, 0, 2, 1, {"Sympathy Increasing : 1"}},
      {5, 0, 5, 2, {"Sympathy Increasing : 2"}},
      {1, 0, 1, 3, {"Sympathy Increasing : 3"}},
      {3, 0, 6, 0, {"Sympathy Reached", "Got Sympathy 6 After 3 turns!!! 6"}},
      {4, 0, 4, 1, {"Sympathy Increasing : 1"}},
      {6, 0, 6, 0, {}},  // a six resets
      {4, 0, 4, 1, {"Sympathy Increasing : 1"}},
      {2, 7, 2, 0, {}},  // pin 0 off home resets
  };
  // Lives outside the loop and takes each result's counter. If every step began at 0, the count
  // would never reach 3 and the fourth roll would stay a three.
  int counter = 0;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE(i);
    const auto r = ApplySympathy(steps[i].face, steps[i].pin0, counter);
    EXPECT_EQ(r.face, steps[i].faceAfter);
    EXPECT_EQ(r.counter, steps[i].counterAfter);
    EXPECT_EQ(r.logs, steps[i].logs);
    counter = r.counter;
  }
}

struct TapCase {
  int f;
  int face;
  // In every case the first number is also one of these four positions, so a new case must keep
  // the two in step.
  SeatPositions seat;
  TapOutcome outcome;
  // Several rows share an outcome (3, 5 and 10 all pass), so the outcome alone would not show
  // which rule decided.
  int row;
};

TEST(TapRules, FirstMatchingRowDecides) {
  // Rows 5 and 6 both tap a pin at 52 with a six, which would need 58. The turn passes when pin 0
  // is itself the pin at 52, even with others at 5, but waits when pin 0 is at 0 or 10. Rows 9 and
  // 10 divide in the same way for 55 + 3 = 58: wait with pin 0 at 40, pass with it at 0.
  const std::vector<TapCase> cases = {
      {0, 6, {0, 0, 0, 0}, TapOutcome::MoveKeepTurn, 1},
      {0, 3, {40, 0, 0, 0}, TapOutcome::Wait, 2},  // A1: pin 0 at 40
      {0, 3, {0, 0, 0, 0}, TapOutcome::Pass, 3},
      {0, 3, {54, 0, 0, 0}, TapOutcome::Pass, 3},  // A1 false at 54 + 3 = 57
      {20, 6, {20, 0, 0, 0}, TapOutcome::MoveKeepTurn, 4},
      {51, 6, {51, 0, 0, 0}, TapOutcome::MoveKeepTurn, 4},  // 57 fits
      {52, 6, {52, 5, 5, 5}, TapOutcome::Pass, 5},
      {52, 6, {0, 52, 5, 5}, TapOutcome::Wait, 6},   // a pin at home may still leave with the six
      {52, 6, {10, 52, 5, 5}, TapOutcome::Wait, 6},  // A1 holds
      {57, 3, {0, 57, 0, 0}, TapOutcome::Wait, 7},
      {55, 2, {0, 55, 0, 0}, TapOutcome::MovePass, 8},
      {10, 5, {10, 0, 0, 0}, TapOutcome::MovePass, 8},
      {55, 3, {40, 55, 0, 0}, TapOutcome::Wait, 9},
      {55, 3, {0, 55, 0, 0}, TapOutcome::Pass, 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "f=" << c.f << " face=" << c.face << " row " << c.row);
    const TapRule r = DecideTap(c.f, c.face, c.seat);
    EXPECT_EQ(r.outcome, c.outcome);
    EXPECT_EQ(r.row, c.row);
  }
  // Leaving home uses up the whole six and puts the pin on square 1, not 6. On the path the face
  // is simply added, 7 + 5 = 12.
  EXPECT_EQ(PositionAfterMove(0, 6), 1);
  EXPECT_EQ(PositionAfterMove(7, 5), 12);
}

TEST(TurnAdvance, RoomsOfTwoThreeAndFour) {
  // Flags are indexed by seat minus one, so {false, false, true, false} marks seat 3. In the room
  // of four a marked seat is passed over and logged: from 2 the turn goes to 4, and with seats 1
  // and 3 marked it goes from 4 to 2.
  const std::array<bool, 4> none{};
  EXPECT_EQ(NextSeat(1, 2, none), 3);
  EXPECT_EQ(NextSeat(3, 2, none), 1);
  EXPECT_EQ(NextSeat(0, 2, none), 3);
  std::vector<std::string> logs;
  EXPECT_EQ(NextSeat(3, 2, {false, false, true, false}, &logs), 3);
  EXPECT_EQ(logs, std::vector<std::string>{"end game -> Turn ID: 3"});
  EXPECT_EQ(NextSeat(3, 3, none), 1);
  EXPECT_EQ(NextSeat(2, 3, none), 3);
  logs.clear();
  EXPECT_EQ(NextSeat(2, 4, {false, false, true, false}, &logs), 4);
  EXPECT_EQ(logs, std::vector<std::string>{"Just Tour -> Turn ID: 3"});
  EXPECT_EQ(NextSeat(4, 4, {false, false, true, false}), 1);
  EXPECT_EQ(NextSeat(4, 4, {true, false, true, false}), 2);
  logs.clear();
  EXPECT_EQ(NextSeat(2, 4, {true, true, true, true}, &logs), 2);  // one round, then stays
  EXPECT_EQ(logs.size(), 4u);
}

TEST(TurnAdvance, AdCounterAsksEverySixthOwnTurnEnd) {
  int counter = 0;
  std::vector<int> seen;
  int ads = 0;
  for (int i = 0; i < 12; ++i) {
    // The counter climbs from 1 to 5 and the sixth step returns it to 0, so twelve steps hold two
    // full rounds and two ads.
    const AdStep s = StepAdCounter(counter, 5);
    counter = s.counter;
    ads += s.showAd ? 1 : 0;
    seen.push_back(counter);
  }
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4, 5, 0, 1, 2, 3, 4, 5, 0}));
  EXPECT_EQ(ads, 2);
}

TEST(Seats, LocalSeatAndSeatsAtStart) {
  // The list is filled from the front whatever the room size, but a room of two uses seats 1 and
  // 3. So the second entry sits at 3 there and at 2 in a room of three, and a name that is not
  // listed gives 0.
  const std::array<std::optional<std::string>, 4> two = {"ana_1", "bo_2", std::nullopt,
                                                         std::nullopt};
  EXPECT_EQ(LocalSeatOf(two, "ana_1", 2), 1);
  EXPECT_EQ(LocalSeatOf(two, "bo_2", 2), 3);
  EXPECT_EQ(LocalSeatOf(two, "bo_2", 3), 2);
  EXPECT_EQ(LocalSeatOf(two, "cy_3", 2), 0);
  const auto seats = SeatsAtStart(two, 2);
  ASSERT_EQ(seats.size(), 2u);
  EXPECT_EQ(seats[0].seat, 1);
  EXPECT_EQ(seats[1].seat, 3);
  EXPECT_EQ(seats[1].name, "bo_2");
  const std::array<std::optional<std::string>, 4> three = {"a_1", "b_2", "c_3", std::string()};
  EXPECT_EQ(SeatsAtStart(three, 3).size(), 3u);
  // The shown name ends at the first underscore, not the last, and a name without one is kept
  // whole.
  EXPECT_EQ(ShownName("ana_x_9"), "ana");
  EXPECT_EQ(ShownName("ana"), "ana");
}

// Colours laid out on the board: each pin at the centre of its square.
std::array<ColourPins, 4> Board(const std::array<SeatPositions, 4>& positions,
                                std::array<bool, 4> present = {true, true, true, true}) {
  std::array<ColourPins, 4> colours{};
  for (int c = 0; c < 4; ++c) {
    auto& col = colours[static_cast<std::size_t>(c)];
    col.present = present[static_cast<std::size_t>(c)];
    col.positions = positions[static_cast<std::size_t>(c)];
    for (int i = 0; i < 4; ++i) {
      // Position 0 is not a square: a pin at home stands on the slot of its own colour and index,
      // so four pins at home have four different points.
      const int p = col.positions[static_cast<std::size_t>(i)];
      col.points[static_cast<std::size_t>(i)] =
          CellCentre(p == 0 ? HomeSlotCell(c, i) : SquareCell(c, p), 1.0f);
    }
  }
  return colours;
}

// Green's square n seen from colour c.
int InColour(int greenSquare, int colour) {
  // The second % is needed because C++ keeps the sign of a negative dividend. With colours 13
  // squares apart, green's 20 for colour 3 gives 20 - 1 - 39 = -20, then 32 after adding 52, so
  // square 33.
  return ((greenSquare - 1 - kTrackOffset * colour) % 52 + 52) % 52 + 1;
}

TEST(Captures, FindCapturesFollowsTheRules) {
  struct Case {
    const char* name;
    int moverColour;
    int moverSquare;  // in the mover's colour
    std::array<SeatPositions, 4> positions;
    std::array<bool, 4> present;
    // Each hit is a colour, a pin index and a square in the captured colour's own numbering, so
    // yellow on green's 20 is expected as 7.
    std::vector<CaptureHit> hits;
  };
  const int red20 = InColour(20, 3);  // red's number of green's square 20
  const int red22 = InColour(22, 3);
  const int y20 = InColour(20, 1);
  const int b20 = InColour(20, 2);
  const std::array<bool, 4> all{true, true, true, true};
  // Within one pin index only the first colour is captured: yellow 1 and blue 1 on the same square
  // give yellow alone, while yellow 0 and blue 2 are both taken. Two pins of one colour have
  // different indexes, so both are captured.
  const std::vector<Case> cases = {
      {"red lands on green's 20",
       3,
       red20,
       {{{20, 0, 0, 0}, {}, {}, {0, 0, 0, 0}}},
       all,
       {{0, 0, 20}}},
      {"green on its safe 22 stays", 3, red22, {{{22, 0, 0, 0}, {}, {}, {}}}, all, {}},
      {"two green pins on the square",
       3,
       red20,
       {{{0, 20, 0, 20}, {}, {}, {}}},
       all,
       {{0, 1, 20}, {0, 3, 20}}},
      {"yellow before blue at one index",
       0,
       20,
       {{{20, 0, 0, 0}, {0, y20, 0, 0}, {0, b20, 0, 0}, {}}},
       all,
       {{1, 1, y20}}},
      {"yellow 0 and blue 2 both",
       0,
       20,
       {{{20, 0, 0, 0}, {y20, 0, 0, 0}, {0, 0, b20, 0}, {}}},
       all,
       {{1, 0, y20}, {2, 2, b20}}},
      {"own pins are never captured", 0, 20, {{{20, 20, 0, 0}, {}, {}, {}}}, all, {}},
      {"absent colours are skipped",
       0,
       20,
       {{{20, 0, 0, 0}, {y20, 0, 0, 0}, {}, {}}},
       {true, false, true, false},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto colours = Board(c.positions, c.present);
    // The cell size must match the 1.0f used in Board, since the mover is given as a point and not
    // as a square.
    const BoardPoint mover = CellCentre(SquareCell(c.moverColour, c.moverSquare), 1.0f);
    EXPECT_EQ(FindCaptures(c.moverColour, mover, colours), c.hits);
  }
  // Colour 7 is outside the four colours and must give no hits.
  EXPECT_TRUE(FindCaptures(7, {}, Board({})).empty());
  // A pin walking home reads position 0 while it still passes over squares:
  // a pin landing where it passes does not capture it again.
  auto walking = Board({{{20, 0, 0, 0}, {}, {}, {}}}, all);
  // Only the number changes. The point stays on green's 20, so comparing points alone would still
  // find a capture.
  walking[0].positions[0] = 0;
  EXPECT_TRUE(FindCaptures(3, CellCentre(SquareCell(3, red20), 1.0f), walking).empty());
}

TEST(Geometry, PathsShareTheTrackAndSquaresStandApart) {
  // Colour c's square k is green's square k + 13c on the common track.
  for (int c = 0; c < 4; ++c)
    for (int k = 1; k <= 51; ++k)
      EXPECT_EQ(SquareCell(c, k), TrackCell(13 * c + k - 1)) << c << " " << k;
  // A set drops duplicates, so the final size of 52 + 24 + 16 = 92 proves that no two places
  // coincide.
  std::set<std::pair<float, float>> cells;
  for (int i = 0; i < 52; ++i) {
    const GridCell t = TrackCell(i);
    cells.insert({t.col, t.row});
    // Neighbours on the track touch on the grid (diagonally at the inner corners).
    const GridCell n = TrackCell(i + 1);
    EXPECT_EQ(std::max(std::abs(t.col - n.col), std::abs(t.row - n.row)), 1.0f) << i;
  }
  for (int c = 0; c < 4; ++c) {
    for (int k = 52; k <= 57; ++k) cells.insert({SquareCell(c, k).col, SquareCell(c, k).row});
    for (int p = 0; p < 4; ++p) cells.insert({HomeSlotCell(c, p).col, HomeSlotCell(c, p).row});
  }
  EXPECT_EQ(cells.size(), 52u + 4u * 6u + 16u);  // no two places share a cell
  // The same board square is the same point for every colour.
  EXPECT_EQ(CellCentre(SquareCell(1, 1), 40.0f), CellCentre(SquareCell(0, 14), 40.0f));
  // Column 0 gives (0 + 0.5) * 40 = 20. Row 14 gives 20 as well, so it lies at the low end of y.
  EXPECT_EQ(CellCentre({0, 14}, 40.0f), (BoardPoint{20.0f, 20.0f}));
  EXPECT_EQ(YardCorner(2), (GridCell{9, 9}));
}

}  // namespace
}  // namespace pawnstride
