// Room service behaviour, written once and run over both transports.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "platform/net/codec.h"
#include "tests/net/net_harness.h"

namespace nettest {
namespace {

using ps::net::RpcTarget;

class RoomTest : public ::testing::TestWithParam<Kind> {
 protected:
  RoomTest() : h(GetParam()) {}

  // Four devices in room "quiz_campaign_1", a0 the creator and master.
  void FourInRoom() {
    for (int i = 0; i < 4; ++i) h.AddDevice("p" + std::to_string(i) + "_x");
    ASSERT_TRUE(h.ConnectAll());
    ps::net::RoomOptions options;
    options.maxPlayers = 4;
    ASSERT_TRUE(h.devices[0]->client.CreateRoom("quiz_campaign_1", options));
    ASSERT_TRUE(h.Pump([&] { return h.devices[0]->client.InRoom(); }));
    // One at a time, so that join order (and so actor numbers) is known.
    for (int i = 1; i < 4; ++i) {
      ASSERT_TRUE(h.devices[i]->client.JoinRoom("quiz_campaign_1"));
      ASSERT_TRUE(h.Pump([&] {
        for (int k = 0; k <= i; ++k) {
          if (h.devices[k]->client.PlayerList().size() != static_cast<std::size_t>(i + 1)) {
            return false;
          }
        }
        return true;
      }));
    }
    for (auto& d : h.devices) d->events.clear();
  }

  Device& dev(int i) { return *h.devices[i]; }

