// Whole matches on the boards of a room, turn after turn, through the bus
// and the stand-in relays: every device's board must agree with every other
// and with the records that travelled, throughout.

#include <gtest/gtest.h>

#include <set>

#include "platform/scene/object.h"
#include "platform/ui/rect_transform.h"
#include "tests/match/stand_in.h"

namespace pawnstride::test {
namespace {

bool Settled(const StandInNetwork& net) {
  if (net.inFlight != 0) return false;
  const int turn = net.devices[0].board.manager->playerTurnID;
  for (const auto& m : net.devices) {
    const Game& g = *m.board.game;
    if (m.board.manager->playerTurnID != turn) return false;
    if (g.IsSequenceRunning("delaijump") || g.IsSequenceRunning("MyDelayJumpMove") ||
        m.board.kill->IsSequenceRunning("DelayJumpMove"))
      return false;
  }
  return true;
}

// Every board holds the same positions, and every pin stands where its
// position says.
void ExpectBoardsAgree(StandInNetwork& net, int roomSize) {
  Game& first = *net.devices[0].board.game;
  for (auto& m : net.devices) {
    Game& g = *m.board.game;
    for (int i = 0; i < roomSize; ++i) {
      const int seat = SeatOfDevice(i, roomSize);
      ASSERT_EQ(g.pp(seat), first.pp(seat)) << "seat " << seat << " on " << m.device->name();
      for (int k = 0; k < kPinsPerSeat; ++k) {
        ps::GameObject* pin = g.pins(seat)[static_cast<std::size_t>(k)].get();
        ASSERT_NE(pin, nullptr);
        const int pos = g.pp(seat)[static_cast<std::size_t>(k)];
        const auto at = pin->GetComponent<ps::ui::RectTransform>()->position();
        ps::GameObject* place =
            pos == 0
                ? m.board.kill->playerInitialPosition[static_cast<std::size_t>(seat - 1)]->GetChild(
                      static_cast<std::size_t>(k))
                : g.wayPointList[static_cast<std::size_t>(seat - 1)]->GetChild(
                      static_cast<std::size_t>(pos - 1));
        const auto want = place->GetComponent<ps::ui::RectTransform>()->position();
        ASSERT_NEAR(at.x, want.x, 0.01f) << pin->name() << " at " << pos;
        ASSERT_NEAR(at.y, want.y, 0.01f) << pin->name() << " at " << pos;
      }
    }
  }
}

struct Totals {
  int rolls = 0, asks = 0, right = 0, wrong = 0, moves = 0, sixes = 0, captures = 0,
      countdownPasses = 0, rollPasses = 0;
};

Totals RunMatch(int roomSize, std::uint64_t seed, int turns) {
  SCOPED_TRACE(testing::Message() << "room of " << roomSize << ", seed " << seed);
  ps::test::World world(roomSize, seed);
  auto net = OpenMatch(world, roomSize, 6);
  ps::Random answers(seed * 7 + 1);
  for (auto& m : net->devices) {
    m.quiz->answerDelay = 1.5;
    m.quiz->judge = [&answers] { return answers.Value() < 0.7f; };
  }
  AutoPlayers players(seed, 0.08);
  int checks = 0;
  std::uint64_t lastChecked = ~0ull;
  const Manager& manager0 = *net->devices[0].board.manager;
  for (int frame = 0; frame < 400000 && manager0.turnSerial() < static_cast<std::uint64_t>(turns);
       ++frame) {
    players.Act(*net);
    world.Step(1.0 / 30.0);
    // Checked at every settled turn change and every 20th settled frame.
    const bool turnChanged = manager0.turnSerial() != lastChecked;
    if ((turnChanged || frame % 20 == 0) && Settled(*net)) {
      lastChecked = manager0.turnSerial();
      ExpectBoardsAgree(*net, roomSize);
      if (testing::Test::HasFatalFailure()) return {};
      ++checks;
    }
  }
  EXPECT_GE(manager0.turnSerial(), static_cast<std::uint64_t>(turns));
  EXPECT_GT(checks, turns / 2);
  Totals t;
  for (int i = 0; i < roomSize; ++i) {
    const MatchDevice& m = net->devices[static_cast<std::size_t>(i)];
    EXPECT_EQ(m.relay->disagreements, 0) << "device " << i;
    EXPECT_GT(m.relay->updatesChecked, 0);
    // Every device advanced once per turn change.
    EXPECT_NEAR(static_cast<double>(m.board.manager->turnSerial()),
                static_cast<double>(manager0.turnSerial()), 1.0);
    const auto& s = m.board.game->stats();
    t.rolls += s.rolls;
    t.asks += s.asks;
    t.moves += s.localMoves;
    t.sixes += s.sixesKept;
    t.rollPasses += s.passesWithoutMove;
    t.right += m.quiz->right;
    t.wrong += m.quiz->wrong;
    t.captures += m.board.kill->captures();
    t.countdownPasses +=
        world.logOf(i).Count("Calling TurnOverWait() From Player -> TimesUpNextTurn()");
    // The moves sent carry the mover's positions after the move.
    for (const PlayerMove& move : m.relay->movesSent) {
      EXPECT_EQ(move.playerID, m.board.player->pl_ID);
      EXPECT_TRUE(move.startMoveIndex >= 1 && move.startMoveIndex <= 57);
      EXPECT_EQ(move.endMoveIndex == 1, move.startMoveIndex == 1);
    }
  }
  return t;
}

class WholeMatch : public testing::TestWithParam<int> {};

TEST_P(WholeMatch, BoardsAndRecordsAgreeTurnAfterTurn) {
  const int roomSize = GetParam();
  const Totals t = RunMatch(roomSize, 1000 + static_cast<std::uint64_t>(roomSize), 120);
  EXPECT_GT(t.rolls, 0);
  EXPECT_GT(t.asks, 0);
  EXPECT_GT(t.right, 0);
  EXPECT_GT(t.wrong, 0);
  EXPECT_GT(t.moves, 0);
  EXPECT_GT(t.sixes, 0);
  EXPECT_GT(t.captures, 0);
  EXPECT_GT(t.countdownPasses, 0);
  EXPECT_GT(t.rollPasses, 0);
  std::cout << "room of " << roomSize << ": rolls " << t.rolls << ", questions " << t.asks
            << " (right " << t.right << ", wrong " << t.wrong << "), moves " << t.moves
            << ", sixes kept " << t.sixes << ", captures " << t.captures << ", countdown passes "
            << t.countdownPasses << ", passes without a move " << t.rollPasses << "\n";
}

INSTANTIATE_TEST_SUITE_P(Rooms, WholeMatch, testing::Values(2, 3, 4),
                         [](const testing::TestParamInfo<int>& p) {
                           return "OfSize" + std::to_string(p.param);
                         });

}  // namespace
}  // namespace pawnstride::test

