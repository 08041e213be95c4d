// Captures in a whole match of four devices through the real relays, over
// the loopback and over WebSocket to the server: the dice come from the
// seeded random sources, the test only sets up where the pins stand while
// the mover's question is open (the same way on every device), so that the
// move the mover's answer allows lands on a victim. Every device sends the
// victim home, a pin on a safe square of its own colour stays, the boards
// agree after every turn, and the match ends with one report.

#include <gtest/gtest.h>

#include "match/board/board_rules.h"
#include "match/board/game.h"
#include "match/board/kill.h"
#include "match/board/turn_engine.h"
#include "tests/session/session_world.h"

namespace pawnstride::test {
namespace {

// The square of colour `to` that is square `position` of colour `from`.
int SameSquareOf(int from, int position, int to) {
  const int track = kTrackOffset * from + position - 1;
  return ((track - kTrackOffset * to) % kTrackLength + kTrackLength) % kTrackLength + 1;
}

struct Landing {
  int mover;   // seat
  int victim;  // seat; its pin 1 stands on `square` of its own colour
  int square;
  bool captured;
};

void ExpectBoardsAgree(SessionWorld& w, const std::string& when) {
  for (int i = 1; i < w.size(); ++i)
    for (int seat = 1; seat <= 4; ++seat)
      EXPECT_EQ(w.at(i).game().pp(seat), w.at(0).game().pp(seat))
          << when << ": device " << i << ", seat " << seat;
}

class CaptureMatch : public testing::TestWithParam<Wire> {};

TEST_P(CaptureMatch, EveryDeviceSendsTheVictimHomeAndTheMatchEndsWithOneReport) {
  constexpr int kDevices = 4;
  SessionWorld w(kDevices, GetParam(), 2027);
  ASSERT_TRUE(w.ConnectAll());
  ASSERT_TRUE(w.RegisterAll());
  ASSERT_TRUE(w.StartMatch());
  for (int i = 0; i < kDevices; ++i) {
    ASSERT_EQ(w.at(i).board.player->pl_ID, i + 1);
    w.at(i).game().ShowHideRules(false);
    w.at(i).game().firstTurnTime = false;
  }
  // Every seat's pin 0 on the path, so that every roll asks a question; all
  // answers are wrong (no move) but the landing's.
  for (int seat = 1; seat <= kDevices; ++seat) w.PutPin(seat, 0, 2);
  w.wrongShareOf.assign(kDevices, 1.0);

  const std::vector<Landing> landings = {
      {1, 2, 30, true},   // green lands on yellow's 30
      {2, 4, 46, true},   // yellow on red's 46
      {3, 1, 35, false},  // blue on green's 35: safe for green (and blue's 9)
      {4, 3, 30, true},   // red on blue's 30
      {1, 4, 30, true},   // green on red's 30
  };
  for (const Landing& l : landings) {
    const std::string what = "seat " + std::to_string(l.mover) + " landing on seat " +
                             std::to_string(l.victim) + "'s " + std::to_string(l.square);
    SessionDevice& mover = w.at(l.mover - 1);
    Game& g = mover.game();
    int frames = 0;
    while (!(g.manager->playerTurnID == l.mover && g.questionOpen) && frames < 30 * 120) {
      w.Play();
      ++frames;
    }
    ASSERT_TRUE(g.questionOpen) << what << ": no question in two minutes";
    const int land = SameSquareOf(l.victim - 1, l.square, l.mover - 1);
    const int from = land - g.facedice;
    ASSERT_GE(from, 1) << what;
    w.PutPin(l.mover, 0, from);
    w.PutPin(l.victim, 1, l.square);
    std::vector<int> capturesBefore;
    for (int i = 0; i < kDevices; ++i) capturesBefore.push_back(w.at(i).game().kill->captures());

    w.wrongShareOf[static_cast<std::size_t>(l.mover - 1)] = 0.0;
    frames = 0;
    while (g.pp(l.mover)[0] != land && frames < 30 * 20) {
      w.Play();
      ++frames;
    }
    ASSERT_EQ(g.pp(l.mover)[0], land) << what << ": the mover did not move";
    w.wrongShareOf[static_cast<std::size_t>(l.mover - 1)] = 1.0;
    // The hops, the capture's round trip and the walk home.
    for (int f = 0; f < 30 * 4; ++f) w.Play();

    for (int i = 0; i < kDevices; ++i) {
      Game& d = w.at(i).game();
      EXPECT_EQ(d.pp(l.mover)[0], land) << what << ", device " << i;
      EXPECT_EQ(d.pp(l.victim)[1], l.captured ? 0 : l.square) << what << ", device " << i;
      EXPECT_EQ(d.kill->captures(),
                capturesBefore[static_cast<std::size_t>(i)] + (l.captured ? 1 : 0))
          << what << ", device " << i;
      if (l.captured) {
        EXPECT_TRUE(w.logOf(i).Contains("\"pinKilledIndex\":" + std::to_string(l.square)))
            << what << ", device " << i;
      }
    }
    ExpectBoardsAgree(w, what);
  }
  for (int i = 0; i < kDevices; ++i)
    EXPECT_EQ(w.logOf(i).Count("Dropped remote call"), 0) << "device " << i;

  // The rest of the match, from a few squares before the end.
  w.wrongShareOf.clear();
  for (int seat = 1; seat <= kDevices; ++seat) w.PutPin(seat, 0, 52);
  ASSERT_TRUE(w.PlayToSessionEnd()) << "no session end";
  w.RunFor(2.0);
  ExpectBoardsAgree(w, "at the end");
  for (int i = 0; i < kDevices; ++i) {
    EXPECT_EQ(w.at(i).disagreements, 0) << "device " << i;
    EXPECT_GT(w.at(i).updatesChecked, 0) << "device " << i;
  }
  ASSERT_EQ(w.at(0).report->started.size(), 1u);
  EXPECT_EQ(w.at(0).report->started[0].size(), static_cast<std::size_t>(kDevices));
  for (int i = 1; i < kDevices; ++i) EXPECT_TRUE(w.at(i).report->started.empty());
}

INSTANTIATE_TEST_SUITE_P(Wires, CaptureMatch, testing::Values(Wire::Loopback, Wire::WebSocket),
                         [](const testing::TestParamInfo<Wire>& p) {
                           return p.param == Wire::Loopback ? "OnTheLoopback" : "OverWebSocket";
                         });

}  // namespace
}  // namespace pawnstride::test
