#pragma once
// Client of the realtime room service: connect with an app id and a game
// version, the default lobby and its room list, rooms joined or created by
// name, the room's players and master client, room properties, and remote
// calls by method name.
//
// Thread: main thread only. Every callback and every received remote call runs
// inside Service(), which the game calls once per frame; the one exception is
// a call addressed to all, or to the master by the master, which also runs on
// the sender at once, inside Rpc(). Operations return false when they are not
// possible in the current state; nothing is sent then.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/core/clock.h"
#include "platform/core/log.h"
#include "platform/net/codec.h"
#include "platform/net/link.h"
#include "platform/net/names.h"
#include "platform/net/transport.h"

namespace ps::net {

using Properties = std::map<std::string, std::string>;

struct Player {
  int actorNumber = 0;  // 1, 2, ... in join order; unique within the room
  std::string nickName;
  std::string userId;
};

struct RoomOptions {
  bool isVisible = true;
  bool isOpen = true;
  int maxPlayers = 0;  // 0: the server's limit
  Properties customProperties;
  std::vector<std::string> lobbyProperties;  // keys shown in the lobby's room list
};

// One entry of the lobby's room list.
struct RoomInfo {
  std::string name;
  bool isOpen = true;
  bool isVisible = true;
  int playerCount = 0;
  int maxPlayers = 0;
  Properties customProperties;  // only the lobby-listed keys
};

struct LobbyStatistics {
  int rooms = 0;  // every room of this app and version, hidden ones too
  int playersInRooms = 0;
  int playersOnMaster = 0;  // connected, not in a room
};

struct Room {
  std::string name;
  bool isOpen = true;
  bool isVisible = true;
  int maxPlayers = 0;
  Properties customProperties;
  std::vector<std::string> lobbyProperties;
  std::vector<Player> players;  // join order, the same on every member
  int masterClientId = 0;       // actor number
  int playerCount() const { return static_cast<int>(players.size()); }
};

// One observed-state update of a view, from another member.
struct StateUpdate {
  int view = 0;
  std::vector<float> values;
  int senderActor = 0;  // stamped by the server
};
using StateHandler = std::function<void(const StateUpdate&)>;

struct RpcCall {
  std::string method;
  RpcArgs args;
  int senderActor = 0;  // stamped by the server (our own number for local runs)
};
using RpcHandler = std::function<void(const RpcCall&)>;

// Callbacks; every one has an empty default.
class RoomCallbacks {
 public:
  virtual ~RoomCallbacks() = default;
  virtual void OnConnectedToMaster() {}
  virtual void OnDisconnected(DisconnectCause /*cause*/) {}
  virtual void OnJoinedLobby() {}
  virtual void OnLeftLobby() {}
  virtual void OnRoomListUpdate(const std::vector<RoomInfo>& /*rooms*/) {}
  virtual void OnLobbyStatisticsUpdate(const LobbyStatistics& /*stats*/) {}
  virtual void OnCreatedRoom() {}
  virtual void OnCreateRoomFailed(const std::string& /*code*/, const std::string& /*message*/) {}
  virtual void OnJoinedRoom() {}
  virtual void OnJoinRoomFailed(const std::string& /*code*/, const std::string& /*message*/) {}
  virtual void OnLeftRoom() {}
  virtual void OnPlayerEnteredRoom(const Player& /*player*/) {}
  virtual void OnPlayerLeftRoom(const Player& /*player*/) {}
  virtual void OnMasterClientSwitched(const Player& /*newMaster*/) {}
  virtual void OnRoomPropertiesUpdate(const Properties& /*changed*/) {}
  virtual void OnPlayerPropertiesUpdate(const Player& /*player*/) {}
  // The answer to RequestVoiceToken: a token for `action` ("login" or
  // "join") of `account` (the server names a login's) in the voice channel
  // of this member's room.
  virtual void OnVoiceToken(const std::string& /*action*/, const std::string& /*account*/,
                            const std::string& /*channel*/, const std::string& /*token*/) {}
};

class RoomClient : private Link::Handler {
 public:
  RoomClient(TransportFactory factory, Clock& clock, Log& log);
  ~RoomClient() override;
  RoomClient(const RoomClient&) = delete;
  RoomClient& operator=(const RoomClient&) = delete;

  // Targets are not owned; remove one before it dies. Callbacks run in the
  // order the targets were added.
  void AddCallbackTarget(RoomCallbacks* target);
  void RemoveCallbackTarget(RoomCallbacks* target);
  // One handler per method name; a later one replaces the earlier.
  void SetRpcHandler(std::string method, RpcHandler handler);
  void RemoveRpcHandler(const std::string& method);