namespace pawnstride::test {
namespace {

// Values from other devices out of range are dropped with a log line, and
// nothing on the board changes.
TEST(OutsideInput, BadValuesFromOtherDevicesAreDropped) {
  ps::test::World world(2, 7);
  auto net = OpenMatch(world, 2);
  MatchDevice& m = net->devices[0];
  Game& g = *m.board.game;
  world.RunFor(1.0);
  const auto before = std::vector{g.pp1, g.pp2, g.pp3, g.pp4};
  auto move = [](int seat, std::optional<std::string> letter, int pin, int to) {
    PlayerMove mv;
    mv.playerID = seat;
    mv.playerPinColor = std::move(letter);
    mv.pinID = pin;
    mv.startMoveIndex = to;
    return mv;
  };
  EXPECT_FALSE(g.ReplayPlayerMove(move(3, "x", 0, 1)));
  EXPECT_FALSE(g.ReplayPlayerMove(move(3, std::nullopt, 0, 1)));
  EXPECT_FALSE(g.ReplayPlayerMove(move(2, "b", 0, 1)));   // seat 2 does not own blue
  EXPECT_FALSE(g.ReplayPlayerMove(move(3, "b", 4, 1)));   // pin 4
  EXPECT_FALSE(g.ReplayPlayerMove(move(3, "b", 0, 58)));  // position 58
  EXPECT_FALSE(g.ReplayPlayerMove(move(2, "y", 0, 1)));   // yellow has no pins in a room of 2
  EXPECT_FALSE(g.ReplayPlayerMove(move(1, "g", 0, 1)));   // this device's own seat
  EXPECT_FALSE(g.VisualizeOpponentDiceFace(0));
  EXPECT_FALSE(g.VisualizeOpponentDiceFace(7));
  auto kill = [&](KillPinData k) {
    RXMsg::Publish(*m.device, RXMsg::Create(MSG_ID::CC_RECEIVE_MESSAGE_TO_GET_KILLED, k));
  };
  kill({3, 20, "q1", 2, "slot1"});
  kill({3, 20, "b9", 2, "slot1"});
  kill({3, 20, "b1", 1, "slot1"});
  kill({3, 99, "b1", 2, "slot1"});
  kill({3, 20, "b1", 2, "slot1"});  // b1 is at home already: skipped
  PlayerPinsData bad;
  bad.playerID = 3;
  bad.pinsID = {1, 2, 3, 99};
  RXMsg::Publish(*m.device, RXMsg::Create(MSG_ID::CC_RECEIVE_UPDATE_TURN_WAIT, bad));
  bad.playerID = 9;
  bad.pinsID = {1};
  RXMsg::Publish(*m.device, RXMsg::Create(MSG_ID::CC_RECEIVE_UPDATE_TURN_WAIT, bad));
  // Well formed, but naming this device's own seat: neither its pins nor its
  // finish may be written from outside.
  PlayerPinsData own;
  own.playerID = 1;
  own.pinsID = {57, 3, 0, 0};
  RXMsg::Publish(*m.device, RXMsg::Create(MSG_ID::CC_RECEIVE_UPDATE_TURN_WAIT, own));
  EXPECT_EQ(m.board.game->win->flag(1), 0);
  EXPECT_EQ((std::vector{g.pp1, g.pp2, g.pp3, g.pp4}), before);
  auto& log = world.logOf(0);
  EXPECT_EQ(log.Count("Dropped pin move from another device"), 7);
  EXPECT_EQ(log.Count("Dropped dice face from another device"), 2);
  EXPECT_EQ(log.Count("Dropped capture from another device"), 4);
  EXPECT_EQ(log.Count("Capture skipped: pin b1 is already gone"), 1);
  EXPECT_EQ(log.Count("Dropped turn update positions of seat 3"), 1);
  EXPECT_EQ(log.Count("Invalid Last Player Pin Index!!!"), 1);
  EXPECT_EQ(log.Count("Dropped turn update naming this device's own seat 1"), 1);
}

// Categories numbered with a gap are asked by their own numbers: every
// category is drawn, and the request's number is the one at its index.
TEST(QuestionRequests, AskEachCategoryByItsNumber) {
  ps::test::World world(2, 11);
  auto net = OpenMatch(world, 2);
  MatchDevice& m = net->devices[0];
  m.quiz->categories = 3;
  m.quiz->order = {0, 1, 2};
  m.quiz->numbers = {1, 2, 4};
  world.RunFor(1.0);
  std::set<int> asked;
  for (int i = 0; i < 60; ++i) {
    ps::Device::CurrentScope scope(*m.device);
    m.board.game->SendMessageToAskQuestion();
  }
  ASSERT_EQ(m.quiz->requests.size(), 60u);
  for (const QuestionRecvFormat& request : m.quiz->requests) {
    ASSERT_TRUE(request.categoryID >= 0 && request.categoryID < 3);
    EXPECT_EQ(request.categoryCode, m.quiz->numbers[static_cast<std::size_t>(request.categoryID)]);
    asked.insert(request.categoryCode);
  }
  EXPECT_EQ(asked, (std::set<int>{1, 2, 4}));
}

// A zero or negative countdown length is refused with an error log.
TEST(Countdowns, NonPositiveLengthsAreRefused) {
  ps::test::World world(2, 3);
  auto net = OpenMatch(world, 2);
  MatchDevice& m = net->devices[0];
  m.turnTimer->_countdownTime = 0;
  m.turnTimer->StartPlayerTurnTimer();
  EXPECT_FALSE(m.turnTimer->IsSequenceRunning("TurnCountDown"));
  m.lobbyTimer->StartTimer(-5);
  EXPECT_FALSE(m.lobbyTimer->IsSequenceRunning("GameCountdown"));
  EXPECT_TRUE(world.logOf(0).Contains(ps::LogLevel::Error, "refused to start a countdown of 0 s"));
  EXPECT_TRUE(world.logOf(0).Contains("refused to start a lobby countdown of -5 s"));
  // The lobby countdown's start stops the one already running.
  int finished = 0;
  Timer::timerFinished(*m.device).AddListener([&] { ++finished; });
  m.lobbyTimer->StartTimer(2);
  world.RunFor(1.5);
  m.lobbyTimer->StartTimer(2);
  world.RunFor(1.0);
  EXPECT_EQ(finished, 0);
  world.RunFor(1.2);
  EXPECT_EQ(finished, 1);
}

// A stop in the turn countdown's last frame leaves the remaining time at or
// below zero; the next start still runs the whole turn.
TEST(Countdowns, ARestartAfterAStopInTheLastFrameRunsTheWholeTurn) {
  ps::test::World world(2, 3);
  auto net = OpenMatch(world, 2, 30);
  world.RunFor(2.0);  // the board has started its countdown
  PlayerTurnTimer& timer = *net->devices[0].turnTimer;
  timer.StartPlayerTurnTimer();
  for (int i = 0; i < 200 && timer.remainingTime > 0.0f; ++i) world.Step(0.25);
  ASSERT_LE(timer.remainingTime, 0.0f);
  ASSERT_EQ(timer.expiries(), 0);
  timer.StopTurnTimer();  // e.g. a question asked in that frame
  timer.StartPlayerTurnTimer();
  world.Step(0.25);
  EXPECT_EQ(timer.expiries(), 0);
  EXPECT_TRUE(timer.IsSequenceRunning("TurnCountDown"));
  EXPECT_GT(timer.remainingTime, 29.0f);
}

}  // namespace
}  // namespace pawnstride::test
