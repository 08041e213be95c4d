// The WebSocket front's io loops: how many serve the rooms follows the
// load, and connections moving between loops keep every room's order.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/core/clock.h"
#include "platform/core/log.h"
#include "platform/net/room_client.h"
#include "platform/net/ws_transport.h"
#include "server/server.h"
#include "server/ws_server.h"
#include "tests/net/net_harness.h"

namespace nettest {
namespace {

// --- how many loops the load needs

struct Window {
  ps::Micros at;  // ms since the start
  std::vector<double> busy;
  int expect;          // active loops after this window
  ps::Micros run = 0;  // the rooms' loops' mean run, us
};

struct ScalerCase {
  const char* name;
  int maxLoops;
  std::vector<Window> windows;
};

std::vector<double> Even(int loops, double each) {
  return std::vector<double>(static_cast<std::size_t>(loops), each);
}

// A loop that works through a backlog for the whole window.
constexpr ps::Micros kStuck = 20'000;

class LoopScalerTest : public ::testing::TestWithParam<ScalerCase> {};

TEST_P(LoopScalerTest, FollowsTheLoad) {
  const ScalerCase& c = GetParam();
  rt::LoopScaler scaler(c.maxLoops);
  for (std::size_t i = 0; i < c.windows.size(); ++i) {
    const Window& w = c.windows[i];
    EXPECT_EQ(scaler.Next(w.at * 1000, w.busy, w.run), w.expect)
        << "window " << i << " at " << w.at;
  }
}

// `windows` windows of 20 ms, the one loop busy and with mean runs after
// `pattern` ({busy, run}) in turn; two loops from window `growsAt` on (-1:
// never).
std::vector<Window> OneLoop(const std::vector<std::pair<double, ps::Micros>>& pattern, int windows,
                            int growsAt) {
  std::vector<Window> out;
  for (int i = 0; i < windows; ++i) {
    const auto& [busy, run] = pattern[static_cast<std::size_t>(i) % pattern.size()];
    out.push_back({20 * (i + 1), {busy}, growsAt >= 0 && i >= growsAt ? 2 : 1, run});
  }
  return out;
}

// Windows of 20 ms in which the active loops are saturated, each third one
// doubling them, until all of `maxLoops` serve; then `rest`, its times
// counted from the last of those.
std::vector<Window> AllLoopsThen(int maxLoops, std::vector<Window> rest) {
  std::vector<Window> out;
  ps::Micros at = 0;
  for (int active = 1; active < maxLoops;) {
    for (int k = 1; k <= 3; ++k) {
      at += 20;
      int after = k == 3 ? std::min(2 * active, maxLoops) : active;
      out.push_back({at, Even(active, 1.0), after, kStuck});
      active = after;
    }
  }
  for (Window w : rest) {
    w.at += at;
    out.push_back(std::move(w));
  }
  return out;
}

INSTANTIATE_TEST_SUITE_P(
    Loads, LoopScalerTest,
    ::testing::Values(
        // A load one loop carries, at about 80 % busy with windows past 95 %
        // now and then, for a second.
        ScalerCase{"ALoadOneLoopCarriesStaysOnIt", 8,
                   OneLoop({{0.78, 150},
                            {0.74, 120},
                            {0.97, 600},
                            {0.76, 130},
                            {0.94, 450},
                            {0.78, 140},
                            {0.72, 90}},
                           50, -1)},
        // Near its whole time for a second and more, as fresh connections
        // start, but finishing each wakeup's work within a few hundred us.
        ScalerCase{
            "ALoadOneLoopBarelyCarriesStaysOnIt", 8,
            OneLoop({{0.97, 520}, {1.0, 1370}, {0.96, 640}, {1.0, 2000}, {0.93, 320}}, 70, -1)},
        // A burst of joins: two windows behind by several ms, then caught up.
        ScalerCase{"ABurstOneLoopWorksOffStaysOnIt",
                   8,
                   {{20, {0.8}, 1, 570},
                    {40, {0.97}, 1, 7600},
                    {60, {1.0}, 1, 6200},
                    {80, {0.88}, 1, 900},
                    {100, {0.86}, 1, 150},
                    {120, {0.97}, 1, 1200},
                    {140, {0.8}, 1, 200}}},
        ScalerCase{"ThreeWindowsBehindDoubleTheLoops",
                   8,
                   {{20, {0.5}, 1, 200},
                    {40, {0.98}, 1, 5100},
                    {60, {0.99}, 1, 9500},
                    {80, {1.0}, 2, 14300}}},
        ScalerCase{"ALoadJustPastOneLoopBringsASecondSoon", 8, OneLoop({{0.92, 6000}}, 10, 8)},
        // As many calls as the clients can make: one loop behind, then two,
        // then four loops that keep up at 70 % each, which stay.
        ScalerCase{"AClosedLoopTakesTheLoopsItNeeds",
                   8,
                   {{20, {1.0}, 1, kStuck},
                    {40, {1.0}, 1, kStuck},
                    {60, {1.0}, 2, kStuck},
                    {80, {0.02, 0.97, 0.98}, 2, 9000},
                    {100, {0.02, 0.99, 0.96}, 2, 11000},
                    {120, {0.01, 0.98, 0.99}, 4, 10500},
                    {140, {0.01, 0.71, 0.69, 0.72, 0.68}, 4, 700},
                    {160, {0.01, 0.75, 0.66, 0.70, 0.70}, 4, 900},
                    {1200, {0.01, 0.72, 0.70, 0.69, 0.71}, 4, 800},
                    {2400, {0.01, 0.70, 0.71, 0.74, 0.66}, 4, 800}}},
        // Two loops carrying a load one would carry at about 70 %: they hold;
        // once it ends, one loop serves again.
        ScalerCase{"TwoLoopsHoldThenGoBackToOne",
                   8,
                   {{20, {1.0}, 1, kStuck},
                    {40, {1.0}, 1, kStuck},
                    {60, {1.0}, 2, kStuck},
                    {80, {0.0, 0.44, 0.42}, 2, 300},
                    {1200, {0.0, 0.43, 0.45}, 2, 300},
                    {2400, {0.0, 0.02, 0.01}, 2},
                    {3400, {0.0, 0.02, 0.01}, 1}}},
        // Eight loops at a load one would carry at about 70 %: they stay.
        ScalerCase{"ALoadNearOneLoopKeepsAllOnceItHasThem", 8,
                   AllLoopsThen(8, {{20, Even(8, 0.145), 8},
                                    {1040, Even(8, 0.145), 8},
                                    {2140, Even(8, 0.145), 8}})},
        ScalerCase{"BetweenTheMarksTheLoopsHold", 4,
                   AllLoopsThen(4, {{20, Even(4, 0.25), 4},
                                    {1040, Even(4, 0.25), 4},
                                    {2140, Even(4, 0.25), 4}})},
        ScalerCase{"ALowLoadGoesBackToOneLoopAfterASecond", 8,
                   AllLoopsThen(8, {{20, Even(8, 0.05), 8},
                                    {840, Even(8, 0.05), 8},
                                    {1020, Even(8, 0.05), 1},
                                    {1040, {0.3}, 1},
                                    {1060, {0.96}, 1, kStuck}})},
        ScalerCase{"ABusyWindowRestartsTheWaitToShrink", 8,
                   AllLoopsThen(8, {{20, Even(8, 0.05), 8},
                                    {440, Even(8, 0.2), 8},
                                    {460, Even(8, 0.05), 8},
                                    {1040, Even(8, 0.05), 8},
                                    {1460, Even(8, 0.05), 1}})}),
    [](const ::testing::TestParamInfo<ScalerCase>& p) { return std::string(p.param.name); });

// --- moving rooms between loops while they play

constexpr int kLoops = 4;
constexpr int kRooms = 6;
constexpr int kCallsPerPhase = 20;  // per member

class MovingRooms : public ::testing::Test {
 protected:
  MovingRooms()
      : core_(Settings(), log_),
        ws_(core_, serverClock_, log_),
        io_(std::make_shared<ps::net::WsClientIo>()) {}

