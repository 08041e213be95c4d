#pragma once
// SessionNet: the device's room client and its current chat client, serviced
// once per frame (at the start of the frame's input step), so that every
// callback and remote call reaches the game on the main thread in a frame.
// One per device (Device::Service), kept across scene loads: after a reload
// the room client is still connected and in its room.
//
// Ownership of callbacks: room listeners and remote-call handlers are added
// with the component that owns them and end with it. A destroyed owner is
// never called (its entries are dropped at the next dispatch), so a scene
// reload leaves nothing dangling, and the new scene's components simply add
// theirs (a handler for a method replaces the earlier one).
//
// Chat: at most one chat client at a time. NewChat replaces the current one;
// the replaced client is destroyed at once and never calls back.
//
// Time: the client's keep-alive runs on the device's unscaled time.
// Thread: main thread only.

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/net/chat_client.h"
#include "platform/net/room_client.h"
#include "platform/scene/component.h"
#include "platform/scene/device.h"

namespace pawnstride {

// The device's unscaled time as a clock for the realtime clients.
class DeviceClock : public ps::Clock {
 public:
  explicit DeviceClock(const ps::Device& device) : device_(device) {}
  ps::Micros Now() override;

 private:
  const ps::Device& device_;
};

struct SessionNetConfig {
  ps::net::TransportFactory rooms;
  ps::net::TransportFactory chats;
  std::string roomAppId = "pawnstride";
  std::string chatAppId = "pawnstride-chat";
  ps::net::LinkSettings link;
};

class SessionNet : public ps::FrameSystem, private ps::net::RoomCallbacks {
 public:
  SessionNet(ps::Device& device, SessionNetConfig config);
  ~SessionNet() override;
  SessionNet(const SessionNet&) = delete;
  SessionNet& operator=(const SessionNet&) = delete;

  // The device's instance, made on first use with `config`, or null when
  // none was made and no config is given.
  static SessionNet* Of(ps::Device& device);
  static SessionNet& Install(ps::Device& device, SessionNetConfig config);

  ps::net::RoomClient& room() { return *room_; }
  const SessionNetConfig& config() const { return config_; }

  // Room callbacks of `owner`'s lifetime.
  void AddRoomListener(ps::Component* owner, ps::net::RoomCallbacks* listener);
  // The handler of `method` while `owner` lives.
  void SetRpcHandler(ps::Component* owner, const std::string& method, ps::net::RpcHandler handler);

  // A new chat client for `listener` (which must outlive it or replace it
  // first), replacing the current one.
  ps::net::ChatClient& NewChat(ps::net::ChatListener& listener);
  ps::net::ChatClient* chat() { return chat_.get(); }
  // Drops the chat client of `listener`, if it is the current one.
  void DropChat(const ps::net::ChatListener& listener);

  void Input() override;

 private:
  struct Listener {
    ps::Ref<ps::Component> owner;
    ps::net::RoomCallbacks* target;
  };
  template <typename F>
  void Each(F&& f);

  void OnConnectedToMaster() override;
  void OnDisconnected(ps::net::DisconnectCause cause) override;
  void OnJoinedLobby() override;
  void OnLeftLobby() override;
  void OnRoomListUpdate(const std::vector<ps::net::RoomInfo>& rooms) override;
  void OnLobbyStatisticsUpdate(const ps::net::LobbyStatistics& stats) override;
  void OnCreatedRoom() override;
  void OnCreateRoomFailed(const std::string& code, const std::string& message) override;
  void OnJoinedRoom() override;
  void OnJoinRoomFailed(const std::string& code, const std::string& message) override;
  void OnLeftRoom() override;
  void OnPlayerEnteredRoom(const ps::net::Player& player) override;
  void OnPlayerLeftRoom(const ps::net::Player& player) override;
  void OnMasterClientSwitched(const ps::net::Player& player) override;
  void OnVoiceToken(const std::string& action, const std::string& account,
                    const std::string& channel, const std::string& token) override;

  ps::Device& device_;
  SessionNetConfig config_;
  DeviceClock clock_;
  std::unique_ptr<ps::net::RoomClient> room_;
  std::vector<Listener> listeners_;
  std::unordered_map<std::string, ps::Ref<ps::Component>> handlerOwners_;
  std::unique_ptr<ps::net::ChatClient> chat_;
  const ps::net::ChatListener* chatListener_ = nullptr;
};

}  // namespace pawnstride
