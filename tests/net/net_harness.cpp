/*
 * Runs test devices against a server over either transport and reports what each device saw.
 * MakeWorld picks the world; a Harness owns it together with the devices, and Pump alternates one
 * world step with one round of servicing until a condition holds. The loopback world does its
 * server work inside Step, while the socket world's server runs on its own thread and Step merely
 * yields. Devices turn callbacks and remote calls into text lines that tests compare.
 */
#include "tests/net/net_harness.h"

#include <chrono>

#include "platform/net/ws_transport.h"
#include "server/loopback.h"
#include "server/server.h"
#include "server/ws_server.h"

namespace nettest {

std::string KindName(Kind kind) {
  return kind == Kind::Loopback ? "Loopback" : "WebSocket";
}

namespace {

class LoopbackWorld : public World {
 public:
  explicit LoopbackWorld(const rt::Settings& settings) : hub_(settings, clock, log) {}
  Kind kind() const override { return Kind::Loopback; }
  ps::net::TransportFactory Rooms() override { return hub_.RoomTransports(); }
  ps::net::TransportFactory Chats() override { return hub_.ChatTransports(); }
  ps::net::TransportFactory Voices() override { return hub_.VoiceTransports(); }
  std::unique_ptr<ps::net::Transport> RawRoom() override {
    return hub_.MakeTransport(rt::ServiceKind::Room);
  }
  void Step() override {
    clock.AdvanceMicros(10'000);
    hub_.Tick();
    ++steps_;
  }
  void StartWait() override { steps_ = 0; }
  // Steps count from the last StartWait, so a wait that never succeeds ends after its 3000th step,
  // however long that takes in real time.
  bool TimeLeft() override { return steps_ < 3000; }  // 30 s of logical time

 private:
  rt::LoopbackHub hub_;
  int steps_ = 0;
};

class SocketWorld : public World {
 public:
  explicit SocketWorld(const rt::Settings& settings)
      : core_(settings, log),
        ws_(core_, serverClock_, log),
        io_(std::make_shared<ps::net::WsClientIo>()) {
    std::string error;
    // Port 0 lets the system choose a free port, so the real one is known only after Listen. A
    // failure throws before the thread starts, leaving nothing to join.
    if (!ws_.Listen("127.0.0.1", 0, error)) throw std::runtime_error(error);
    port_ = ws_.port();
    thread_ = std::thread([this] { ws_.Run(); });
  }
  ~SocketWorld() override {
    // Run has to return before the join can finish, and the join must come before the members go:
    // the thread uses ws_, and destroying a joinable std::thread terminates the process.
    ws_.Stop();
    thread_.join();
  }
  Kind kind() const override { return Kind::WebSocket; }
  ps::net::TransportFactory Rooms() override {
    return ps::net::WebSocketTransportFactory(Endpoint("/room"), io_);
  }
  ps::net::TransportFactory Chats() override {
    return ps::net::WebSocketTransportFactory(Endpoint("/chat"), io_);
  }
  ps::net::TransportFactory Voices() override {
    return ps::net::WebSocketTransportFactory(Endpoint("/voice"), io_);
  }
  std::unique_ptr<ps::net::Transport> RawRoom() override {
    return ps::net::MakeWebSocketTransport(Endpoint("/room"), io_);
  }
  void Step() override { std::this_thread::yield(); }
  // Waiting on sockets: a real deadline, never a fixed sleep.
  void StartWait() override {
    deadline_ = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  }
  bool TimeLeft() override { return std::chrono::steady_clock::now() < deadline_; }

 private:
  ps::net::WsEndpoint Endpoint(const char* path) const {
    ps::net::WsEndpoint e;
    e.port = port_;
    e.path = path;
    return e;
  }

