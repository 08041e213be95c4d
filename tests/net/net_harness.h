#pragma once
// Simulated devices against the realtime server, over either transport:
// the in-process loopback (one thread, manual clock, 10 ms per step) or
// WebSocket to a server on 127.0.0.1 running on a background thread. Pump()
// steps the world and services every client until a condition holds, within
// a bound (logical steps for the loopback, a real deadline for sockets).

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/clock.h"
#include "platform/core/log.h"
#include "platform/net/chat_client.h"
#include "platform/net/room_client.h"
#include "server/settings.h"

namespace nettest {

enum class Kind { Loopback, WebSocket };
std::string KindName(Kind kind);

class World {
 public:
  virtual ~World() = default;
  virtual Kind kind() const = 0;
  virtual ps::net::TransportFactory Rooms() = 0;
  virtual ps::net::TransportFactory Chats() = 0;
  virtual ps::net::TransportFactory Voices() = 0;
  virtual std::unique_ptr<ps::net::Transport> RawRoom() = 0;
  // One step: the loopback advances its clock and ticks the server.
  virtual void Step() = 0;
  virtual void StartWait() = 0;
  virtual bool TimeLeft() = 0;

  ps::ManualClock clock;  // the clients' clock (and the loopback server's)
  ps::Log log;
  std::shared_ptr<ps::CaptureSink> capture = std::make_shared<ps::CaptureSink>();
};

// Settings with WebSocket-friendly keep-alive: socket tests do not advance
// the clients' clock, so their clients never ping.
rt::Settings TestSettings(Kind kind);
std::unique_ptr<World> MakeWorld(Kind kind, const rt::Settings& settings);

// A device's room client with every callback written down as a short line.
class Device : public ps::net::RoomCallbacks {
 public:
  Device(World& world, std::string name);
  ~Device() override;

  ps::net::RoomClient client;
  std::string name;
  std::vector<std::string> events;
  // "Method<-sender:args" for every remote call that ran here.
  std::vector<std::string> calls;
  std::vector<ps::net::RoomInfo> lastRoomList;
  int roomLists = 0;

  void Handle(const std::string& method);
  bool Saw(const std::string& event) const;
  int ActorNumber() const;

  void OnConnectedToMaster() override { events.push_back("connected"); }
  void OnDisconnected(ps::net::DisconnectCause cause) override;
  void OnJoinedLobby() override { events.push_back("lobby"); }
  void OnLeftLobby() override { events.push_back("leftLobby"); }
  void OnRoomListUpdate(const std::vector<ps::net::RoomInfo>& rooms) override;
  void OnCreatedRoom() override { events.push_back("created"); }
  void OnCreateRoomFailed(const std::string& code, const std::string&) override {
    events.push_back("createFailed:" + code);
  }
  void OnJoinedRoom() override { events.push_back("joined"); }
  void OnJoinRoomFailed(const std::string& code, const std::string&) override {
    events.push_back("joinFailed:" + code);
  }
  void OnLeftRoom() override { events.push_back("leftRoom"); }
  void OnPlayerEnteredRoom(const ps::net::Player& p) override;
  void OnPlayerLeftRoom(const ps::net::Player& p) override;
  void OnMasterClientSwitched(const ps::net::Player& p) override;
};

std::string ArgsText(const ps::net::RpcArgs& args);

// Services every registered client once per step.
class Harness {
 public:
  explicit Harness(Kind kind, const rt::Settings& settings);
  explicit Harness(Kind kind) : Harness(kind, TestSettings(kind)) {}
  ~Harness();

  World& world() { return *world_; }
  Device& AddDevice(const std::string& name);
  void AddServiced(std::function<void()> service) { serviced_.push_back(std::move(service)); }
  void ServiceAll();
  bool Pump(const std::function<bool()>& done);
  // Connects every device (nickname = its name) and waits for all.
  bool ConnectAll(const std::string& app = "quiz", const std::string& version = "1");
  // Every device joins or creates `room` in the same step; waits for all.
  bool AllJoin(const std::string& room, int maxPlayers = 4);

  std::vector<std::unique_ptr<Device>> devices;

 private:
  std::unique_ptr<World> world_;
  std::vector<std::function<void()>> serviced_;
};

}  // namespace nettest