  Harness h;
};

TEST_P(RoomTest, JoinOrCreateRaceEndsInOneRoomWithOneOrderEverywhere) {
  for (int i = 0; i < 4; ++i) h.AddDevice("name" + std::to_string(i));
  ASSERT_TRUE(h.ConnectAll());
  for (auto& d : h.devices) {
    EXPECT_EQ(d->events, std::vector<std::string>{"connected"});
    EXPECT_FALSE(d->client.UserId().empty());
  }
  ASSERT_TRUE(h.AllJoin("race_room"));

  int creators = 0;
  const auto& reference = dev(0).client.PlayerList();
  for (auto& d : h.devices) {
    const auto* room = d->client.CurrentRoom();
    ASSERT_NE(room, nullptr);
    EXPECT_EQ(room->name, "race_room");
    if (d->Saw("created")) {
      ++creators;
      // Created before joined, and the creator is the first joiner and master.
      auto created = std::find(d->events.begin(), d->events.end(), "created");
      auto joined = std::find(d->events.begin(), d->events.end(), "joined");
      EXPECT_LT(created, joined);
      EXPECT_EQ(d->ActorNumber(), 1);
      EXPECT_TRUE(d->client.IsMasterClient());
    }
    ASSERT_EQ(d->client.PlayerList().size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
      EXPECT_EQ(d->client.PlayerList()[i].actorNumber, reference[i].actorNumber);
      EXPECT_EQ(d->client.PlayerList()[i].nickName, reference[i].nickName);
      EXPECT_EQ(d->client.PlayerList()[i].userId, reference[i].userId);
    }
    EXPECT_EQ(d->client.MasterClient()->actorNumber, reference.front().actorNumber);
  }
  EXPECT_EQ(creators, 1);
  // Nicknames are visible to every member.
  std::vector<std::string> nicks;
  for (const auto& p : reference) nicks.push_back(p.nickName);
  std::sort(nicks.begin(), nicks.end());
  EXPECT_EQ(nicks, (std::vector<std::string>{"name0", "name1", "name2", "name3"}));
}

TEST_P(RoomTest, PlayerListIsUpdatedBeforeTheEnteredCallback) {
  FourInRoom();
  // FourInRoom cleared the events; replay the last entry on a fresh member.
  ASSERT_TRUE(dev(3).client.LeaveRoom());
  ASSERT_TRUE(h.Pump([&] { return dev(3).Saw("connected"); }));
  ASSERT_TRUE(dev(3).client.JoinRoom("quiz_campaign_1"));
  // Over sockets the members hear it at slightly different times.
  EXPECT_TRUE(h.Pump([&] {
    return dev(0).Saw("entered:5:4") && dev(1).Saw("entered:5:4") && dev(2).Saw("entered:5:4");
  }));
}

TEST_P(RoomTest, FullOrClosedRoomRefusesAJoin) {
  FourInRoom();
  Device& fifth = h.AddDevice("fifth");
  fifth.client.SetNickName("fifth");
  ASSERT_TRUE(fifth.client.Connect("quiz", "1"));
  ASSERT_TRUE(h.Pump([&] { return fifth.client.IsConnectedAndReady(); }));

  ASSERT_TRUE(fifth.client.JoinRoom("quiz_campaign_1"));
  ASSERT_TRUE(h.Pump([&] { return fifth.Saw("joinFailed:GameFull"); }));
  EXPECT_FALSE(fifth.client.InRoom());
  ASSERT_TRUE(fifth.client.JoinOrCreateRoom("quiz_campaign_1"));
  ASSERT_TRUE(h.Pump([&] { return fifth.events.size() == 3; }));
  EXPECT_EQ(fifth.events.back(), "joinFailed:GameFull");
  for (int i = 0; i < 4; ++i) EXPECT_EQ(dev(i).client.PlayerList().size(), 4u);

  // Only the master may close; a closed room refuses even with a free seat.
  EXPECT_FALSE(dev(1).client.SetRoomOpen(false));
  ASSERT_TRUE(dev(0).client.SetRoomOpen(false));
  ASSERT_TRUE(dev(3).client.LeaveRoom());
  ASSERT_TRUE(h.Pump([&] {
    return dev(0).client.PlayerList().size() == 3 && !dev(1).client.CurrentRoom()->isOpen;
  }));
  ASSERT_TRUE(fifth.client.JoinRoom("quiz_campaign_1"));
  ASSERT_TRUE(h.Pump([&] { return fifth.Saw("joinFailed:GameClosed"); }));

  // The closed room stays listed.
  ASSERT_TRUE(fifth.client.JoinLobby());
  ASSERT_TRUE(h.Pump([&] { return fifth.roomLists > 0; }));
  ASSERT_EQ(fifth.lastRoomList.size(), 1u);
  EXPECT_EQ(fifth.lastRoomList[0].name, "quiz_campaign_1");
  EXPECT_FALSE(fifth.lastRoomList[0].isOpen);
  EXPECT_EQ(fifth.lastRoomList[0].playerCount, 3);
  EXPECT_EQ(fifth.lastRoomList[0].maxPlayers, 4);
}

TEST_P(RoomTest, MasterLeavesAndTheNextJoinerTakesOver) {
  FourInRoom();
  ASSERT_TRUE(dev(0).client.IsMasterClient());
  ASSERT_TRUE(dev(0).client.LeaveRoom());
  // In-room turns false as soon as the leave is asked.
  EXPECT_FALSE(dev(0).client.InRoom());
  EXPECT_FALSE(dev(0).client.InLobby());
  ASSERT_TRUE(h.Pump([&] {
    return dev(0).Saw("connected") && dev(1).Saw("master:2") && dev(2).Saw("master:2") &&
           dev(3).Saw("master:2");
  }));
  EXPECT_EQ(dev(0).events, (std::vector<std::string>{"leftRoom", "connected"}));
  for (int i = 1; i < 4; ++i) {
    EXPECT_EQ(dev(i).events, (std::vector<std::string>{"playerLeft:1", "master:2"}));
    EXPECT_EQ(dev(i).client.PlayerList().size(), 3u);
  }
  EXPECT_TRUE(dev(1).client.IsMasterClient());
  EXPECT_FALSE(dev(2).client.IsMasterClient());

  // A non-master leaving changes no master.
  ASSERT_TRUE(dev(2).client.LeaveRoom());
  ASSERT_TRUE(h.Pump([&] { return dev(3).Saw("playerLeft:3"); }));
  EXPECT_FALSE(dev(3).Saw("master:3"));
  EXPECT_TRUE(dev(1).client.IsMasterClient());
}

TEST_P(RoomTest, MasterConnectionCutAndTheNextJoinerTakesOver) {
  FourInRoom();
  ps::Micros cutAt = h.world().clock.Now();
  dev(0).client.SimulateConnectionLoss();
  ASSERT_TRUE(h.Pump(
      [&] { return dev(1).Saw("master:2") && dev(2).Saw("master:2") && dev(3).Saw("master:2"); }));
  // Keep-alive on logical time for the loopback: within the server's
  // timeout, its scan's interval and a tick of the cut.
  if (GetParam() == Kind::Loopback) {
    const rt::Settings settings = TestSettings(Kind::Loopback);
    EXPECT_LE(
        h.world().clock.Now() - cutAt,
        settings.keepAliveTimeout + rt::SilenceScanInterval(settings) + settings.tickInterval);
  }
  EXPECT_TRUE(dev(0).Saw("disconnected:ConnectionLost"));
  EXPECT_FALSE(dev(0).client.IsConnected());
  for (int i = 1; i < 4; ++i) {
    EXPECT_EQ(dev(i).client.PlayerList().size(), 3u);
    EXPECT_EQ(dev(i).client.MasterClient()->actorNumber, 2);
    EXPECT_TRUE(dev(i).client.IsConnected());
  }
}

TEST_P(RoomTest, RemoteCallsReachExactlyTheirTargetsInOrderWithTheirSender) {
  FourInRoom();
  for (auto& d : h.devices) d->Handle("Call");
  // From actor 2 (not master): all, others, master, with every payload kind.
  Device& sender = dev(1);
  ASSERT_TRUE(sender.client.Rpc("Call", RpcTarget::All, std::int32_t{-7}));
  // A call to all runs on the sender at once, inside the send.
  EXPECT_EQ(sender.calls, std::vector<std::string>{"Call<-2:-7"});
  ASSERT_TRUE(sender.client.Rpc("Call", RpcTarget::Others, std::string("ab c")));
  ASSERT_TRUE(sender.client.Rpc("Call", RpcTarget::MasterClient, ps::net::TwoTexts{"x", "y"}));
  ASSERT_TRUE(sender.client.Rpc("Call", RpcTarget::Others));
  // The master calling the master runs at once and sends nothing.
  ASSERT_TRUE(dev(0).client.Rpc("Call", RpcTarget::MasterClient, std::int32_t{1}));
  EXPECT_EQ(dev(0).calls, std::vector<std::string>{"Call<-1:1"});

  ASSERT_TRUE(h.Pump([&] { return dev(0).calls.size() == 5 && dev(3).calls.size() == 3; }));
  EXPECT_EQ(dev(0).calls, (std::vector<std::string>{"Call<-1:1", "Call<-2:-7", "Call<-2:'ab c'",
                                                    "Call<-2:'x','y'", "Call<-2:-"}));
  EXPECT_EQ(sender.calls, std::vector<std::string>{"Call<-2:-7"});
  for (int i : {2, 3}) {
    EXPECT_EQ(dev(i).calls,
              (std::vector<std::string>{"Call<-2:-7", "Call<-2:'ab c'", "Call<-2:-"}));
  }
}

TEST_P(RoomTest, CallsFromSeveralSendersArriveInOneOrderOnEveryMember) {
  FourInRoom();
  for (auto& d : h.devices) d->Handle("Seq");
  // Interleaved sends from three devices, each with its own counter.
  for (int n = 0; n < 20; ++n) {
    for (int s = 0; s < 3; ++s) {
      ASSERT_TRUE(dev(s).client.Rpc("Seq", RpcTarget::Others, std::int32_t{n}));
    }
    if (n % 5 == 0) h.ServiceAll();
  }
  ASSERT_TRUE(h.Pump([&] { return dev(3).calls.size() == 60; }));
  // Each sender's calls in its own order, and one room order: the fourth
  // device's sequence, less each member's own calls, is that member's.
  auto without = [](const std::vector<std::string>& calls, int actor) {
    std::vector<std::string> out;
    std::string own = "Seq<-" + std::to_string(actor) + ":";
    for (const auto& c : calls) {
      if (c.rfind(own, 0) != 0) out.push_back(c);
    }
    return out;
  };
  for (int s = 0; s < 3; ++s) {
    ASSERT_TRUE(h.Pump([&] { return dev(s).calls.size() == 40; }));
    EXPECT_EQ(dev(s).calls, without(dev(3).calls, s + 1)) << "member " << s;
  }
  for (int actor = 1; actor <= 3; ++actor) {
    int expect = 0;
    std::string prefix = "Seq<-" + std::to_string(actor) + ":";
    for (const auto& c : dev(3).calls) {
      if (c.rfind(prefix, 0) == 0) {
        EXPECT_EQ(c, prefix + std::to_string(expect++));
      }
    }
    EXPECT_EQ(expect, 20);
  }
}

// The one order per room that keeps every board in step: remote calls to
// others and to all and observed-state updates from three senders,
// interleaved. For every pair of members, what both received from the
// others stands in the same order.
TEST_P(RoomTest, EveryPairOfMembersSeesCallsAndStateInTheSameOrder) {
  FourInRoom();
  for (auto& d : h.devices) {
    d->Handle("Seq");
    Device* self = d.get();
    d->client.SetStateHandler(7, [self](const ps::net::StateUpdate& u) {
      self->calls.push_back("State<-" + std::to_string(u.senderActor) + ":" +
                            std::to_string(static_cast<int>(u.values.at(0))));
    });
  }
  for (int n = 0; n < 15; ++n) {
    for (int s = 0; s < 3; ++s) {
      switch ((n + s) % 3) {
        case 0:
          ASSERT_TRUE(dev(s).client.Rpc("Seq", RpcTarget::Others, std::int32_t{n}));
          break;
        case 1:
          ASSERT_TRUE(dev(s).client.Rpc("Seq", RpcTarget::All, std::int32_t{n}));
          break;
        default:
          ASSERT_TRUE(dev(s).client.SendState(7, {static_cast<float>(n), 0.5f}));
      }
    }
    if (n % 4 == 0) h.ServiceAll();
  }
  ASSERT_TRUE(h.Pump([&] { return dev(3).calls.size() == 45; }));
  // Each sender ran its own calls to all (5) and received the other two's 30.
  for (int s = 0; s < 3; ++s) ASSERT_TRUE(h.Pump([&] { return dev(s).calls.size() == 35; }));
  auto fromOthers = [](const std::vector<std::string>& calls, int a, int b) {
    std::vector<std::string> out;
    for (const auto& c : calls) {
      const std::string sender = c.substr(c.find("<-") + 2, c.find(':') - c.find("<-") - 2);
      if (sender != std::to_string(a) && sender != std::to_string(b)) out.push_back(c);
    }
    return out;
  };
  for (int a = 0; a < 4; ++a) {
    for (int b = a + 1; b < 4; ++b) {
      EXPECT_EQ(fromOthers(dev(a).calls, a + 1, b + 1), fromOthers(dev(b).calls, a + 1, b + 1))
          << "members " << a << " and " << b;
    }
  }
}

// Calls between members one io loop serves take the short way; while a
// member moves between loops (it joins, leaves for a room of its own, comes
// back) they take the long way, with the joins and leaves between them.
// For every pair of the members that stay, what both saw from the others
// stands in the same order.
TEST_P(RoomTest, OneRoomOrderHoldsWhileAMemberComesAndGoes) {
  for (int i = 0; i < 4; ++i) h.AddDevice("p" + std::to_string(i) + "_x");
  ASSERT_TRUE(h.ConnectAll());
  ps::net::RoomOptions options;
  options.maxPlayers = 4;
  ASSERT_TRUE(dev(0).client.CreateRoom("quiz_campaign_1", options));
  ASSERT_TRUE(h.Pump([&] { return dev(0).client.InRoom(); }));
  for (int i = 1; i < 3; ++i) {
    ASSERT_TRUE(dev(i).client.JoinRoom("quiz_campaign_1"));
    ASSERT_TRUE(h.Pump([&] { return dev(i).client.InRoom(); }));
  }
  ASSERT_TRUE(h.Pump([&] { return dev(0).client.PlayerList().size() == 3; }));
  // One timeline per member: calls, state and the room's comings and goings.
  for (int i = 0; i < 3; ++i) {
    Device* self = &dev(i);
    self->events.clear();
    self->client.SetRpcHandler("Seq", [self](const ps::net::RpcCall& call) {
      self->events.push_back("Seq<-" + std::to_string(call.senderActor) + ":" +
                             ArgsText(call.args));
    });
    self->client.SetStateHandler(7, [self](const ps::net::StateUpdate& u) {
      self->events.push_back("State<-" + std::to_string(u.senderActor) + ":" +
                             std::to_string(static_cast<int>(u.values.at(0))));
    });
  }
  Device& mover = dev(3);
  auto settled = [&] {
    auto state = mover.client.State();
    return state == ps::net::ClientState::Joined ||
           state == ps::net::ClientState::ConnectedToMaster;
  };
  int n = 0;
  // Six round trips, home and to a room of its own (a new room is served by
  // another loop), with calls and state around every move; few enough
  // frames that no member comes near its rate.
  for (int move = 0; move < 12; ++move) {
    if (mover.client.InRoom()) {
      ASSERT_TRUE(mover.client.LeaveRoom());
    } else if (move % 4 == 0) {
      ASSERT_TRUE(mover.client.JoinRoom("quiz_campaign_1"));
    } else {
      ASSERT_TRUE(mover.client.CreateRoom("side_" + std::to_string(move), options));
    }
    for (int round = 0; round < 3; ++round, ++n) {
      for (int s = 0; s < 3; ++s) {
        if ((n + s) % 4 == 3) {
          ASSERT_TRUE(dev(s).client.SendState(7, {static_cast<float>(n)}));
        } else {
          ASSERT_TRUE(dev(s).client.Rpc("Seq", RpcTarget::Others, std::int32_t{n}));
        }
      }
      h.ServiceAll();
    }
    ASSERT_TRUE(h.Pump(settled)) << "move " << move;
  }
  ASSERT_EQ(mover.client.State(), ps::net::ClientState::ConnectedToMaster);
  // A last call from each: once both others' have arrived, so has all before them.
  const std::string done = "Done";
  for (int s = 0; s < 3; ++s) {
    ASSERT_TRUE(dev(s).client.Rpc("Seq", RpcTarget::Others, done));
  }
  auto count = [&](const Device& d, const std::string& tail) {
    return std::count_if(d.events.begin(), d.events.end(), [&](const std::string& e) {
      return e.size() >= tail.size() && e.compare(e.size() - tail.size(), tail.size(), tail) == 0;
    });
  };
  ASSERT_TRUE(h.Pump([&] {
    for (int i = 0; i < 3; ++i) {
      if (count(dev(i), "'" + done + "'") != 2) return false;
    }
    return true;
  }));
  auto actorOf = [&](int i) { return std::to_string(dev(i).ActorNumber()); };
  auto fromOthers = [&](const std::vector<std::string>& events, int a, int b) {
    std::vector<std::string> out;
    for (const auto& e : events) {
      auto arrow = e.find("<-");
      if (arrow != std::string::npos) {
        std::string sender = e.substr(arrow + 2, e.find(':') - arrow - 2);
        if (sender == actorOf(a) || sender == actorOf(b)) continue;
      }
      out.push_back(e);
    }
    return out;
  };
  for (int a = 0; a < 3; ++a) {
    for (int b = a + 1; b < 3; ++b) {
      EXPECT_EQ(fromOthers(dev(a).events, a, b), fromOthers(dev(b).events, a, b))
          << "members " << a << " and " << b;
    }
  }
  // The mover came and went in the others' timelines.
  EXPECT_GE(std::count_if(dev(0).events.begin(), dev(0).events.end(),
                          [](const std::string& e) { return e.rfind("entered:", 0) == 0; }),
            3);
}

// Observed state: an owner's pose reaches every other member with its
// sender; the sender gets nothing back; bad state is refused at the client.
TEST_P(RoomTest, ObservedStateReachesTheOthersWithItsSender) {
  FourInRoom();
  std::vector<std::vector<ps::net::StateUpdate>> got(4);
  for (int i = 0; i < 4; ++i)
    dev(i).client.SetStateHandler(3, [&got, i](const ps::net::StateUpdate& u) {
      got[static_cast<std::size_t>(i)].push_back(u);
    });
  dev(2).client.RemoveStateHandler(3);  // no handler: dropped
  const std::vector<float> pose{120.5f, -40.0f, 0.0f, 90.0f};
  ASSERT_TRUE(dev(1).client.SendState(3, pose));
  ASSERT_TRUE(dev(1).client.SendState(4, pose));  // a view nobody reads
  ASSERT_TRUE(h.Pump([&] { return got[0].size() == 1 && got[3].size() == 1; }));
  for (int i : {0, 3}) {
    EXPECT_EQ(got[static_cast<std::size_t>(i)][0].view, 3);
    EXPECT_EQ(got[static_cast<std::size_t>(i)][0].values, pose);
    EXPECT_EQ(got[static_cast<std::size_t>(i)][0].senderActor, 2);
  }
  EXPECT_TRUE(got[1].empty());
  EXPECT_TRUE(got[2].empty());

  EXPECT_FALSE(dev(1).client.SendState(0, pose));
  EXPECT_FALSE(dev(1).client.SendState(3, std::vector<float>(17, 1.0f)));
  EXPECT_FALSE(dev(1).client.SendState(3, {std::numeric_limits<float>::quiet_NaN()}));
  ASSERT_TRUE(dev(1).client.LeaveRoom());
  EXPECT_FALSE(dev(1).client.SendState(3, pose));
}

TEST_P(RoomTest, CallFromOutsideARoomIsDropped) {
  FourInRoom();
  for (auto& d : h.devices) d->Handle("Call");
  Device& outsider = h.AddDevice("outsider");
  outsider.Handle("Call");
  ASSERT_TRUE(outsider.client.Connect("quiz", "1"));
  ASSERT_TRUE(h.Pump([&] { return outsider.client.IsConnectedAndReady(); }));
  EXPECT_FALSE(outsider.client.Rpc("Call", RpcTarget::All, std::int32_t{1}));
  EXPECT_TRUE(outsider.calls.empty());

  // The same call forced onto the wire is refused by the server too.
  auto raw = h.world().RawRoom();
  raw->Open();
  raw->Send(ps::net::EncodeFrame({{"op", "hello"}, {"app", "quiz"}, {"version", "1"}}));
  raw->Send(ps::net::EncodeFrame({{"op", "rpc"}, {"m", "Call"}, {"t", "all"}, {"a", 5}}));
  std::vector<ps::net::TransportEvent> got;
  ASSERT_TRUE(h.Pump([&] {
    raw->Poll(got);
    return std::any_of(got.begin(), got.end(), [](const ps::net::TransportEvent& e) {
      return e.text.find("NotInRoom") != std::string::npos;
    });
  }));
  // A marker call behind it proves nothing else arrived.
  ASSERT_TRUE(dev(0).client.Rpc("Call", RpcTarget::Others, std::int32_t{99}));
  ASSERT_TRUE(h.Pump([&] { return dev(3).calls.size() == 1; }));
  for (int i = 1; i < 4; ++i) EXPECT_EQ(dev(i).calls, std::vector<std::string>{"Call<-1:99"});
  EXPECT_TRUE(outsider.calls.empty());
}

TEST_P(RoomTest, GarbageSenderIsDisconnectedWhileTheOthersPlayOn) {
  FourInRoom();
  for (auto& d : h.devices) d->Handle("Call");
  ASSERT_TRUE(dev(3).client.LeaveRoom());
  ASSERT_TRUE(h.Pump([&] { return dev(0).client.PlayerList().size() == 3; }));
  // A raw peer takes the free seat properly, then sends garbage.
  auto raw = h.world().RawRoom();
  raw->Open();
  raw->Send(ps::net::EncodeFrame({{"op", "hello"}, {"app", "quiz"}, {"version", "1"}}));
  raw->Send(ps::net::EncodeFrame({{"op", "join"}, {"room", "quiz_campaign_1"}}));
  std::vector<ps::net::TransportEvent> got;
  ASSERT_TRUE(h.Pump([&] {
    raw->Poll(got);
    return dev(0).client.PlayerList().size() == 4;
  }));
  got.clear();

  const std::vector<std::string> garbage = {
      "not json at all",
      "[1,2,3]",
      R"({"op":"no_such_operation"})",
      R"({"op":"rpc","m":"Call","t":"everyone"})",
      std::string(20000, 'x'),
      R"({"op":"rpc","m":"Call","t":"all","a":{"deep":[[[[[[[1]]]]]]]}})",
  };
  for (const auto& g : garbage) raw->Send(g);
  ASSERT_TRUE(h.Pump([&] {
    raw->Poll(got);
    return !got.empty() && got.back().kind == ps::net::TransportEvent::Kind::Closed &&
           dev(0).Saw("playerLeft:5");
  }));
  int errors = 0;
  bool closing = false;
  for (const auto& e : got) {
    if (e.text.find("\"op\":\"error\"") != std::string::npos) ++errors;
    if (e.text.find("TooManyBadFrames") != std::string::npos) closing = true;
  }
  EXPECT_EQ(errors, 5);
  EXPECT_TRUE(closing);
  EXPECT_TRUE(h.world().capture->Contains("closed after 5 bad frames"));

  // The others play on: the peer is gone from the room, nobody else is.
  ASSERT_TRUE(dev(1).client.Rpc("Call", RpcTarget::All, std::string("still here")));
  ASSERT_TRUE(h.Pump([&] { return dev(0).calls.size() == 1 && dev(2).calls.size() == 1; }));
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(dev(i).client.InRoom());
    EXPECT_EQ(dev(i).client.PlayerList().size(), 3u);
    EXPECT_EQ(dev(i).calls, std::vector<std::string>{"Call<-2:'still here'"});
  }
}

INSTANTIATE_TEST_SUITE_P(Transports, RoomTest, ::testing::Values(Kind::Loopback, Kind::WebSocket),
                         [](const ::testing::TestParamInfo<Kind>& p) { return KindName(p.param); });

}  // namespace
}  // namespace nettest
