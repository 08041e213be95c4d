// Whole matches between devices of one room with the real relays, board,
// quiz round (answered by taps) and lobby (registration by taps on its form).

#include <gtest/gtest.h>

#include "match/board/game.h"
#include "match/board/turn_engine.h"
#include "match/board/win.h"
#include "tests/session/session_world.h"

namespace pawnstride::test {
namespace {

// Every pin of every seat in its home slot on every device.
void ExpectAllHome(SessionWorld& w) {
  for (int i = 0; i < w.size(); ++i)
    for (const auto& active : w.at(i).client->activePlayerList) {
      const auto& pp = w.at(i).game().pp(active.activePlID);
      EXPECT_EQ(pp, (std::vector<std::int32_t>{0, 0, 0, 0})) << "device " << i;
      for (const auto& pin : w.at(i).game().pins(active.activePlID)) EXPECT_TRUE(pin);
    }
}

// Puts pin 0 of every seat a few squares before the end on every device,
// the same way, so that a match lasts minutes, not hours; seat 1 (the
// master's) at `masterAt`.
void ShortenMatch(SessionWorld& w, int othersAt = 52, int masterAt = 52) {
  for (int i = 0; i < w.size(); ++i) {
    Game& g = w.at(i).game();
    g.firstTurnTime = false;
    for (const auto& active : w.at(i).client->activePlayerList) {
      const int at = active.activePlID == 1 ? masterAt : othersAt;
      g.pp(active.activePlID)[0] = at;
      g.PlacePin(g.pins(active.activePlID)[0].get(), active.activePlID - 1, at, 0);
    }
  }
}

class RoomMatch : public testing::TestWithParam<int> {};

// Registration, the campaign's room, the lobby countdown and its join sync,
// the master's start, seats, play to the session end with every device
// agreeing, one final record per device at the master and the report once.
void PlayWholeMatch(SessionWorld& w) {
  const int size = w.size();
  ASSERT_TRUE(w.ConnectAll());
  ASSERT_TRUE(w.RegisterAll());
  const std::string roomName = w.at(0).room().CurrentRoom()->name;
  EXPECT_EQ(roomName, "Pawnstride_Wildlife_1");
  for (int i = 0; i < size; ++i) {
    EXPECT_EQ(w.at(i).room().CurrentRoom()->name, roomName);
    EXPECT_EQ(w.at(i).room().NickName().rfind('_') + 1 + w.at(i).room().UserId().size(),
              w.at(i).room().NickName().size());
  }
  // The lobby countdown runs on every device in step with the master's.
  w.RunFor(0.5);
  const float master = Timer::Instance(*w.at(0).device)->remaingTime;
  for (int i = 1; i < size; ++i)
    EXPECT_NEAR(Timer::Instance(*w.at(i).device)->remaingTime, master, 1.5) << "device " << i;

  ASSERT_TRUE(w.StartMatch());
  EXPECT_FALSE(w.at(0).room().CurrentRoom()->isOpen);
  for (int i = 0; i < size; ++i) {
    EXPECT_TRUE(w.at(i).client->m_IsGameStarted);
    EXPECT_FALSE(w.at(i).lobby->startGameBtn[0]->interactable);
    std::vector<int> seats;
    for (const auto& a : w.at(i).client->activePlayerList) seats.push_back(a.activePlID);
    if (size == 2)
      EXPECT_EQ(seats, (std::vector<int>{1, 3}));
    else
      EXPECT_EQ(static_cast<int>(seats.size()), size);
  }
  ExpectAllHome(w);
  for (int i = 0; i < size; ++i) w.at(i).game().ShowHideRules(false);
  ShortenMatch(w);
  // A long match's record: far over 8 KiB indented, still carried whole.
  User& long_record = *w.at(size - 1).quiz->userInGameDetails;
  for (int k = 0; k < 400; ++k)
    long_record.answersResponseStats.push_back(
        StatisticsAnswer(k, 1, k, 1, "Category 1", k % 2 == 0));

  ASSERT_TRUE(w.PlayToSessionEnd()) << "no session end";
  w.RunFor(2.0);

  // Every device holds the same finishing order and the same positions.
  const FinishPlayerData& order = w.at(0).client->winPlayerFinishList;
  ASSERT_EQ(static_cast<int>(order.playerData.size()), size);
  for (int i = 0; i < size; ++i) {
    SessionDevice& d = w.at(i);
    EXPECT_EQ(ps::json::Write(d.client->winPlayerFinishList), ps::json::Write(order));
    EXPECT_EQ(d.disagreements, 0) << "device " << i;
    EXPECT_GT(d.updatesChecked, 0) << "device " << i;
    for (int seat = 1; seat <= 4; ++seat)
      EXPECT_EQ(d.game().pp(seat), w.at(0).game().pp(seat)) << "device " << i << " seat " << seat;
  }
  // One final record per device at the master, the report started once.
  ServerManager& server = *w.at(0).server;
  EXPECT_EQ(static_cast<int>(server.AllUsersDataList.size()), size);
  ASSERT_EQ(w.at(0).report->started.size(), 1u);
  EXPECT_EQ(static_cast<int>(w.at(0).report->started[0].size()), size);
  for (const User& u : server.AllUsersDataList) {
    ASSERT_TRUE(u.username);
    EXPECT_EQ(u.username->find('_'), std::string::npos);
    EXPECT_GE(u.scores, 0);
  }
  for (int i = 1; i < size; ++i) EXPECT_TRUE(w.at(i).report->started.empty());
  EXPECT_GT(ps::json::Write(long_record, ps::json::Indent::Pretty).size(), 32u * 1024u);
  bool longArrived = false;
  for (const User& u : server.AllUsersDataList)
    if (u.answersResponseStats.size() >= 400) longArrived = true;
  EXPECT_TRUE(longArrived);
  EXPECT_GT(w.taps, 0);
  // No e-mail address reached a log: the master's line shows it masked.
  EXPECT_TRUE(w.logOf(0).Contains("Email received form client -------- A***@example.org"));
  for (int i = 0; i < size; ++i)
    for (const char* address : {"Ann@", "Bob@", "Cyd@", "Dee@"})
      EXPECT_FALSE(w.logOf(i).Contains(address)) << "device " << i << ": " << address;
}

// Opens a registered room's match on every device, rules closed.
void Open(SessionWorld& w) {
  ASSERT_TRUE(w.ConnectAll());
  ASSERT_TRUE(w.RegisterAll());
  ASSERT_TRUE(w.StartMatch());
  for (int i = 0; i < w.size(); ++i) w.at(i).game().ShowHideRules(false);
}

// The master finishes first; its finish and the last-player request run on
// itself inside its own sends (calls to all and to the master from the
// master), and the session still ends once on every device.
class MasterFirst : public testing::TestWithParam<int> {};

TEST_P(MasterFirst, TheMastersFinishLeadsTheOrderAndTheSessionEndsOnce) {
  const int size = GetParam();
  SessionWorld w(size, Wire::Loopback, 70 + static_cast<std::uint64_t>(size));
  Open(w);
  ShortenMatch(w, 50, 50);
  // The others answer wrongly (and so never move) until the master is out.
  w.wrongShareOf.assign(static_cast<std::size_t>(size), 1.0);
  w.wrongShareOf[0] = 0.0;
  int frames = 0;
  while (!w.at(0).game().isMyGameOver && frames < 40000) {
    w.Play();
    ++frames;
  }
  w.wrongShareOf.clear();
  ASSERT_TRUE(w.PlayToSessionEnd(0, 40000 - frames));
  w.RunFor(2.0);
  const FinishPlayerData& order = w.at(0).client->winPlayerFinishList;
  ASSERT_EQ(static_cast<int>(order.playerData.size()), size);
  EXPECT_EQ(order.playerData[0].playerID, 1);
  EXPECT_TRUE(order.IsGameSessionEnded);
  for (int i = 0; i < size; ++i)
    EXPECT_EQ(ps::json::Write(w.at(i).client->winPlayerFinishList), ps::json::Write(order));
  EXPECT_EQ(static_cast<int>(w.at(0).server->AllUsersDataList.size()), size);
  EXPECT_EQ(w.at(0).report->started.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Rooms, MasterFirst, testing::Values(2, 3),
                         [](const testing::TestParamInfo<int>& p) {
                           return "OfSize" + std::to_string(p.param);
                         });

// A device whose connection is cut mid-match loses its seat within the
// server's drop detection (its keep-alive timeout and a tick) plus the 2 s check; its marker
// shows, its pins go, the turn passes and the others play to the end.
TEST(Departure, ACutConnectionLosesItsSeatAndTheOthersFinish) {
  SessionWorld w(3, Wire::Loopback, 91);
  Open(w);
  ShortenMatch(w, 50, 50);
  w.RunFor(1.0);
  w.at(2).room().SimulateConnectionLoss();
  const double cutAt = w.world().time().time();
  auto seatGone = [&](int i) {
    for (const auto& a : w.at(i).client->activePlayerList)
      if (a.activePlID == 3) return false;
    return true;
  };
  int frames = 0;
  while (!(seatGone(0) && seatGone(1)) && frames < 30 * 20) {
    w.Play(0.3, 2);
    ++frames;
  }
  ASSERT_TRUE(seatGone(0) && seatGone(1));
  const rt::Settings server;
  EXPECT_LE(w.world().time().time() - cutAt,
            static_cast<double>(server.keepAliveTimeout + rt::SilenceScanInterval(server) +
                                server.tickInterval) /
                    1e6 +
                2.0 + 0.2);
  for (int i = 0; i < 2; ++i) {
    Game& g = w.at(i).game();
    EXPECT_TRUE(g.gameLeftImgList[2]->activeSelf()) << "device " << i;
    for (const auto& pin : g.pins(3)) EXPECT_FALSE(pin);
    EXPECT_TRUE(w.logOf(i).Contains("Couldn't Found Player : Cyd_"));
  }
  ASSERT_TRUE(w.PlayToSessionEnd(2));
  w.RunFor(2.0);
  const FinishPlayerData& order = w.at(0).client->winPlayerFinishList;
  ASSERT_EQ(order.playerData.size(), 2u);
  for (const auto& e : order.playerData) EXPECT_NE(e.playerID, 3);
  EXPECT_EQ(ps::json::Write(w.at(1).client->winPlayerFinishList), ps::json::Write(order));
  // Every current member sent its record: the report starts with the two.
  ASSERT_EQ(w.at(0).report->started.size(), 1u);
  EXPECT_EQ(w.at(0).report->started[0].size(), 2u);
}

TEST_P(RoomMatch, RegistersStartsAndPlaysToTheSessionEndWithEveryDeviceAgreeing) {
  SessionWorld w(GetParam(), Wire::Loopback, 40 + static_cast<std::uint64_t>(GetParam()));
  PlayWholeMatch(w);
}

TEST(WebSocketMatch, TheSameTwoDeviceMatchThroughTheServerOnLoopbackAddress) {
  SessionWorld w(2, Wire::WebSocket, 42);
  PlayWholeMatch(w);
}

INSTANTIATE_TEST_SUITE_P(Rooms, RoomMatch, testing::Values(2, 3, 4),
                         [](const testing::TestParamInfo<int>& p) {
                           return "OfSize" + std::to_string(p.param);
                         });

// "Play again" reloads the scene on both devices: the clients stay
// connected, the new lobby goes on from there, and the new scene's relays
// take the calls of a second match (nothing of the first scene answers).
TEST(PlayAgain, TheReloadedScenesPlayASecondMatch) {
  SessionWorld w(2, Wire::Loopback, 61);
  Open(w);
  ShortenMatch(w, 55, 55);
  ASSERT_TRUE(w.PlayToSessionEnd());
  w.RunFor(1.5);
  for (int i = 0; i < 2; ++i)
    ASSERT_TRUE(w.Tap(i, w.at(i).game().endSessionUIObj->Find("LeaveButton")));
  ASSERT_TRUE(w.RunUntil([&] { return w.at(0).builds == 2 && w.at(1).builds == 2; }, 8.0));
  for (int i = 0; i < 2; ++i) {
    EXPECT_TRUE(w.at(i).room().IsConnected()) << "device " << i;
    EXPECT_FALSE(w.at(i).client->m_IsGameStarted);
  }
  ASSERT_TRUE(w.RunUntil([&] { return w.at(0).lobby->createJoinRoomScreen->activeSelf(); }, 2.0));
  ASSERT_TRUE(w.RegisterAll());
  EXPECT_EQ(w.at(0).room().CurrentRoom()->name, "Pawnstride_Wildlife_1");
  ASSERT_TRUE(w.StartMatch());
  for (int i = 0; i < 2; ++i) {
    EXPECT_TRUE(w.at(i).game().isGamePlayStarted || w.at(i).client->m_IsGameStarted);
    EXPECT_EQ(w.at(i).client->activePlayerList.size(), 2u);
  }
}

}  // namespace
}  // namespace pawnstride::test
