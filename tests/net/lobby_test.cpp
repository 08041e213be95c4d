// The lobby's room list and the connection's limits, on the loopback's
// logical clock, where rates and timeouts can be checked exactly.
#include <gtest/gtest.h>

#include "platform/net/codec.h"
#include "server/loopback.h"
#include "tests/net/net_harness.h"

namespace nettest {
namespace {

TEST(LobbyTest, ListShowsEveryVisibleRoomWithItsLobbyKeysAndCoalescesChanges) {
  rt::Settings settings = TestSettings(Kind::Loopback);
  settings.lobbyUpdateInterval = 250'000;
  Harness h(Kind::Loopback, settings);
  Device& watcher = h.AddDevice("watcher");
  Device& other = h.AddDevice("other");  // another game version: never listed
  for (int i = 0; i < 6; ++i) h.AddDevice("maker" + std::to_string(i));
  for (auto& d : h.devices) d->client.SetNickName(d->name);
  for (auto& d : h.devices) {
    ASSERT_TRUE(d->client.Connect("quiz", d.get() == &other ? "2" : "1"));
  }
  ASSERT_TRUE(h.Pump([&] { return h.devices.back()->client.IsConnectedAndReady(); }));
  ASSERT_TRUE(watcher.client.JoinLobby());
  ASSERT_TRUE(h.Pump([&] { return watcher.roomLists == 1; }));
  EXPECT_TRUE(watcher.client.InLobby());
  EXPECT_TRUE(watcher.lastRoomList.empty());

  // Six rooms made over 60 ms, one hidden, one full, one closed, with a listed key.
  ps::net::RoomOptions listed;
  listed.maxPlayers = 4;
  listed.customProperties = {{"campaign", "42"}, {"secret", "s"}};
  listed.lobbyProperties = {"campaign"};
  ps::net::RoomOptions hidden;
  hidden.isVisible = false;
  ps::net::RoomOptions single;
  single.maxPlayers = 1;
  ps::net::RoomOptions closed;
  closed.isOpen = false;
  const ps::net::RoomOptions* options[] = {&listed, &hidden, &single, &closed, &listed, &listed};
  int listsBefore = watcher.roomLists;
  for (int i = 0; i < 6; ++i) {
    ASSERT_TRUE(h.devices[2 + i]->client.CreateRoom("r" + std::to_string(i), *options[i]));
    h.world().Step();
    h.ServiceAll();
  }
  ASSERT_TRUE(other.client.CreateRoom("other_version"));
  // Over one second of steady changes the watcher gets at most one list per
  // interval (plus the one in flight), each a whole list.
  for (int step = 0; step < 100; ++step) {
    h.world().Step();
    h.ServiceAll();
  }
  EXPECT_LE(watcher.roomLists - listsBefore, 1 + 1'000'000 / 250'000);
  EXPECT_GE(watcher.roomLists - listsBefore, 1);

  ASSERT_EQ(watcher.lastRoomList.size(), 5u);
  std::vector<std::string> names;
  for (const auto& r : watcher.lastRoomList) names.push_back(r.name);
  EXPECT_EQ(names, (std::vector<std::string>{"r0", "r2", "r3", "r4", "r5"}));
  const auto& r0 = watcher.lastRoomList[0];
  EXPECT_EQ(r0.customProperties, (ps::net::Properties{{"campaign", "42"}}));
  EXPECT_EQ(r0.playerCount, 1);
  EXPECT_EQ(r0.maxPlayers, 4);
  EXPECT_EQ(watcher.lastRoomList[1].playerCount, watcher.lastRoomList[1].maxPlayers);
  EXPECT_FALSE(watcher.lastRoomList[2].isOpen);
  const auto& stats = watcher.client.Statistics();
  EXPECT_EQ(stats.rooms, 6);
  EXPECT_EQ(stats.playersInRooms, 6);
  EXPECT_EQ(stats.playersOnMaster, 1);

  // Leaving the lobby is immediate on the client.
  ASSERT_TRUE(watcher.client.LeaveLobby());
  EXPECT_FALSE(watcher.client.InLobby());
  ASSERT_TRUE(h.Pump([&] { return watcher.Saw("leftLobby"); }));
}

TEST(ConnectionTest, KeepAliveOnLogicalTimeBothWays) {
  Harness h(Kind::Loopback);
  Device& quiet = h.AddDevice("quiet");
  Device& live = h.AddDevice("live");
  ASSERT_TRUE(h.ConnectAll());
  // Idle clients ping, so a few minutes of quiet cost no connection.
  for (int i = 0; i < 30000; ++i) {
    h.world().Step();
    h.ServiceAll();
  }
  EXPECT_TRUE(quiet.client.IsConnectedAndReady());
  // A client that stops servicing is dropped by the server after its
  // timeout (and the scan's interval and a tick), and learns why when it
  // looks again.
  const rt::Settings settings = TestSettings(Kind::Loopback);
  const ps::Micros dropWithin =
      settings.keepAliveTimeout + rt::SilenceScanInterval(settings) + settings.tickInterval;
  for (ps::Micros waited = 0; waited <= dropWithin; waited += 10'000) {
    h.world().Step();
    live.client.Service();
  }
  quiet.client.Service();
  EXPECT_TRUE(quiet.Saw("disconnected:ClientTimeout"));
  EXPECT_TRUE(live.client.IsConnectedAndReady());
  EXPECT_TRUE(h.world().capture->Contains("nothing heard for 10000 ms; closed"));
}

// A member alone in its room calls the others every half second: the server
// has nothing to send it, yet the client's pings draw pongs, so it does not
// take the quiet for a dead server.
TEST(ConnectionTest, AClientThatOnlySendsStillHearsALiveServer) {
  Harness h(Kind::Loopback);
  Device& alone = h.AddDevice("alone");
  ASSERT_TRUE(h.ConnectAll());
  ps::net::RoomOptions options;
  options.maxPlayers = 4;
  ASSERT_TRUE(alone.client.JoinOrCreateRoom("solo", options));
  ASSERT_TRUE(h.Pump([&] { return alone.client.InRoom(); }));
  for (int i = 0; i < 6000; ++i) {  // a minute of logical time
    if (i % 50 == 0) {
      ASSERT_TRUE(alone.client.Rpc("Call", ps::net::RpcTarget::Others));
    }
    h.world().Step();
    h.ServiceAll();
  }
  EXPECT_TRUE(alone.client.IsConnectedAndReady());
  EXPECT_TRUE(alone.client.InRoom());
}

// A server end that never answers: the only way to show the client's own
// timeout without a working server.
class SilentTransport : public ps::net::Transport {
 public:
  void Open() override { opened_ = true; }
  void Send(std::string) override {}
  void Close() override { closed_ = true; }
  void Abort() override { closed_ = true; }
  void Poll(std::vector<ps::net::TransportEvent>& out) override {
    if (opened_) out.push_back({ps::net::TransportEvent::Kind::Opened, ""});
    if (closed_) out.push_back({ps::net::TransportEvent::Kind::Closed, ""});
    opened_ = closed_ = false;
  }

 private:
  bool opened_ = false;
  bool closed_ = false;
};

TEST(ConnectionTest, SilentServerEndsTheConnectionAfterTwelveSeconds) {
  ps::ManualClock clock;
  ps::Log log;
  ps::net::RoomClient client([] { return std::make_unique<SilentTransport>(); }, clock, log);
  ASSERT_TRUE(client.Connect("quiz", "1"));
  client.Service();
  clock.Advance(12.0);
  client.Service();
  EXPECT_TRUE(client.IsConnected());
  clock.Advance(0.01);
  client.Service();
  EXPECT_FALSE(client.IsConnected());
  EXPECT_EQ(client.LastDisconnectCause(), ps::net::DisconnectCause::ServerTimeout);
}

TEST(ConnectionTest, RefusedConnectionsSayWhy) {
  rt::Settings settings = TestSettings(Kind::Loopback);
  settings.maxConnections = 1;
  Harness h(Kind::Loopback, settings);
  Device& badHello = h.AddDevice("bad");
  ASSERT_TRUE(badHello.client.Connect("", "1"));  // no app id
  ASSERT_TRUE(h.Pump([&] { return !badHello.client.IsConnected(); }));
  EXPECT_EQ(badHello.events, std::vector<std::string>{"disconnected:InvalidHello"});

  Device& first = h.AddDevice("first");
  Device& second = h.AddDevice("second");
  ASSERT_TRUE(first.client.Connect("quiz", "1"));
  ASSERT_TRUE(second.client.Connect("quiz", "1"));
  ASSERT_TRUE(
      h.Pump([&] { return !second.client.IsConnected() && first.client.IsConnectedAndReady(); }));
  EXPECT_EQ(second.events, std::vector<std::string>{"disconnected:ServerFull"});
  first.client.Disconnect();
  ASSERT_TRUE(h.Pump([&] { return !first.client.IsConnected(); }));
  EXPECT_EQ(first.events.back(), "disconnected:DisconnectByClientLogic");
}

TEST(ConnectionTest, FloodIsRateLimitedThenDisconnected) {
  Harness h(Kind::Loopback);
  Device& bystander = h.AddDevice("bystander");
  ASSERT_TRUE(h.ConnectAll());
  auto raw = h.world().RawRoom();
  raw->Open();
  raw->Send(ps::net::EncodeFrame({{"op", "hello"}, {"app", "quiz"}, {"version", "1"}}));
  for (int i = 0; i < 1000; ++i) raw->Send(R"({"op":"ping"})");
  std::vector<ps::net::TransportEvent> got;
  raw->Poll(got);
  int pongs = 0, limited = 0;
  for (const auto& e : got) {
    if (e.text.find("pong") != std::string::npos) ++pongs;
    if (e.text.find("RateLimited") != std::string::npos) ++limited;
  }
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got.back().kind, ps::net::TransportEvent::Kind::Closed);
  EXPECT_EQ(pongs, 399);  // the burst, less the hello
  EXPECT_EQ(limited, 5);
  h.world().Step();
  h.ServiceAll();
  EXPECT_TRUE(bystander.client.IsConnectedAndReady());
}

}  // namespace
}  // namespace nettest
