// An honest room of four keeps playing while one hostile pattern at a time
// runs against the same server (a child process on 127.0.0.1): every call
// arrives once and in order, the room's p99 latency stays within 10× of
// its quiet figure, and the server's resident memory within the bound
// docs/PROTOCOL.md states (about 2.6 MiB per connection). The patterns run
// on their own threads, bounded in count and time, and stop when the room
// is done.
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/net/raw_peer.h"

namespace nettest {
namespace {

using ps::net::Json;
using Clock = std::chrono::steady_clock;

constexpr int kHostileConnections = 60;  // beside the room's four
constexpr long long kBytesPerConnection = 2'600 * 1024;
constexpr long long kSlack = 24ll << 20;  // allocator and thread stacks
constexpr int kCalls = 100;
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

struct Pattern {
  const char* name;
  // Runs until `stop` (checking it often), against the server on `port`.
  std::function<void(std::uint16_t port, const std::atomic<bool>& stop)> run;
};

bool Welcomed(RawWs& ws, std::uint16_t port, int receiveBuffer = 0) {
  return ws.Connect(port, receiveBuffer) && ws.Upgrade() && ws.Hello("hostile");
}

// Runs `once` again and again until stopped, at most `times`.
void Repeat(const std::atomic<bool>& stop, int times, const std::function<void()>& once) {
  for (int i = 0; i < times && !stop; ++i) once();
}

void PingsWithoutReading(std::uint16_t port, const std::atomic<bool>& stop) {
  std::string burst;
  for (int i = 0; i < 500; ++i) burst += std::string("\x89\x80\0\0\0\0", 6);
  Repeat(stop, 200, [&] {
    RawWs ws;
    if (!Welcomed(ws, port, 4096)) return;
    for (int k = 0; k < 100 && !stop; ++k) {
      if (::send(ws.fd(), burst.data(), burst.size(), MSG_NOSIGNAL) < 0) break;
    }
  });
}

void ClosesNobodyReads(std::uint16_t port, const std::atomic<bool>& stop) {
  const std::string change =
      Json{{"op", "set_room"}, {"props", {{"k", std::string(8000, 'x')}}}}.dump();
  std::vector<std::unique_ptr<RawWs>> held;
  // A new one every 50 ms: each brings 240 KB of changes, within its byte
  // burst, that come back unread.
  Repeat(stop, 40, [&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    auto ws = std::make_unique<RawWs>();
    if (!Welcomed(*ws, port, 4096)) return;
    ws->SendJson({{"op", "create"}, {"room", "stuck" + std::to_string(held.size())}});
    for (int i = 0; i < 30; ++i) ws->Send(0x1, change);
    for (int i = 0; i < 5; ++i) ws->Send(0x1, "not json");
    held.push_back(std::move(ws));  // never read, never closed by us
    if (held.size() > 20) held.erase(held.begin());
  });
}

void HoldsBeforeTheUpgrade(std::uint16_t port, const std::atomic<bool>& stop) {
  std::vector<std::unique_ptr<RawWs>> held;
  Repeat(stop, 400, [&] {
    auto ws = std::make_unique<RawWs>();
    if (ws->Connect(port)) {
      ::send(ws->fd(), "GET /room HTTP/1.1\r\n", 20, MSG_NOSIGNAL);  // and nothing more
      held.push_back(std::move(ws));
    }
    if (held.size() >= kHostileConnections) held.erase(held.begin());
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  });
}

void UpgradesWithBodies(std::uint16_t port, const std::atomic<bool>& stop) {
  const std::string body(256 * 1024, 'b');
  Repeat(stop, 200, [&] {
    RawWs ws;
    if (!ws.Connect(port)) return;
    ws.Request(RawWs::UpgradeRequest("/room", "Content-Length: 1048576\r\n") + body);
  });
}

void StuffsTheLobby(std::uint16_t port, const std::atomic<bool>& stop) {
  const std::string big(8000, 'p');
  Json keys = Json::array({"a", "b", "c", "d", "e", "f", "g", "h"});
  std::vector<std::unique_ptr<RawWs>> hosts;
  for (int r = 0; r < 16 && !stop; ++r) {
    auto h = std::make_unique<RawWs>();
    if (!Welcomed(*h, port)) continue;
    h->SendJson({{"op", "create"},
                 {"room", std::string(120, 'L') + std::to_string(r)},
                 {"options", {{"lobbyKeys", keys}, {"props", {{"a", big}}}}}});
    h->SendJson({{"op", "create"}, {"room", std::string(120, 'l') + std::to_string(r)}});
    hosts.push_back(std::move(h));
  }
  Repeat(stop, 400, [&] {
    RawWs ws;
    if (!Welcomed(ws, port, 4096)) return;
    for (int i = 0; i < 20; ++i) ws.SendJson({{"op", "join_lobby"}});
  });
}

void AsksForWhatItMayNotHave(std::uint16_t port, const std::atomic<bool>& stop) {
  Repeat(stop, 400, [&] {
    RawWs ws;
    if (!Welcomed(ws, port)) return;
    for (int i = 0; i < 400 && !stop; ++i) {
      if (!ws.SendJson({{"op", i % 2 ? "set_room" : "join"}, {"room", "nowhere"}})) break;
    }
  });
}

void TakesEverySlot(std::uint16_t port, const std::atomic<bool>& stop) {
  std::vector<std::unique_ptr<RawWs>> held;
  Repeat(stop, 1000, [&] {
    auto ws = std::make_unique<RawWs>();
    if (Welcomed(*ws, port)) {
      ws->SendJson({{"op", "create"}, {"room", "slot" + std::to_string(held.size())}});
      held.push_back(std::move(ws));
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
}

void SendsLargeCallsToASlowMaster(std::uint16_t port, const std::atomic<bool>& stop) {
  const std::string text(8000, 't');
  Repeat(stop, 20, [&] {
    RawWs master, sender;
    std::string room = "slow" + std::to_string(Clock::now().time_since_epoch().count());
    if (!Welcomed(master, port, 4096) || !Welcomed(sender, port)) return;
    master.SendJson({{"op", "create"}, {"room", room}});
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    sender.SendJson({{"op", "join"}, {"room", room}});
    for (int i = 0; i < 400 && !stop; ++i) {
      if (!sender.SendJson({{"op", "rpc"}, {"m", "Big"}, {"t", "master"}, {"a", text}})) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
}

void InjectsLogLines(std::uint16_t port, const std::atomic<bool>& stop) {
  Repeat(stop, 400, [&] {
    RawWs ws;
    if (!Welcomed(ws, port)) return;
    for (int i = 0; i < 10 && !stop; ++i) {
      ws.SendJson({{"op", "x\nFORGED line " + std::to_string(i)}});
      ws.SendJson({{"op", std::string(16'000, 'o')}});
    }
  });
}

void BreaksTheProtocol(std::uint16_t port, const std::atomic<bool>& stop) {
  Repeat(stop, 400, [&] {
    RawWs ws;
    if (!ws.Connect(port) || !ws.Upgrade()) return;
    ws.SendJson({{"op", "hello"}, {"app", "quiz"}, {"version", "1"}, {"nick", "\xE2\x80\xAEx"}});
    RawWs other;
    if (!Welcomed(other, port)) return;
    other.Send(0x2, "binary");
    other.Send(0x1, "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[");
    other.Send(0x8, std::string("\x03\xED", 2));
    other.EndsWithin(500);
  });
}

const Pattern kPatterns[] = {
    {"PingsWithoutReading", PingsWithoutReading},
    {"ClosesNobodyReads", ClosesNobodyReads},
    {"HoldsBeforeTheUpgrade", HoldsBeforeTheUpgrade},
    {"UpgradesWithBodies", UpgradesWithBodies},
    {"StuffsTheLobby", StuffsTheLobby},
    {"AsksForWhatItMayNotHave", AsksForWhatItMayNotHave},
    {"TakesEverySlot", TakesEverySlot},
    {"SendsLargeCallsToASlowMaster", SendsLargeCallsToASlowMaster},
    {"InjectsLogLines", InjectsLogLines},
    {"BreaksTheProtocol", BreaksTheProtocol},
};

class UnderAttack : public ::testing::TestWithParam<Pattern> {};

TEST_P(UnderAttack, AnHonestRoomKeepsPlayingWithinItsLatencyAndTheServerWithinItsMemory) {
  // One address: the room's four and at most 60 hostile connections.
  ServerProcess server({"--keepalive-timeout-ms", "60000", "--max-connections-per-address",
                        std::to_string(4 + kHostileConnections)});
  ASSERT_TRUE(server.ok());
  HonestRoom room(server.port());
  ASSERT_TRUE(room.Join());
  std::vector<double> quiet, loud;
  ASSERT_TRUE(room.PassCalls(kCalls, 20'000, quiet));
  long long rss = server.RssBytes();

  std::atomic<bool> stop{false};
  long long peak = rss;
  std::thread attacker([&] { GetParam().run(server.port(), stop); });
  std::thread watcher([&] {
    while (!stop) {
      peak = std::max(peak, server.RssBytes());
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // Calls for 2 s of the attack, at least kCalls.
  bool inOrder = true;
  auto until = Clock::now() + std::chrono::seconds(2);
  do {
    inOrder = room.PassCalls(kCalls, 30'000, loud) && inOrder;
  } while (inOrder && Clock::now() < until);
  stop = true;
  attacker.join();
  watcher.join();

  std::printf(
      "%s: p99 quiet %.0f us, under attack %.0f us; resident memory %lld -> peak %lld KiB\n",
      GetParam().name, Quantile(quiet, 0.99), Quantile(loud, 0.99), rss / 1024, peak / 1024);
  EXPECT_TRUE(inOrder) << "a call was lost, doubled or out of order, or a member dropped";
  EXPECT_TRUE(room.AllConnected());
  // The quiet figure is floored at 2 ms: on a shared machine a p99 below
  // that is noise, and ten times noise is no bound. Under the sanitizers
  // every frame costs several times as much, the attack's included; there
  // the floor is 10 ms.
  double quietP99 = std::max(Quantile(quiet, 0.99), kSanitized ? 10'000.0 : 2'000.0);
  EXPECT_LE(Quantile(loud, 0.99), 10 * quietP99)
      << "quiet p99 " << Quantile(quiet, 0.99) << " us, under attack " << Quantile(loud, 0.99)
      << " us";
  EXPECT_LE(peak - rss, kHostileConnections * kBytesPerConnection + kSlack)
      << "resident memory grew from " << rss << " to " << peak << " bytes";
}

INSTANTIATE_TEST_SUITE_P(Patterns, UnderAttack, ::testing::ValuesIn(kPatterns),
                         [](const ::testing::TestParamInfo<Pattern>& p) {
                           return std::string(p.param.name);
                         });

}  // namespace
}  // namespace nettest
