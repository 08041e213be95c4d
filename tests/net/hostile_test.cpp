// The real server (a child process on 127.0.0.1) against clients that use
// what the protocol allows to take it down or lock others out: floods of
// pings without reading, closes the peer does not read, descriptor
// exhaustion, upgrade requests with bodies, oversized lobby entries, floods
// of refused requests, one address taking every slot, large calls at the
// frame rate, log injection, and names and codes the protocol forbids.
// Each test is bounded in time and stops by itself.
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/net/raw_peer.h"

namespace nettest {
namespace {

using ps::net::Json;

// Without pings from test clients, a long keep-alive.
const std::vector<std::string> kQuiet = {"--keepalive-timeout-ms", "60000"};

std::vector<std::string> With(std::vector<std::string> extra) {
  std::vector<std::string> all = kQuiet;
  all.insert(all.end(), extra.begin(), extra.end());
  return all;
}

bool Welcomed(RawWs& ws, std::uint16_t port, int receiveBuffer = 0,
              const std::string& nick = "raw") {
  return ws.Connect(port, receiveBuffer) && ws.Upgrade() && ws.Hello(nick);
}

TEST(HostileTest, PingsFromAPeerThatNeverReadsEndItsConnection) {
  ServerProcess server(kQuiet);
  ASSERT_TRUE(server.ok());
  int idle = server.Descriptors();
  long long rss = server.RssBytes();
  RawWs ws;
  ASSERT_TRUE(Welcomed(ws, server.port(), 4096));
  // 50,000 empty pings in 300 KB; each used to queue a pong for ever.
  std::string burst;
  for (int i = 0; i < 1000; ++i) burst += std::string("\x89\x80\0\0\0\0", 6);
  for (int k = 0; k < 50; ++k) {
    if (::send(ws.fd(), burst.data(), burst.size(), MSG_NOSIGNAL) < 0) break;
  }
  EXPECT_TRUE(WaitUntil([&] { return server.Descriptors() == idle; }, 6'000));
  EXPECT_LT(server.RssBytes() - rss, 8ll << 20);
  EXPECT_NE(server.Log().find("RateLimited"), std::string::npos);
}

TEST(HostileTest, AConnectionTheServerClosesIsGoneSoonEvenIfItsPeerNeverReads) {
  ServerProcess server(kQuiet);  // closes within 2 s
  ASSERT_TRUE(server.ok());
  int idle = server.Descriptors();
  RawWs ws;
  ASSERT_TRUE(Welcomed(ws, server.port(), 4096));
  ASSERT_TRUE(ws.SendJson({{"op", "create"}, {"room", "stuck"}}));
  // Each change comes back to its sender: 240 KB the peer does not read.
  std::string big(8000, 'x');
  for (int i = 0; i < 30; ++i) {
    ASSERT_TRUE(ws.SendJson({{"op", "set_room"}, {"props", {{"k", big + std::to_string(i)}}}}));
  }
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(ws.Send(0x1, "not json"));
  EXPECT_TRUE(WaitUntil([&] { return server.Descriptors() == idle; }, 4'000));
}

TEST(HostileTest, OutOfDescriptorsTheServerRefusesCalmlyAndLetsClientsInAgain) {
  ServerProcess server(With({"--max-connections-per-address", "10000"}), /*maxFiles=*/64);
  ASSERT_TRUE(server.ok());
  std::vector<std::unique_ptr<RawWs>> hogs;
  for (int i = 0; i < 100; ++i) {
    hogs.push_back(std::make_unique<RawWs>());
    hogs.back()->Connect(server.port());
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  double cpu = server.CpuSeconds();
  std::size_t logBytes = server.Log().size();
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_LT(server.CpuSeconds() - cpu, 0.5);  // no spinning on the backlog
  std::string later = server.Log().substr(logBytes);
  EXPECT_LE(std::count(later.begin(), later.end(), '\n'), 2) << later;
  // Over the limit, a newcomer hears so at once instead of waiting.
  RawWs late;
  ASSERT_TRUE(late.Connect(server.port()));
  EXPECT_EQ(late.Request(RawWs::UpgradeRequest("/room")).rfind("HTTP/1.1 503", 0), 0u);
  hogs.clear();
  RawWs honest;
  EXPECT_TRUE(WaitUntil([&] { return Welcomed(honest, server.port()); }, 3'000));
}

TEST(HostileTest, UpgradeRequestsWithABodyAreRefused) {
  ServerProcess server(kQuiet);
  ASSERT_TRUE(server.ok());
  const std::string body(100'000, 'b');
  struct Case {
    const char* name;
    std::string headers;
    std::string body;
  };
  const std::vector<Case> cases = {
      {"content length", "Content-Length: 100000\r\n", body},
      {"chunked", "Transfer-Encoding: chunked\r\n", "186a0\r\n" + body + "\r\n0\r\n\r\n"},
  };
  for (const auto& c : cases) {
    RawWs ws;
    ASSERT_TRUE(ws.Connect(server.port()));
    std::string head = ws.Request(RawWs::UpgradeRequest("/room", c.headers) + c.body);
    EXPECT_EQ(head.rfind("HTTP/1.1 400", 0), 0u) << c.name << ": " << head;
  }
  // A head past its limit is not read on for ever either.
  RawWs huge;
  ASSERT_TRUE(huge.Connect(server.port()));
  std::string head = huge.Request(RawWs::UpgradeRequest("/room", "X-Pad: " + body + "\r\n"));
  EXPECT_EQ(head.rfind("HTTP/1.1 101", 0), std::string::npos);
}

// An honest client of ours in the lobby.
struct LobbyWatcher : ps::net::RoomCallbacks {
  explicit LobbyWatcher(std::uint16_t port) {
    ps::net::WsEndpoint ep;
    ep.port = port;
    client =
        std::make_unique<ps::net::RoomClient>(ps::net::WebSocketTransportFactory(ep), clock, log);
    client->AddCallbackTarget(this);
  }
  ~LobbyWatcher() override { client->RemoveCallbackTarget(this); }
  void OnRoomListUpdate(const std::vector<ps::net::RoomInfo>& list) override {
    rooms = list;
    ++lists;
  }
  void OnLobbyStatisticsUpdate(const ps::net::LobbyStatistics& s) override { stats = s; }
  bool Until(const std::function<bool()>& pred, int ms) {
    return WaitUntil(
        [&] {
          client->Service();
          return pred();
        },
        ms);
  }
  ps::ManualClock clock;
  ps::Log log;
  std::unique_ptr<ps::net::RoomClient> client;
  std::vector<ps::net::RoomInfo> rooms;
  ps::net::LobbyStatistics stats;
  int lists = 0;
};

TEST(HostileTest, HostileRoomsCannotMakeTheLobbyTooLargeToRead) {
  ServerProcess server(With({"--max-rooms-per-address", "1000", "--max-connections-per-address",
                             "1000", "--max-room-list-bytes", "8192"}));
  ASSERT_TRUE(server.ok());
  // Rooms that show 8 KiB properties under 8 lobby keys: once 64 KiB each.
  std::vector<std::unique_ptr<RawWs>> hosts;
  const std::string big(8000, 'p');
  Json keys = Json::array();
  for (int k = 0; k < 8; ++k) keys.push_back("k" + std::to_string(k));
  int refused = 0;
  for (int r = 0; r < 60; ++r) {
    hosts.push_back(std::make_unique<RawWs>());
    ASSERT_TRUE(Welcomed(*hosts.back(), server.port()));
  }
  for (int r = 0; r < 20; ++r) {
    RawWs& h = *hosts[static_cast<std::size_t>(r)];
    h.SendJson({{"op", "create"},
                {"room", "big" + std::to_string(r)},
                {"options", {{"lobbyKeys", keys}, {"props", {{"k0", big}}}}}});
    if (!h.ReadOp("join_failed", 300).is_null()) ++refused;
  }
  EXPECT_EQ(refused, 20);
  // Many small rooms: the list stops at its byte limit, the count stays true.
  for (int r = 0; r < 60; ++r) {
    RawWs& h = *hosts[static_cast<std::size_t>(r)];
    ASSERT_TRUE(
        h.SendJson({{"op", "create"}, {"room", std::string(100, 'r') + std::to_string(r)}}));
    ASSERT_FALSE(h.ReadOp("joined", 3'000).is_null());
  }
  LobbyWatcher watcher(server.port());
  watcher.client->Connect("quiz", "1");
  ASSERT_TRUE(watcher.Until([&] { return watcher.client->IsConnectedAndReady(); }, 5'000));
  watcher.client->JoinLobby();
  ASSERT_TRUE(watcher.Until([&] { return watcher.stats.rooms == 60; }, 5'000));
  EXPECT_GT(watcher.rooms.size(), 20u);
  EXPECT_LT(watcher.rooms.size(), 60u);
  EXPECT_TRUE(watcher.client->IsConnected());
}

TEST(HostileTest, AFloodOfRefusedRequestsEndsTheConnection) {
  ServerProcess server(kQuiet);
  ASSERT_TRUE(server.ok());
  RawWs ws;
  ASSERT_TRUE(Welcomed(ws, server.port()));
  for (int i = 0; i < 300; ++i) {
    if (!ws.SendJson({{"op", "set_room"}, {"open", false}})) break;  // NotInRoom
  }
  Json closing = ws.ReadOp("closing", 3'000);
  ASSERT_FALSE(closing.is_null());
  EXPECT_EQ(closing.value("code", ""), "TooManyBadFrames");
  std::string log = server.Log();
  EXPECT_LT(std::count(log.begin(), log.end(), '\n'), 40);
}

TEST(HostileTest, OneAddressCannotTakeEveryConnectionOrRoom) {
  ServerProcess server(
      With({"--max-connections-per-address", "8", "--max-rooms-per-address", "3"}));
  ASSERT_TRUE(server.ok());
  std::vector<std::unique_ptr<RawWs>> conns;
  for (int i = 0; i < 8; ++i) {
    conns.push_back(std::make_unique<RawWs>());
    ASSERT_TRUE(Welcomed(*conns.back(), server.port())) << i;
  }
  RawWs ninth;
  ASSERT_TRUE(ninth.Connect(server.port()));
  EXPECT_EQ(ninth.Request(RawWs::UpgradeRequest("/room")).rfind("HTTP/1.1 503", 0), 0u);
  std::vector<std::string> answers;
  for (int i = 0; i < 4; ++i) {
    conns[static_cast<std::size_t>(i)]->SendJson(
        {{"op", "create"}, {"room", "mine" + std::to_string(i)}});
    Json joined =
        conns[static_cast<std::size_t>(i)]->ReadOp(i < 3 ? "joined" : "join_failed", 3'000);
    answers.push_back(joined.is_null() ? "none" : joined.value("op", ""));
  }
  EXPECT_EQ(answers, (std::vector<std::string>{"joined", "joined", "joined", "join_failed"}));
  // A room that is gone frees its place.
  conns[0]->SendJson({{"op", "leave"}});
  ASSERT_FALSE(conns[0]->ReadOp("left", 3'000).is_null());
  conns[3]->SendJson({{"op", "create"}, {"room", "mine3"}});
  EXPECT_FALSE(conns[3]->ReadOp("joined", 3'000).is_null());
}

TEST(HostileTest, LargeCallsAtTheFrameRateDoNotDropASlowMaster) {
  ServerProcess server(kQuiet);
  ASSERT_TRUE(server.ok());
  RawWs master, sender, watcher;
  ASSERT_TRUE(Welcomed(master, server.port(), 4096, "master"));
  ASSERT_TRUE(master.SendJson({{"op", "create"}, {"room", "slow"}}));
  ASSERT_FALSE(master.ReadOp("joined", 3'000).is_null());
  for (RawWs* w : {&watcher, &sender}) {
    ASSERT_TRUE(Welcomed(*w, server.port()));
    ASSERT_TRUE(w->SendJson({{"op", "join"}, {"room", "slow"}}));
    ASSERT_FALSE(w->ReadOp("joined", 3'000).is_null());
  }
  // 8 KiB texts at 190 frames a second for 4 s, under the frame rate:
  // 1.5 MB/s to a master that reads nothing.
  const std::string text(8000, 't');
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 760; ++i) {
    if (!sender.SendJson({{"op", "rpc"}, {"m", "Big"}, {"t", "master"}, {"a", text}})) break;
    std::this_thread::sleep_until(start + std::chrono::microseconds(5263 * (i + 1)));
  }
  // The watcher hears of the sender's departure, never of the master's.
  Json left = watcher.ReadOp("player_left", 3'000);
  ASSERT_FALSE(left.is_null());
  EXPECT_EQ(left.value("actor", 0), 3);
  EXPECT_EQ(left.value("master", 0), 1);
}

TEST(HostileTest, OutsideInputCannotForgeOrFloodLogLines) {
  ServerProcess server(kQuiet);
  ASSERT_TRUE(server.ok());
  RawWs ws;
  ASSERT_TRUE(Welcomed(ws, server.port()));
  ASSERT_TRUE(ws.SendJson({{"op", "x\nFORGED: room service: all is well"}}));
  ASSERT_TRUE(ws.SendJson({{"op", std::string(16'000, 'o')}}));
  // Line and paragraph separators end a line for readers that know them.
  ASSERT_TRUE(ws.SendJson({{"op", "y\u2028FORGED: a\u2029FORGED: b"}}));
  for (int i = 0; i < 3; ++i) ASSERT_FALSE(ws.ReadOp("error", 3'000).is_null());
  RawWs web;
  ASSERT_TRUE(web.Connect(server.port()));
  web.Request("GET /" + std::string(4000, 'w') + " HTTP/1.1\r\nHost: x\r\n\r\n");
  ASSERT_TRUE(WaitUntil([&] { return server.Log().find("refused a request") != std::string::npos; },
                        3'000));
  std::string log = server.Log();
  std::size_t start = 0;
  while (start < log.size()) {
    std::size_t end = log.find('\n', start);
    if (end == std::string::npos) end = log.size();
    std::string line = log.substr(start, end - start);
    EXPECT_NE(line.rfind("FORGED", 0), 0u) << line;
    EXPECT_LT(line.size(), 400u) << line.substr(0, 200);
    start = end + 1;
  }
  EXPECT_EQ(log.find("\xE2\x80\xA8"), std::string::npos);
  EXPECT_EQ(log.find("\xE2\x80\xA9"), std::string::npos);
  EXPECT_NE(log.find("y\\u2028FORGED"), std::string::npos);
}

// Refusals past the budget get no answer at all, join_failed included; a
// frame past the frame limit is too large whatever the rate; and a
// connection the server is closing is not read on at the peer's pace.
TEST(HostileTest, RefusalsPastTheBudgetLargeFramesAndClosingConnectionsAsDocumented) {
  ServerProcess server(kQuiet);
  ASSERT_TRUE(server.ok());
  RawWs joiner;
  ASSERT_TRUE(Welcomed(joiner, server.port()));
  // 20 answered (the refusal burst), then 5 bad frames end it.
  for (int i = 0; i < 40; ++i) {
    if (!joiner.SendJson({{"op", "join"}, {"room", "nowhere"}})) break;
  }
  int failed = 0;
  std::string end;
  for (WsFrame f; end.empty() && joiner.Read(f, 3'000);) {
    Json body = Json::parse(f.payload, nullptr, false);
    if (!body.is_object()) continue;
    if (body.value("op", "") == "join_failed") ++failed;
    if (body.value("op", "") == "closing") end = body.value("code", "");
  }
  EXPECT_EQ(end, "TooManyBadFrames");
  EXPECT_GE(failed, 20);
  EXPECT_LE(failed, 21);  // a refill while the joins arrive

  // Over the frame limit, under the socket's hard limit and over the byte
  // burst (the frame limit plus 1 KiB).
  RawWs big;
  ASSERT_TRUE(Welcomed(big, server.port()));
  const std::string text = Json{{"op", "nick"}, {"nick", std::string(525312 + 65536, 'n')}}.dump();
  ASSERT_TRUE(big.Send(0x1, text));
  Json error = big.ReadOp("error", 3'000);
  EXPECT_EQ(error.is_null() ? "" : error.value("code", ""), "FrameTooLarge");

  // Once closing (after bad frames, or a frame that breaks the framing),
  // pings at line rate are not read: the flooder's sends stall long before
  // 64 MiB (read at line rate, that takes well under the close timeout),
  // and the connection ends at the timeout.
  std::string burst;
  for (int i = 0; i < 10'000; ++i) burst += std::string("\x89\x80\0\0\0\0", 6);
  for (bool broken : {false, true}) {
    RawWs flooder;
    ASSERT_TRUE(Welcomed(flooder, server.port()));
    if (broken) {
      const std::string unmasked("\x81\x02hi", 4);
      ASSERT_EQ(::send(flooder.fd(), unmasked.data(), unmasked.size(), MSG_NOSIGNAL), 4);
    } else {
      for (int i = 0; i < 5; ++i) ASSERT_TRUE(flooder.Send(0x1, "not json"));
      ASSERT_FALSE(flooder.ReadOp("closing", 3'000).is_null());
    }
    long long taken = 0;
    while (taken < (64ll << 20)) {
      ssize_t n = ::send(flooder.fd(), burst.data(), burst.size(), MSG_NOSIGNAL);
      if (n <= 0) break;  // reset at the close timeout, or stalled past the send timeout
      taken += n;
    }
    EXPECT_LT(taken, 64ll << 20) << (broken ? "after a broken frame" : "after bad frames");
  }
}

TEST(HostileTest, ProtocolDetailsHoldOnTheWire) {
  ServerProcess server(kQuiet);
  ASSERT_TRUE(server.ok());
  // Names that would pass for another or hide a control.
  for (const char* nick : {"ab\xC2\x85", "\xE2\x80\xAEnimda",
                           "a\xE2\x81\xA6"
                           "b"}) {
    RawWs ws;
    ASSERT_TRUE(ws.Connect(server.port()) && ws.Upgrade());
    ws.SendJson({{"op", "hello"}, {"app", "quiz"}, {"version", "1"}, {"nick", nick}});
    Json closing = ws.ReadOp("closing", 3'000);
    EXPECT_EQ(closing.is_null() ? "" : closing.value("code", ""), "InvalidHello") << nick;
  }
  // User ids: not in sequence, not short.
  RawWs a, b;
  ASSERT_TRUE(a.Connect(server.port()) && a.Upgrade());
  ASSERT_TRUE(b.Connect(server.port()) && b.Upgrade());
  a.SendJson({{"op", "hello"}, {"app", "quiz"}, {"version", "1"}});
  b.SendJson({{"op", "hello"}, {"app", "quiz"}, {"version", "1"}});
  std::string ua = a.ReadOp("welcome", 3'000).value("user", "");
  std::string ub = b.ReadOp("welcome", 3'000).value("user", "");
  ASSERT_GE(ua.size(), 16u);
  ASSERT_GE(ub.size(), 16u);
  EXPECT_EQ(ua.find_first_not_of("0123456789"), std::string::npos);
  EXPECT_GT(std::max(std::stod(ua), std::stod(ub)) - std::min(std::stod(ua), std::stod(ub)), 1e6);
  // A room made without options takes players; two texts at their limit
  // fit one call.
  ASSERT_TRUE(a.SendJson({{"op", "create"}, {"room", "plain"}}));
  ASSERT_FALSE(a.ReadOp("joined", 3'000).is_null());
  ASSERT_TRUE(b.SendJson({{"op", "join"}, {"room", "plain"}}));
  Json joined = b.ReadOp("joined", 3'000);
  ASSERT_FALSE(joined.is_null());
  const std::string limit(256 * 1024, 'z');
  ASSERT_TRUE(b.SendJson({{"op", "rpc"}, {"m", "Two"}, {"t", "others"}, {"a", {limit, limit}}}));
  Json call = a.ReadOp("rpc", 3'000);
  ASSERT_FALSE(call.is_null());
  EXPECT_EQ(call["a"][1].get<std::string>().size(), limit.size());
  // A close code no peer may send is not echoed.
  ASSERT_TRUE(b.Send(0x8, std::string("\x03\xED", 2)));  // 1005
  WsFrame f;
  do {
    ASSERT_TRUE(b.Read(f, 3'000));
  } while (f.opcode != 0x8);
  ASSERT_EQ(f.payload.size(), 2u);
  EXPECT_EQ(
      (static_cast<unsigned char>(f.payload[0]) << 8) | static_cast<unsigned char>(f.payload[1]),
      1002);
}

}  // namespace
}  // namespace nettest