  void set_link_settings(const LinkSettings& settings) { link_.set_settings(settings); }

  // --- connection
  bool Connect(std::string appId, std::string gameVersion);
  void Disconnect();
  // Cuts the connection as a lost network would (fault injection).
  void SimulateConnectionLoss();
  void Service();

  ClientState State() const { return state_; }
  bool IsConnected() const { return state_ != ClientState::Disconnected; }
  bool IsConnectedAndReady() const;
  bool InLobby() const { return state_ == ClientState::JoinedLobby; }
  bool InRoom() const { return state_ == ClientState::Joined; }
  DisconnectCause LastDisconnectCause() const { return lastCause_; }
  const std::string& AppId() const { return appId_; }
  const std::string& GameVersion() const { return gameVersion_; }
  const std::string& UserId() const { return userId_; }
  // Proof for the chat service that a chat user id belongs to this member
  // (see ChatClient::Connect); empty until connected. A secret: never log it.
  const std::string& ChatToken() const { return chatToken_; }

  // Visible to every member of the room; may be set before connecting.
  void SetNickName(std::string nick);
  const std::string& NickName() const { return nick_; }

  // --- lobby
  bool JoinLobby();
  bool LeaveLobby();
  const std::vector<RoomInfo>& RoomList() const { return roomList_; }
  const LobbyStatistics& Statistics() const { return stats_; }
  int CountOfRooms() const { return stats_.rooms; }

  // --- rooms
  bool JoinRoom(std::string name);
  bool CreateRoom(std::string name, const RoomOptions& options = {});
  bool JoinOrCreateRoom(std::string name, const RoomOptions& options = {});
  bool LeaveRoom();
  // Null unless in a room.
  const Room* CurrentRoom() const { return InRoom() ? &room_ : nullptr; }
  const std::vector<Player>& PlayerList() const { return room_.players; }
  const Player* LocalPlayer() const;
  const Player* MasterClient() const;
  bool IsMasterClient() const;
  // Room settings; only the master client may change them.
  bool SetRoomOpen(bool open);
  bool SetRoomVisible(bool visible);
  // Merges into the room's properties; an empty value removes the key.
  bool SetCustomProperties(const Properties& changes);
  bool SetLobbyProperties(std::vector<std::string> keys);

  // --- remote calls
  // Reliable, in one order per room. Dropped (false, with a log line)
  // outside a room or with an invalid method name.
  bool Rpc(std::string_view method, RpcTarget target, RpcArgs args = {});

  // --- observed state
  // Sends `values` (at most kMaxStateValues finite numbers) as the state of
  // `view` to every other member of the room, in the room's one order with
  // the remote calls; the sender is not called. How often is the sender's
  // choice (see docs/PROTOCOL.md for the game's rate). False, with a log
  // line, outside a room or for an invalid view or values.
  bool SendState(int view, const std::vector<float>& values);
  // Asks the room service for a voice token (OnVoiceToken answers); only in
  // a room. A login names no account: the answer names the member's new
  // one. A join names the account it is for, one of this member's.
  bool RequestVoiceToken(const std::string& action, const std::string& account = {});
  // One handler per view; a later one replaces the earlier. Updates of a
  // view without a handler are dropped.
  void SetStateHandler(int view, StateHandler handler);
  void RemoveStateHandler(int view);

 private:
  void OnLinkFrame(const std::string& op, const Json& body) override;
  void OnLinkClosed(DisconnectCause cause) override;
  bool SendJoin(const char* op, std::string name, const RoomOptions* options);
  bool SendSetRoom(Json body);
  void HandleJoined(const Json& body);
  void HandleRoomList(const Json& body);
  void HandlePlayerLeft(const Json& body);
  void HandleRoomChanged(const Json& body);
  void Invoke(const RpcCall& call);
  template <typename F>
  void Each(F&& f);

  Link link_;
  Log& log_;
  ClientState state_ = ClientState::Disconnected;
  ClientState stateBeforeJoin_ = ClientState::ConnectedToMaster;
  DisconnectCause lastCause_ = DisconnectCause::None;
  std::string appId_, gameVersion_, userId_, nick_, chatToken_;
  std::vector<RoomInfo> roomList_;
  LobbyStatistics stats_;
  Room room_;
  int localActor_ = 0;
  std::vector<RoomCallbacks*> targets_;
  std::unordered_map<std::string, RpcHandler> handlers_;
  std::unordered_map<int, StateHandler> stateHandlers_;
};

}  // namespace ps::net