  static rt::Settings Settings() {
    rt::Settings s = TestSettings(Kind::WebSocket);
    s.ioThreads = kLoops;
    s.framesPerSecond = 1e6;
    s.frameBurst = 1e6;
    return s;
  }

  void SetUp() override {
    std::string error;
    ASSERT_TRUE(ws_.Listen("127.0.0.1", 0, error)) << error;
    thread_ = std::thread([this] { ws_.Run(); });
    ps::net::WsEndpoint ep;
    ep.port = ws_.port();
    ep.path = "/room";
    for (int i = 0; i < kRooms * 4; ++i) {
      members_.push_back(std::make_unique<ps::net::RoomClient>(
          ps::net::WebSocketTransportFactory(ep, io_), clock_, log_));
      int self = i;
      members_.back()->SetRpcHandler("Seq", [this, self](const ps::net::RpcCall& call) {
        seen_[static_cast<std::size_t>(self)].push_back(
            std::to_string(call.senderActor) + ":" +
            std::to_string(std::get<std::int32_t>(call.args)));
        ++deliveries_;
      });
      members_.back()->SetNickName("m" + std::to_string(i));
    }
    seen_.resize(members_.size());
  }

  void TearDown() override {
    members_.clear();
    ws_.Stop();
    if (thread_.joinable()) thread_.join();
  }

