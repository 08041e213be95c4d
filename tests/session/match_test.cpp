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
// the same way, so that a match lasts minutes, not hours.
void ShortenMatch(SessionWorld& w) {
  for (int i = 0; i < w.size(); ++i) {
    Game& g = w.at(i).game();
    g.firstTurnTime = false;
    for (const auto& active : w.at(i).client->activePlayerList) {
      g.pp(active.activePlID)[0] = 52;
      g.PlacePin(g.pins(active.activePlID)[0].get(), active.activePlID - 1, 52, 0);
    }
  }
}

bool AllEnded(SessionWorld& w) {
  for (int i = 0; i < w.size(); ++i) {
    Game& g = w.at(i).game();
    if (!g.endSessionUIObj || !g.endSessionUIObj->activeSelf()) return false;
  }
  return true;
}

class RoomMatch : public testing::TestWithParam<int> {};

TEST_P(RoomMatch, RegistersStartsAndPlaysToTheSessionEndWithEveryDeviceAgreeing) {
  const int size = GetParam();
  SessionWorld w(size, Wire::Loopback, 40 + static_cast<std::uint64_t>(size));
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
  w.world().RunFor(0.5, 1.0 / 30.0);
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

  int frames = 0;
  while (!AllEnded(w) && frames < 40000) {
    w.Play();
    ++frames;
  }
  ASSERT_TRUE(AllEnded(w)) << "no session end after " << frames << " frames";
  w.world().RunFor(2.0, 1.0 / 30.0);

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
  EXPECT_GT(w.taps, 0);
  // No e-mail address reached a log: the master's line shows it masked.
  EXPECT_TRUE(w.logOf(0).Contains("Email received form client -------- A***@example.org"));
  for (int i = 0; i < size; ++i)
    for (const char* address : {"Ann@", "Bob@", "Cyd@", "Dee@"})
      EXPECT_FALSE(w.logOf(i).Contains(address)) << "device " << i << ": " << address;
}

INSTANTIATE_TEST_SUITE_P(Rooms, RoomMatch, testing::Values(2, 3, 4),
                         [](const testing::TestParamInfo<int>& p) {
                           return "OfSize" + std::to_string(p.param);
                         });

}  // namespace
}  // namespace pawnstride::test