  // Order matters: ws_ is built from core_ and serverClock_, so both are declared before it and
  // destroyed after it.
  ps::RealClock serverClock_;
  rt::Server core_;
  rt::WsServer ws_;
  std::shared_ptr<ps::net::WsClientIo> io_;
  std::uint16_t port_ = 0;
  std::thread thread_;
  std::chrono::steady_clock::time_point deadline_;
};

}  // namespace

rt::Settings TestSettings(Kind kind) {
  rt::Settings s;
  // Only the socket server runs on a real clock while its clients' clock stands still; in the
  // loopback both share the clock that Step advances.
  if (kind == Kind::WebSocket) s.keepAliveTimeout = 60'000'000;
  // Every test client comes from 127.0.0.1.
  s.maxConnectionsPerAddress = 1000;
  s.maxRoomsPerAddress = 1000;
  return s;
}

std::unique_ptr<World> MakeWorld(Kind kind, const rt::Settings& settings) {
  std::unique_ptr<World> w;
  if (kind == Kind::Loopback) {
    w = std::make_unique<LoopbackWorld>(settings);
  } else {
    w = std::make_unique<SocketWorld>(settings);
  }
  w->log.AddSink(w->capture);
  return w;
}

// Quotes keep the text '5' apart from the number 5. Two texts a and b give 'a','b', and any other
// kind of argument gives a dash.
std::string ArgsText(const ps::net::RpcArgs& args) {
  if (const auto* i = std::get_if<std::int32_t>(&args)) return std::to_string(*i);
  if (const auto* s = std::get_if<std::string>(&args)) return "'" + *s + "'";
  if (const auto* two = std::get_if<ps::net::TwoTexts>(&args)) {
    return "'" + two->first + "','" + two->second + "'";
  }
  return "-";
}

Device::Device(World& world, std::string n)
    : client(world.Rooms(), world.clock, world.log), name(std::move(n)) {
  client.AddCallbackTarget(this);
}

Device::~Device() {
  // The members declared after client are destroyed before it, so the callbacks are detached while
  // events and the other records still exist.
  client.RemoveCallbackTarget(this);
}

void Device::Handle(const std::string& method) {
  // The handler holds this, so a Device must stay at one address. A call "Seq" from actor 2 with
  // the number 5 is recorded as Seq<-2:5.
  client.SetRpcHandler(method, [this](const ps::net::RpcCall& call) {
    calls.push_back(call.method + "<-" + std::to_string(call.senderActor) + ":" +
                    ArgsText(call.args));
  });
}

bool Device::Saw(const std::string& event) const {
  for (const auto& e : events) {
    if (e == event) return true;
  }
  return false;
}

int Device::ActorNumber() const {
  const auto* p = client.LocalPlayer();
  // 0 stands for having no local player.
  return p ? p->actorNumber : 0;
}

void Device::OnDisconnected(ps::net::DisconnectCause cause) {
  events.push_back("disconnected:" + std::string(ps::net::DisconnectCauseName(cause)));
}

void Device::OnRoomListUpdate(const std::vector<ps::net::RoomInfo>& rooms) {
  lastRoomList = rooms;
  ++roomLists;
}

void Device::OnPlayerEnteredRoom(const ps::net::Player& p) {
  // The list size is taken during the callback: entered:3:3 means actor 3 came in and the list
  // then held three players.
  events.push_back("entered:" + std::to_string(p.actorNumber) + ":" +
                   std::to_string(client.PlayerList().size()));
}

void Device::OnPlayerLeftRoom(const ps::net::Player& p) {
  events.push_back("playerLeft:" + std::to_string(p.actorNumber));
}

void Device::OnMasterClientSwitched(const ps::net::Player& p) {
  events.push_back("master:" + std::to_string(p.actorNumber));
}

Harness::Harness(Kind kind, const rt::Settings& settings) : world_(MakeWorld(kind, settings)) {}

Harness::~Harness() {
  // Devices are built on the world's clock and log, yet world_ is declared after devices and would
  // be destroyed first, so they are cleared by hand.
  devices.clear();
  serviced_.clear();
}

Device& Harness::AddDevice(const std::string& name) {
  devices.push_back(std::make_unique<Device>(*world_, name));
  return *devices.back();
}

void Harness::ServiceAll() {
  for (auto& d : devices) d->client.Service();
  for (auto& s : serviced_) s();
}

// At least one step and one servicing round precede the first check. The condition is tested
// before the time, so success on the very last step still counts.
bool Harness::Pump(const std::function<bool()>& done) {
  world_->StartWait();
  while (true) {
    world_->Step();
    ServiceAll();
    if (done()) return true;
    if (!world_->TimeLeft()) return false;
  }
}

bool Harness::ConnectAll(const std::string& app, const std::string& version) {
  for (auto& d : devices) {
    d->client.SetNickName(d->name);
    if (!d->client.Connect(app, version)) return false;
  }
  return Pump([&] {
    for (auto& d : devices) {
      if (!d->client.IsConnectedAndReady()) return false;
    }
    return true;
  });
}

bool Harness::AllJoin(const std::string& room, int maxPlayers) {
  ps::net::RoomOptions options;
  options.maxPlayers = maxPlayers;
  for (auto& d : devices) {
    if (!d->client.JoinOrCreateRoom(room, options)) return false;
  }
  return Pump([&] {
    for (auto& d : devices) {
      if (!d->client.InRoom()) return false;
      // The count must equal the number of devices, so the wait also covers everyone learning of
      // the later joiners, and fails if an outsider stays in the room.
      if (d->client.PlayerList().size() != devices.size()) return false;
    }
    return true;
  });
}

}  // namespace nettest