  // Services every client until `done`, within a real deadline.
  template <typename Done>
  bool Pump(Done done) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      for (auto& m : members_) m->Service();
      std::this_thread::yield();
    }
    return true;
  }

  // The connections sit on the `n` loops serving rooms only (the ones after
  // the first, unless all of them serve), and on more than one.
  bool HomedOn(int n) const {
    auto counts = ws_.ConnectionsPerLoop();
    const int all = static_cast<int>(counts.size());
    int used = 0;
    for (int i = 0; i < all; ++i) {
      bool serving = n >= all || (i >= 1 && i <= n);
      if (!serving && counts[static_cast<std::size_t>(i)] != 0) return false;
      if (counts[static_cast<std::size_t>(i)] != 0) ++used;
    }
    return n == 1 || used > 1;
  }

  ps::Log log_;
  ps::RealClock serverClock_;
  ps::ManualClock clock_;  // the clients': they never ping
  rt::Server core_;
  rt::WsServer ws_;
  std::shared_ptr<ps::net::WsClientIo> io_;
  std::thread thread_;
  std::vector<std::unique_ptr<ps::net::RoomClient>> members_;
  std::vector<std::vector<std::string>> seen_;  // per member: "sender:n" in arrival order
  long long deliveries_ = 0;
};

TEST_F(MovingRooms, RoomsKeepTheirOrderAndLoseNothingWhileTheLoopsServingThemChange) {
  ws_.PinActiveLoops(1);
  for (auto& m : members_) m->Connect("quiz", "1");
  ASSERT_TRUE(Pump([&] {
    for (auto& m : members_) {
      if (!m->IsConnectedAndReady()) return false;
    }
    return true;
  }));
  ps::net::RoomOptions options;
  options.maxPlayers = 4;
  for (std::size_t i = 0; i < members_.size(); ++i) {
    ASSERT_TRUE(members_[i]->JoinOrCreateRoom("room_" + std::to_string(i / 4), options));
  }
  ASSERT_TRUE(Pump([&] {
    for (auto& m : members_) {
      if (!m->InRoom() || m->PlayerList().size() != 4) return false;
    }
    return true;
  }));

  // Each phase: every member sends a burst to the others, and while it is
  // in flight the loops serving the rooms change.
  const std::vector<int> pins = {kLoops, 1, 3, 2, kLoops, 1};
  int sent = 0;
  for (int pin : pins) {
    for (int k = 0; k < kCallsPerPhase; ++k) {
      for (auto& m : members_) {
        ASSERT_TRUE(m->Rpc("Seq", ps::net::RpcTarget::Others, std::int32_t{sent + k}));
      }
    }
    sent += kCallsPerPhase;
    ws_.PinActiveLoops(pin);
    long long want = static_cast<long long>(members_.size()) * sent * 3;
    ASSERT_TRUE(Pump([&] { return deliveries_ == want && HomedOn(pin); }))
        << "pinned to " << pin << ": " << deliveries_ << " of " << want << " delivered";
    EXPECT_EQ(ws_.active_loops(), pin);
  }

  for (int room = 0; room < kRooms; ++room) {
    // Every member got each other member's calls once, in the order sent...
    for (int a = 0; a < 4; ++a) {
      const auto& got = seen_[static_cast<std::size_t>(room * 4 + a)];
      ASSERT_EQ(got.size(), static_cast<std::size_t>(3 * sent)) << "room " << room;
      for (int s = 1; s <= 4; ++s) {
        int next = 0;
        for (const auto& g : got) {
          if (g.rfind(std::to_string(s) + ":", 0) != 0) continue;
          EXPECT_EQ(g, std::to_string(s) + ":" + std::to_string(next)) << "room " << room;
          ++next;
        }
      }
    }
    // ...and every two members saw the others' calls in one order.
    auto without = [](const std::vector<std::string>& calls, int a, int b) {
      std::vector<std::string> out;
      for (const auto& c : calls) {
        if (c.rfind(std::to_string(a) + ":", 0) != 0 && c.rfind(std::to_string(b) + ":", 0) != 0) {
          out.push_back(c);
        }
      }
      return out;
    };
    for (int a = 0; a < 4; ++a) {
      for (int b = a + 1; b < 4; ++b) {
        auto actorA = members_[static_cast<std::size_t>(room * 4 + a)]->LocalPlayer()->actorNumber;
        auto actorB = members_[static_cast<std::size_t>(room * 4 + b)]->LocalPlayer()->actorNumber;
        EXPECT_EQ(without(seen_[static_cast<std::size_t>(room * 4 + a)], actorA, actorB),
                  without(seen_[static_cast<std::size_t>(room * 4 + b)], actorA, actorB))
            << "room " << room << ", members " << a << " and " << b;
      }
    }
  }
}

}  // namespace
}  // namespace nettest
