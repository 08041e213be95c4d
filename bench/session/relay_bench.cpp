// A room of four plays 1,000 turns through the real relays (ServerManager,
// ClientManager) and real boards on a fast manual clock, the four devices'
// room clients talking WebSocket to a server on 127.0.0.1 run as a child
// process: pawnstride-server, then the Node relay of bench/net/node, on the
// same match (same seeds). Pins stay short of the end (answers turn wrong
// near it), so the match goes on for the whole count of turns. Reported per server: turns, calls
// relayed, the server process's CPU time (user + system, /proc/PID/stat) over the match and per
// turn, and the ratio ours / Node's (goal: at most 0.3).
//
// Usage: bench_session_relay [--turns 1000] [--peer both|ours|node] [--server PATH]
//                            [--node-relay PATH]
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/common/bench_process.h"
#include "match/board/board_rules.h"
#include "match/board/board_scene.h"
#include "match/board/game.h"
#include "match/board/turn_engine.h"
#include "platform/net/ws_transport.h"
#include "session/net/session_net.h"
#include "session/relay/relays.h"
#include "tests/match/stand_in.h"

namespace pawnstride::test {
namespace {

using ps::bench::Child;
using ps::bench::FreePort;
using ps::bench::Spawn;

struct Result {
  bool ok = false;
  std::uint64_t turns = 0;
  std::int64_t frames = 0;
  double cpu = 0, wall = 0;
  int disagreements = 0;
};

// Counts turn updates whose positions differ from the receiver's board.
class Checker : public ps::Component {
 public:
  Game* game = nullptr;
  int* disagreements = nullptr;
  void Start() override {
    Subscribe<RXMsg>([this](const RXMsg& msg) {
      const auto* pins = msg.data().As<PlayerPinsData>();
      if (msg.msgID() == MSG_ID::CC_RECEIVE_UPDATE_TURN_WAIT && pins &&
          IsValidSeat(pins->playerID) && game->pp(pins->playerID) != pins->pinsID)
        ++*disagreements;
    });
  }
};

Result Run(const std::vector<std::string>& serverArgv, std::uint16_t port, std::uint64_t turns) {
  Result r;
  Child server;
  if (!Spawn(server, serverArgv)) return r;
  if (!ps::bench::WaitForPort(port, std::chrono::seconds(5))) return r;
  auto io = std::make_shared<ps::net::WsClientIo>();
  ps::net::WsEndpoint endpoint;
  endpoint.port = port;
  endpoint.path = "/room";
  ps::test::World world(4, 77);
  StandInNetwork net;
  ps::Random answers(78);
  for (int i = 0; i < 4; ++i) {
    ps::Device& d = world.device(i);
    SessionNetConfig config;
    config.rooms = ps::net::WebSocketTransportFactory(endpoint, io);
    config.link.serverTimeout = 600'000'000;  // logical time runs ahead of the sockets
    SessionNet::Install(d, std::move(config));
    MatchDevice m;
    m.device = &d;
    d.CreateObject("ServerManager")->AddComponent<ServerManager>();
    ps::GameObject* relayObject = d.CreateObject("ClientManager");
    auto* client = relayObject->AddComponent<ClientManager>();
    ps::GameObject* services = d.CreateObject("QuizStandIn");
    m.quiz = services->AddComponent<StandInQuiz>();
    m.quiz->answerDelay = 1.0;
    // Right 70 % of the time while the seat is far from the end, then wrong:
    // nobody finishes, so 1,000 turns fit in one match of full turns.
    m.quiz->judge = [&answers, &d] {
      Game* game = Game::instance(d);
      const int seat = game && game->player ? game->player->pl_ID : 0;
      if (IsValidSeat(seat))
        for (int p : game->pp(seat))
          if (p >= 45) return false;
      return answers.Value() < 0.7f;
    };
    services->AddComponent<StandInTexts>();
    m.ads = services->AddComponent<StandInAds>();
    m.board = BuildBoardScene(d);
    client->board = m.board;
    AddMatchCountdowns(*relayObject, m.board);
    m.turnTimer = relayObject->GetComponent<PlayerTurnTimer>();
    m.turnTimer->_countdownTime = 6;
    auto* checker = relayObject->AddComponent<Checker>();
    checker->game = m.board.game;
    checker->disagreements = &r.disagreements;
    net.devices.push_back(m);
  }
  auto pump = [&](const std::function<bool()>& done, int seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done() && std::chrono::steady_clock::now() < end) {
      world.Step(1.0 / 30.0);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return done();
  };
  // One after the other. A seat needs a nickname ending in the member's user
  // id: the Node relay numbers users 1, 2, ... and takes the nickname only
  // with the hello; our server gives its own ids and takes a later nickname.
  for (int i = 0; i < 4; ++i) {
    auto& room = SessionNet::Of(world.device(i))->room();
    room.SetNickName("player" + std::to_string(i + 1) + "_" + std::to_string(i + 1));
    room.Connect("pawnstride", "1");
    if (!pump([&] { return room.IsConnectedAndReady(); }, 10)) {
      std::fprintf(stderr, "device %d: not connected\n", i + 1);
      return r;
    }
    if (room.UserId() != std::to_string(i + 1))
      room.SetNickName("player" + std::to_string(i + 1) + "_" + room.UserId());
    net.devices[static_cast<std::size_t>(i)].quiz->user->username = room.NickName();
    ps::net::RoomOptions options;
    options.maxPlayers = 4;
    room.JoinOrCreateRoom("Pawnstride_Bench_1", options);
    if (!pump([&] { return room.InRoom(); }, 10)) {
      std::fprintf(stderr, "device %d: not in the room\n", i + 1);
      return r;
    }
  }
  if (!pump([&] { return SessionNet::Of(world.device(0))->room().PlayerList().size() == 4; }, 10))
    return r;
  RXMsg::Publish(world.device(0), RXMsg::Create(MSG_ID::CC_LOAD_LUDO_GAME));
  if (!pump(
          [&] {
            for (auto& m : net.devices)
              if (!ClientManager::Instance(*m.device)->gameScriptRef) return false;
            return true;
          },
          10))
    return r;
  for (auto& m : net.devices) m.board.game->ShowHideRules(false);
  AutoPlayers players(79, 0.05);
  const Manager& manager = *net.devices[0].board.manager;
  const double cpu0 = ps::bench::ProcessCpuSeconds(server.pid);
  const auto wall0 = std::chrono::steady_clock::now();
  while (manager.turnSerial() < turns && r.frames < 4'000'000) {
    players.Act(net);
    world.Step(1.0 / 30.0);
    std::this_thread::sleep_for(std::chrono::microseconds(100));
    ++r.frames;
  }
  r.cpu = ps::bench::ProcessCpuSeconds(server.pid) - cpu0;
  r.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
  r.turns = manager.turnSerial();
  r.ok = r.turns >= turns;
  return r;
}

void Print(const char* name, const Result& r) {
  std::printf(
      "%-18s %s turns %llu frames %lld wall %.1f s  server cpu %.3f s = %.1f us/turn  "
      "disagreements %d\n",
      name, r.ok ? "ok  " : "FAIL", static_cast<unsigned long long>(r.turns),
      static_cast<long long>(r.frames), r.wall, r.cpu,
      r.turns ? r.cpu * 1e6 / static_cast<double>(r.turns) : 0.0, r.disagreements);
}

}  // namespace
}  // namespace pawnstride::test

