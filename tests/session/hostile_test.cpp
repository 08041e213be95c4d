// A hostile member in the room: raw room clients send each of the sixteen
// calls from the wrong sender, with values out of range and with payloads
// that do not parse. Every such call is dropped with one log line naming the
// method and the sender on each device that got it, and nothing changes.

#include <gtest/gtest.h>

#include "match/board/countdowns.h"
#include "match/board/game.h"
#include "match/board/turn_engine.h"
#include "platform/json/json.h"
#include "tests/session/session_world.h"

namespace pawnstride::test {
namespace {

// What one device holds that a wrong call could alter. Clocks are reduced to yes or no, because
// time runs on between the two snapshots that a test compares.
struct Snapshot {
  std::vector<std::vector<std::int32_t>> positions;
  int turn = 0;
  std::uint64_t serial = 0;
  std::string order, active, seats, channel;
  bool started = false, sessionEnded = false, over = false;
  bool lobbyWaiting = false;
  bool countdown = false;
  std::size_t records = 0;
  bool reportStarted = false;
  // Compares field by field, so a new field takes part by itself, but it shows a change only once
  // Take fills it.
  bool operator==(const Snapshot&) const = default;
};

Snapshot Take(SessionDevice& d) {
  Snapshot s;
  Game& g = d.game();
  // All four seats are read even when fewer players are in, so a call that moved a pin of an empty
  // seat would show too.
  for (int seat = 1; seat <= 4; ++seat) s.positions.push_back(g.pp(seat));
  s.turn = g.manager->playerTurnID;
  s.serial = g.manager->turnSerial();
  s.order = ps::json::Write(d.client->winPlayerFinishList);
  // The comma after each entry keeps a missing name visible: Ann followed by a nameless entry
  // gives "Ann,," and not "Ann,".
  for (const auto& a : d.client->activePlayerList) s.active += a.activePlName.value_or("") + ",";
  for (const auto& n : d.client->InGamePlayersList) s.seats += n.value_or("") + ",";
  s.channel = d.chat->channelName;
  s.started = d.client->m_IsGameStarted;
  s.sessionEnded = g.endGameSession;
  s.over = g.isMyGameOver;
  // Only the side of 30 on which the time lies is kept, not the time itself. The lobby time row
  // below sends 5, which lies under that mark.
  s.lobbyWaiting = Timer::Instance(*d.device)->remaingTime > 30.0f;
  s.countdown = PlayerTurnTimer::Instance(*d.device)->IsSequenceRunning("TurnCountDown");
  s.records = d.server->AllUsersDataList.size();
  s.reportStarted = d.server->reportStarted;
  return s;
}

// Counts drops whatever the method or sender. Next to Drops it shows that a call caused no further
// drop under another name.
int AllDrops(SessionWorld& w, int device) {
  return w.logOf(device).Count("Dropped");
}

int Drops(SessionWorld& w, int device, const std::string& method, int actor) {
  int n = 0;
  // The closing colon is part of the match, so that actor 1 does not also count the lines of actor
  // 12.
  const std::string head =
      "Dropped remote call " + method + " from actor " + std::to_string(actor) + ":";
  for (const auto& line : w.logOf(device).lines())
    if (line.text.starts_with(head)) ++n;
  return n;
}

// A bare room client on the world's hub with no game behind it, so it can send calls that a
// playing device would not. After construction it moves on only while the test serves it through
// extraService.
struct Hostile {
  Hostile(SessionWorld& w, const std::string& name, bool ownNickname)
      : client(w.hub()->RoomTransports(), w.world().clock(), log) {
    client.Connect("pawnstride", "1");
    // The condition serves the client itself, since the tests set extraService only after this
    // constructor has run.
    EXPECT_TRUE(w.RunUntil(
        [&] {
          client.Service();
          return client.IsConnectedAndReady();
        },
        5.0));
    // A seat goes to a member whose nickname is the name, an underscore and its own user id. The
    // test below relies on it: Mallory gets seat 3, while plain "eve" gets 0, meaning no seat.
    client.SetNickName(ownNickname ? name + "_" + client.UserId() : name);
  }
  // Must stay declared before the client: members are built in declaration order, and the client's
  // constructor is given this log.
  ps::Log log;
  ps::net::RoomClient client;
  // Gives 0 while the client has no local player, so it is asked for at each use and not stored.
  int actor() const { return client.LocalPlayer() ? client.LocalPlayer()->actorNumber : 0; }
};

// One call to send. The method name and the target come from the relay's own table through CallOf,
// so a row gives only the sender and the argument.
struct Case {
  const char* why;
  bool seated;  // sent by the seated hostile member, else by the unseated one
  Call call;
  ps::net::RpcArgs args;
};

TEST(HostileMember, EveryWrongCallIsDroppedWithOneLineAndChangesNothing) {
  SessionWorld w(2, Wire::Loopback, 7);
  ASSERT_TRUE(w.ConnectAll());
  ASSERT_TRUE(w.Register(0, "Ann", "ann@example.org"));
  Hostile mallory(w, "Mallory", true), eve(w, "eve", false);
  std::vector<ps::net::RoomClient*> raw = {&mallory.client, &eve.client};
  w.extraService = [&] {
    for (auto* c : raw) c->Service();
  };
  const std::string roomName = w.at(0).room().CurrentRoom()->name;
  // Bob registers once his lobby lists Ann's room, and the raw clients join after him. The order
  // matters, as the seats checked below follow it.
  ASSERT_TRUE(w.RunUntil([&] { return !w.at(1).lobby->currentRoomsList.empty(); }, 5.0));
  ASSERT_TRUE(w.Register(1, "Bob", "bob@example.org"));
  for (auto* c : raw) ASSERT_TRUE(c->JoinRoom(roomName));
  // Four members: Ann, Bob and the two raw clients. The match must not start before all are in, or
  // the seats would differ.
  ASSERT_TRUE(w.RunUntil([&] { return w.at(0).room().PlayerList().size() == 4; }, 5.0));
  ASSERT_TRUE(w.StartMatch());
  // Ann, Bob and Mallory have seats 1 to 3; eve's nickname is not her own.
  EXPECT_EQ(w.at(0).client->activePlayerList.size(), 3u);
  EXPECT_EQ(w.at(0).client->SeatOfUser(mallory.client.UserId()), 3);
  EXPECT_EQ(w.at(0).client->SeatOfUser(eve.client.UserId()), 0);
  for (int i = 0; i < 2; ++i) w.at(i).game().ShowHideRules(false);
  w.RunFor(1.5);  // the first turn's countdown runs

  const std::string ann = w.at(0).room().NickName();
  const std::string bob = w.at(1).room().NickName();
  // Start and end are the same square, so a move is described by its target alone.
  auto move = [](int seat, const char* colour, int pin, int to) {
    PlayerMove m;
    m.playerID = seat;
    m.playerPinColor = colour;
    m.pinID = pin;
    m.startMoveIndex = to;
    m.endMoveIndex = to;
    return ps::json::Write(m);
  };
  // Takes a list of any length, which lets the "three positions" row send one pin too few.
  auto pins = [](int seat, std::vector<std::int32_t> p) {
    PlayerPinsData d;
    d.playerID = seat;
    d.pinsID = std::move(p);
    return ps::json::Write(d);
  };
  auto kill = [](int seat, int position) {
    KillPinData k;
    k.playerIDToKill = seat;
    k.pinKilledIndex = position;
    return ps::json::Write(k);
  };
  auto won = [](int seat, const std::string& name) {
    WinPlayerData d;
    d.winnnerID = seat;
    d.winnerName = name;
    d.scores = 900;
    return ps::json::Write(d);
  };
  // Marks the session as ended, so an accepted list would show in the snapshot's order text.
  auto order = [](int seat, const std::string& name) {
    FinishPlayerData f;
    PlayerPosData e;
    e.playerID = seat;
    e.playerPos = 1;
    e.playerName = name;
    f.playerData.push_back(e);
    f.IsGameSessionEnded = true;
    return ps::json::Write(f);
  };
  auto record = [](const std::string& name) {
    User u;
    u.username = name;
    u.scores = 5000;
    return ps::json::Write(u, ps::json::Indent::Pretty);
  };
  using ps::net::TwoTexts;
  // The first group sends each of the sixteen calls once. In the later groups one detail can be
  // enough: a dice face travels as text, so the integer 3 is wrong although "3" is a legal face.
  // The reason given in the drop line is compared in the TurnAuthority test, not here.
  const std::vector<Case> cases = {
      // From a member without a seat.
      {"restart from no seat", false, Call::RestartTurnTimer, {}},
      {"dice from no seat", false, Call::DiceFace, std::string("3")},
      {"answering from no seat", false, Call::AnsweringStatus, {}},
      {"move from no seat", false, Call::PlayerMoved, move(1, "g", 0, 5)},
      {"capture from no seat", false, Call::KillPlayer, kill(2, 30)},
      {"turn from no seat", false, Call::UpdateTurn, pins(1, {1, 0, 0, 0})},
      {"start from a non-master", false, Call::LoadLudoGame, std::int32_t{2}},
      {"lobby time from a non-master", false, Call::StartTimerAtNewJoinedUser, std::int32_t{5}},
      {"room name from a non-master", false, Call::RoomName, TwoTexts{"elsewhere", ann}},
      {"last player from a non-master", false, Call::LastPlayerFinishRequest, {}},
      {"order from a non-master", false, Call::FinishPlayerPositionList, order(1, ann)},
      {"remaining time with an argument", false, Call::ClientRemainingTime, std::int32_t{1}},
      {"room name for another's nickname", false, Call::ClientRoomName, ann},
      {"finish from no seat", false, Call::PlayerGameFinish, won(1, ann)},
      {"record from no seat", false, Call::FinalScore, record(ann)},
      {"start request from a non-master", false, Call::LudoLoadFromClient, {}},
      // From the seated member, naming seats that are not its own.
      {"move of another seat", true, Call::PlayerMoved, move(1, "g", 0, 5)},
      {"move of a colour not the seat's", true, Call::PlayerMoved, move(3, "g", 0, 5)},
      {"turn of another seat", true, Call::UpdateTurn, pins(2, {0, 0, 0, 0})},
      {"finish of another seat", true, Call::PlayerGameFinish, won(1, ann)},
      {"finish under another name", true, Call::PlayerGameFinish, won(3, bob)},
      {"record of another player", true, Call::FinalScore, record(bob)},
      // Values out of range.
      {"dice face 7", true, Call::DiceFace, std::string("7")},
      {"dice face 0", true, Call::DiceFace, std::string("0")},
      {"pin 4", true, Call::PlayerMoved, move(3, "b", 4, 5)},
      {"position 58", true, Call::PlayerMoved, move(3, "b", 0, 58)},
      {"capture of its own seat", true, Call::KillPlayer, kill(3, 30)},
      {"capture of seat 5", true, Call::KillPlayer, kill(5, 30)},
      {"capture at position 0", true, Call::KillPlayer, kill(1, 0)},
      {"capture at position 58", true, Call::KillPlayer, kill(1, 58)},
      {"three positions", true, Call::UpdateTurn, pins(3, {0, 0, 0})},
      {"position 99", true, Call::UpdateTurn, pins(3, {0, 0, 0, 99})},
      {"wrong argument kind", true, Call::DiceFace, std::int32_t{3}},
      // Payloads that do not parse.
      {"dice not JSON", true, Call::DiceFace, std::string("three")},
      {"move not JSON", true, Call::PlayerMoved, std::string("{\"playerID\":")},
      {"capture not JSON", true, Call::KillPlayer, std::string("[1,2")},
      {"turn of wrong types", true, Call::UpdateTurn, std::string("{\"playerID\":\"x\"}")},
      {"finish not JSON", true, Call::PlayerGameFinish, std::string("{bad")},
      {"record not JSON", true, Call::FinalScore, std::string("{{")},
      {"empty record", true, Call::FinalScore, std::string("")},
  };
  // Taken once, so every row is held against the same state and a late effect of an earlier row
  // shows as well. The 40 rows of 0.2 s take 8 s, which must fit into the running turn, because
  // turn and countdown are part of the snapshot.
  const Snapshot before0 = Take(w.at(0)), before1 = Take(w.at(1));
  for (const auto& c : cases) {
    Hostile& h = c.seated ? mallory : eve;
    const RelayCall& row = CallOf(c.call);
    // A call aimed at the master reaches device 0 alone, so device 1 must then log nothing. Other
    // calls reach both devices, as the sender is neither of them.
    const int expect1 = row.target == ps::net::RpcTarget::MasterClient ? 0 : 1;
    // The logs keep growing and methods repeat, so only the increase counts. Mallory sends four
    // DiceFace rows: at the last one, "three", the count before is 3 and 4 is expected.
    const int had0 = Drops(w, 0, std::string(row.method), h.actor());
    const int had1 = Drops(w, 1, std::string(row.method), h.actor());
    // True here means that the call went out, not that anyone accepted it.
    ASSERT_TRUE(h.client.Rpc(row.method, row.target, c.args)) << c.why;
    w.RunFor(0.2);
    EXPECT_EQ(Drops(w, 0, std::string(row.method), h.actor()), had0 + 1) << c.why;
    EXPECT_EQ(Drops(w, 1, std::string(row.method), h.actor()), had1 + expect1) << c.why;
    EXPECT_EQ(Take(w.at(0)), before0) << c.why;
    EXPECT_EQ(Take(w.at(1)), before1) << c.why;
  }
  // The lambda refers to locals that are destroyed before the world, so it must not stay in it.
  w.extraService = nullptr;
}

// Seated players of the match send calls that are not theirs to send: out of
// turn, or in turn but forged. Each is dropped on every device that gets it
// with one log line naming the method and the sender, and nothing changes;
// then the same players play on to the session end and one report.
TEST(TurnAuthority, OutOfTurnAndForgedCallsAreDroppedOnEveryDeviceAndTheMatchGoesOn) {
  SessionWorld w(3, Wire::Loopback, 23);
  ASSERT_TRUE(w.ConnectAll());
  ASSERT_TRUE(w.RegisterAll());
  ASSERT_TRUE(w.StartMatch());
  for (int i = 0; i < 3; ++i) {
    w.at(i).game().ShowHideRules(false);
    w.at(i).game().firstTurnTime = false;
  }
  // Pin 0 of seats 1, 2 and 3 goes to squares 5, 10 and 15. Bob's 10 is the square that the last
  // row below tries to go behind.
  for (int seat = 1; seat <= 3; ++seat) w.PutPin(seat, 0, 5 * seat);
  // The second pins are the targets of the capture rows: g1 on 30, y1 on 31 and b1 on 22. The
  // expected drop reasons quote some of these squares, so change both together.
  w.PutPin(1, 1, 30);  // Ann's
  w.PutPin(2, 1, 31);  // Bob's
  w.PutPin(3, 1, 22);  // Cyd's, on a safe square
  // Bob's turn (seat 2), before his roll: the answers are wrong, so nobody
  // moves on the way there.
  w.wrongShareOf.assign(3, 1.0);
  int frames = 0;
  // At 30 frames a second this gives up after two minutes.
  while (w.at(1).game().manager->playerTurnID != 2 && frames < 30 * 120) {
    w.Play();
    ++frames;
  }
  // The turn must have arrived and settled on all three devices, since each one is expected to
  // name seat 2 as the current seat in its own drop line.
  ASSERT_TRUE(w.RunUntil(
      [&] {
        for (int i = 0; i < 3; ++i)
          if (w.at(i).game().manager->playerTurnID != 2 || w.at(i).game().manager->turnPassing())
            return false;
        return true;
      },
      3.0));
  w.RunFor(0.5);  // every device's countdown restart has come
  ASSERT_TRUE(w.at(1).game().canBounceDice);
  ASSERT_FALSE(w.at(1).game().verif);

  auto actor = [&](int i) { return w.at(i).room().LocalPlayer()->actorNumber; };
  // Sends the positions as they really stand, so the payload is true and only the sender's turn is
  // wrong.
  auto pinsOf = [&](int seat) {
    PlayerPinsData d;
    d.playerID = seat;
    d.pinsID = w.at(0).game().pp(seat);
    return ps::json::Write(d);
  };
  auto move = [&](int seat, const char* colour, int to) {
    PlayerMove m;
    m.playerID = seat;
    m.playerPinColor = colour;
    m.pinID = 0;
    m.startMoveIndex = to;
    m.endMoveIndex = to;
    return ps::json::Write(m);
  };
  // Unlike the kill helper above, this also names the pin and its home, so that the row fails for
  // the reason it lists and not for a missing field.
  auto capture = [](int seat, const char* name, int position) {
    KillPinData k;
    k.playerIDToKill = seat;
    k.pinKilledIndex = position;
    k.killedPinName = name;
    k.killedPinWayPointIndex = seat - 1;
    k.killedPinInitPosHolderName = "slot1";
    return ps::json::Write(k);
  };
  struct Forged {
    const char* why;
    // Counts from 0, so the seat is one higher: 2 is Cyd in seat 3.
    int from;  // device
    Call call;
    ps::net::RpcArgs args;
    const char* reason;  // in the drop line
  };
  // The reasons also fix the order of the checks. Bob has made no move in any of his three capture
  // rows, yet a wrong square and a safe square are expected to be reported before the missing
  // move.
  const std::vector<Forged> cases = {
      {"answering out of turn", 2, Call::AnsweringStatus, {}, "not the current seat 2"},
      {"turn update out of turn", 2, Call::UpdateTurn, pinsOf(3), "not the current seat 2"},
      {"own pin moved out of turn", 2, Call::PlayerMoved, move(3, "b", 20),
       "not the current seat 2"},
      {"capture out of turn of a pin where it stands", 2, Call::KillPlayer, capture(1, "g1", 30),
       "seat 3 made no move this turn"},
      {"the master's turn update while the current player is here", 0, Call::UpdateTurn, pinsOf(1),
       "not the current seat 2"},
      {"the master's capture out of turn", 0, Call::KillPlayer, capture(2, "y1", 31),
       "seat 1 made no move this turn"},
      {"capture in turn naming a square the pin is not on", 1, Call::KillPlayer,
       capture(1, "g1", 46), "pin g1 stands on 30, not on 46"},
      {"capture in turn without a move landing there", 1, Call::KillPlayer, capture(1, "g1", 30),
       "seat 2 made no move this turn"},
      {"capture in turn of a pin on its own safe square", 1, Call::KillPlayer, capture(3, "b1", 22),
       "stands on the safe square 22"},
      {"move in turn that the board refuses (not ahead)", 1, Call::PlayerMoved, move(2, "y", 3),
       "position 3 is not ahead of 10"},
  };
  const Snapshot before[3] = {Take(w.at(0)), Take(w.at(1)), Take(w.at(2))};
  for (const auto& c : cases) {
    const RelayCall& row = CallOf(c.call);
    int had[3], hadAll[3];
    for (int i = 0; i < 3; ++i) {
      had[i] = Drops(w, i, std::string(row.method), actor(c.from));
      hadAll[i] = AllDrops(w, i);
    }
    ASSERT_TRUE(w.at(c.from).room().Rpc(row.method, row.target, c.args)) << c.why;
    w.RunFor(0.2);
    for (int i = 0; i < 3; ++i) {
      // The condition reads as (All or not the sender) ? 1 : 0. A call to all comes back to its
      // sender, and otherwise the sender's own device logs nothing. A row whose call goes to the
      // master alone would need another count.
      const int got = row.target == ps::net::RpcTarget::All || i != c.from ? 1 : 0;
      EXPECT_EQ(Drops(w, i, std::string(row.method), actor(c.from)), had[i] + got)
          << c.why << ", device " << i;
      // Both counts must rise by the same amount, so this call caused no drop under another method
      // or sender.
      EXPECT_EQ(AllDrops(w, i), hadAll[i] + got) << c.why << ", device " << i;
      if (got) {
        // Each match overwrites the one before. As the count has just risen by one, the line left
        // at the end is this row's.
        std::string last;  // the latest drop line
        for (const auto& line : w.logOf(i).lines())
          if (line.text.starts_with("Dropped")) last = line.text;
        EXPECT_NE(last.find(c.reason), std::string::npos)
            << c.why << ", device " << i << ": " << last;
      }
      EXPECT_EQ(Take(w.at(i)), before[i]) << c.why << ", device " << i;
    }
  }
  // Bob still has his turn, and the match goes on to its end.
  w.wrongShareOf.clear();
  // A few squares before the end, which keeps the rest of the match short.
  for (int seat = 1; seat <= 3; ++seat) w.PutPin(seat, 0, 52);
  ASSERT_TRUE(w.PlayToSessionEnd());
  w.RunFor(2.0);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(w.at(i).disagreements, 0) << "device " << i;
  // Only the master starts a report, once, with one record for each of the three players.
  ASSERT_EQ(w.at(0).report->started.size(), 1u);
  EXPECT_EQ(w.at(0).report->started[0].size(), 3u);
}

// A member whose nickname is not its own gets no seat; the two players play
// to the session end and the master reports their two records once.
TEST(UnseatedMember, HoldsUpNeitherTheSessionEndNorTheReport) {
  SessionWorld w(2, Wire::Loopback, 31);
  ASSERT_TRUE(w.ConnectAll());
  ASSERT_TRUE(w.Register(0, "Ann", "ann@example.org"));
  Hostile eve(w, "eve", false);
  w.extraService = [&] { eve.client.Service(); };
  // Eve joins before Bob on purpose, and the wait below makes sure she is in first. She takes the
  // second place in the room, so Bob comes third.
  ASSERT_TRUE(eve.client.JoinRoom(w.at(0).room().CurrentRoom()->name));
  ASSERT_TRUE(w.RunUntil([&] { return w.at(0).room().PlayerList().size() == 2; }, 5.0));
  ASSERT_TRUE(w.RunUntil([&] { return !w.at(1).lobby->currentRoomsList.empty(); }, 5.0));
  ASSERT_TRUE(w.Register(1, "Bob", "bob@example.org"));
  ASSERT_TRUE(w.RunUntil([&] { return w.at(0).room().PlayerList().size() == 3; }, 5.0));
  ASSERT_TRUE(w.StartMatch());
  for (int i = 0; i < 2; ++i) {
    std::vector<int> seats;
    for (const auto& a : w.at(i).client->activePlayerList) seats.push_back(a.activePlID);
    // The place without a seat leaves a gap: Bob has seat 3 and not 2, on both devices.
    EXPECT_EQ(seats, (std::vector<int>{1, 3})) << "device " << i;
    w.at(i).game().ShowHideRules(false);
    w.at(i).game().firstTurnTime = false;
  }
  // Seat 2 belongs to nobody here, so only the pins of seats 1 and 3 are set.
  for (int seat : {1, 3}) w.PutPin(seat, 0, 52);
  ASSERT_TRUE(w.PlayToSessionEnd());
  w.RunFor(2.0);
  // Eve is still in the room, so the session did not end merely because she had left.
  EXPECT_EQ(w.at(0).room().PlayerList().size(), 3u);
  for (int i = 0; i < 2; ++i) {
    EXPECT_TRUE(w.at(i).client->winPlayerFinishList.IsGameSessionEnded) << "device " << i;
    // Two entries, not three: the finishing order waits for seated players and not for room
    // members.
    EXPECT_EQ(w.at(i).client->winPlayerFinishList.playerData.size(), 2u) << "device " << i;
  }
  ASSERT_EQ(w.at(0).report->started.size(), 1u);
  EXPECT_EQ(w.at(0).report->started[0].size(), 2u);
  EXPECT_TRUE(w.at(1).report->started.empty());
  // Drops the reference to eve, who is destroyed before the world.
  w.extraService = nullptr;
}

}  // namespace
}  // namespace pawnstride::test