int main(int argc, char** argv) {
  using namespace pawnstride::test;
  std::uint64_t turns = 1000;
  std::string server = PAWNSTRIDE_SERVER_EXE, relay = PAWNSTRIDE_NODE_RELAY, peer = "both";
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string k = argv[i], v = argv[i + 1];
    if (k == "--turns") turns = std::stoull(v);
    if (k == "--server") server = v;
    if (k == "--node-relay") relay = v;
    if (k == "--peer") peer = v;
  }
  Result ours, node;
  const std::uint16_t ourPort = FreePort();
  if (peer != "node")
    ours = Run({server, "--listen", "127.0.0.1:" + std::to_string(ourPort), "--frames-per-second",
                "100000", "--frame-burst", "100000"},
               ourPort, turns);
  if (peer != "node") Print("pawnstride-server", ours);
  const std::uint16_t nodePort = FreePort();
  if (peer != "ours")
    node = Run({"env", "NODE_PATH=/usr/share/nodejs", "node", relay, std::to_string(nodePort)},
               nodePort, turns);
  if (peer != "ours") Print("node ws relay", node);
  if (ours.ok && node.ok && node.cpu > 0)
    std::printf("server cpu per turn: ours %.2fx the node relay's (goal <= 0.3)\n",
                (ours.cpu / static_cast<double>(ours.turns)) /
                    (node.cpu / static_cast<double>(node.turns)));
  return (peer == "node" || ours.ok) && (peer == "ours" || node.ok) ? 0 : 1;
}
