/*
 * Keeps a member's view of the connection, lobby and room as one state machine in state_. Requests
 * check state_, send a JSON frame through link_ and usually move to a waiting state; the server's
 * answer comes back through Service and OnLinkFrame, which checks state_ again, updates room_ or
 * roomList_ and then tells the callback targets. Frames that do not fit the current state are
 * mostly dropped. State is changed before the targets are called, so a callback may start the next
 * operation itself, and code that runs after a round of callbacks checks state_ again.
 */
#include "platform/net/room_client.h"

#include "platform/net/voice_names.h"

#include <algorithm>

namespace ps::net {

namespace {

constexpr std::size_t kAnySize = 1 << 20;
constexpr std::size_t kMaxMethodName = 64;

// The bounds given to ReadInt, 0 to 1 << 30, fit in an int, so the cast cannot change a value
// within them. The result of ReadInt is ignored, so callers cannot tell a failed read from a
// number.
int Int(const Json& obj, const char* key) {
  std::int64_t v = 0;
  ReadInt(obj, key, 0, 1 << 30, v);
  return static_cast<int>(v);
}

bool Bool(const Json& obj, const char* key, bool fallback) {
  bool v = fallback;
  ReadBool(obj, key, v);
  return v;
}

// A missing or non-object entry gives an empty map, and members that are not strings are skipped
// one by one without failing the rest.
Properties ReadProps(const Json& obj, const char* key) {
  Properties props;
  auto it = obj.find(key);
  if (it == obj.end() || !it->is_object()) return props;
  for (const auto& [k, v] : it->items()) {
    if (v.is_string()) props[k] = v.get<std::string>();
  }
  return props;
}

Player ReadPlayer(const Json& obj) {
  Player p;
  p.actorNumber = Int(obj, "actor");
  p.nickName = StringOr(obj, "nick");
  p.userId = StringOr(obj, "user");
  return p;
}

Json OptionsJson(const RoomOptions& o) {
  Json props = Json::object();
  for (const auto& [k, v] : o.customProperties) props[k] = v;
  return Json{{"visible", o.isVisible},
              {"open", o.isOpen},
              {"max", o.maxPlayers},
              {"props", props},
              {"lobbyKeys", o.lobbyProperties}};
}

}  // namespace

RoomClient::RoomClient(TransportFactory factory, Clock& clock, Log& log)
    : link_(std::move(factory), clock, log, "room client"), log_(log) {}

// Close takes no handler, so targets hear no OnDisconnected when the client is destroyed while
// connected.
RoomClient::~RoomClient() {
  if (link_.active()) link_.Close();
}

// Null and already registered targets are ignored, so one target is called once per event however
// often it is added.
void RoomClient::AddCallbackTarget(RoomCallbacks* target) {
  if (target && std::find(targets_.begin(), targets_.end(), target) == targets_.end()) {
    targets_.push_back(target);
  }
}

// Only nulls the slot, because Each may be walking the vector at this moment; the next sweep at
// the end of Each drops it.
void RoomClient::RemoveCallbackTarget(RoomCallbacks* target) {
  std::replace(targets_.begin(), targets_.end(), target, static_cast<RoomCallbacks*>(nullptr));
}

// Walks by index and reads size() again on each pass, because a push_back from a callback could
// invalidate iterators. A target added during the round is therefore still called in it.
template <typename F>
void RoomClient::Each(F&& f) {
  // A callback may add or remove targets; removed ones are nulled, not erased,
  // until no callback is running.
  for (std::size_t i = 0; i < targets_.size(); ++i) {
    if (RoomCallbacks* t = targets_[i]) f(*t);
  }
  targets_.erase(std::remove(targets_.begin(), targets_.end(), nullptr), targets_.end());
}

void RoomClient::SetRpcHandler(std::string method, RpcHandler handler) {
  handlers_[std::move(method)] = std::move(handler);
}

void RoomClient::RemoveRpcHandler(const std::string& method) {
  handlers_.erase(method);
}

// Starts only from Disconnected, so a client that is still closing must first get OnLinkClosed
// through Service. The user id and chat token of the previous session are cleared here and filled
// again by the welcome frame.
bool RoomClient::Connect(std::string appId, std::string gameVersion) {
  if (state_ != ClientState::Disconnected) return false;
  appId_ = std::move(appId);
  gameVersion_ = std::move(gameVersion);
  userId_.clear();
  chatToken_.clear();
  lastCause_ = DisconnectCause::None;
  state_ = ClientState::ConnectingToMaster;
  link_.Open(Json{{"op", op::kHello}, {"app", appId_}, {"version", gameVersion_}, {"nick", nick_}});
  return true;
}

// Only asks for the close: state_ stays Disconnecting, and arriving frames are dropped, until
// OnLinkClosed sets Disconnected and tells the targets.
void RoomClient::Disconnect() {
  if (state_ == ClientState::Disconnected || state_ == ClientState::Disconnecting) return;
  state_ = ClientState::Disconnecting;
  link_.Close();
}

// Leaves state_ alone; as with a real loss, the change comes through OnLinkClosed.
void RoomClient::SimulateConnectionLoss() {
  link_.Abort();
}

void RoomClient::Service() {
  link_.Service(*this);
}

bool RoomClient::IsConnectedAndReady() const {
  return state_ == ClientState::ConnectedToMaster || state_ == ClientState::JoinedLobby ||
         state_ == ClientState::Joined;
}

// Before connecting, the name is only stored and Connect puts it in the hello. In a room our own
// entry in the player list is changed at once, without OnPlayerPropertiesUpdate.
void RoomClient::SetNickName(std::string nick) {
  nick_ = std::move(nick);
  if (IsConnectedAndReady() || state_ == ClientState::Joining) {
    link_.Send(Json{{"op", op::kNick}, {"nick", nick_}});
  }
  if (InRoom()) {
    for (auto& p : room_.players) {
      if (p.actorNumber == localActor_) p.nickName = nick_;
    }
  }
}

bool RoomClient::JoinLobby() {
  if (state_ != ClientState::ConnectedToMaster) return false;
  // Send comes before the state change, so a dropped frame leaves the client in ConnectedToMaster,
  // free to try again.
  if (!link_.Send(Json{{"op", op::kJoinLobby}})) return false;
  state_ = ClientState::JoiningLobby;
  return true;
}

// Does not wait for the server: the state goes back at once and OnLeftLobby follows with the
// answer. A lobby-joined frame still on its way is then ignored, since the state is no longer
// JoiningLobby.
bool RoomClient::LeaveLobby() {
  if (state_ != ClientState::JoinedLobby && state_ != ClientState::JoiningLobby) return false;
  link_.Send(Json{{"op", op::kLeaveLobby}});
  state_ = ClientState::ConnectedToMaster;
  return true;
}

bool RoomClient::SendJoin(const char* opName, std::string name, const RoomOptions* options) {
  if (state_ != ClientState::ConnectedToMaster && state_ != ClientState::JoinedLobby) return false;
  Json body{{"op", opName}, {"room", name}};
  if (options) body["options"] = OptionsJson(*options);
  if (!link_.Send(body)) return false;
  // Remembered for a refusal: a join started from JoinedLobby returns to JoinedLobby, not to
  // ConnectedToMaster.
  stateBeforeJoin_ = state_;
  state_ = ClientState::Joining;
  return true;
}

bool RoomClient::JoinRoom(std::string name) {
  return SendJoin(op::kJoin, std::move(name), nullptr);
}

bool RoomClient::CreateRoom(std::string name, const RoomOptions& options) {
  return SendJoin(op::kCreate, std::move(name), &options);
}

bool RoomClient::JoinOrCreateRoom(std::string name, const RoomOptions& options) {
  return SendJoin(op::kJoinOrCreate, std::move(name), &options);
}

bool RoomClient::LeaveRoom() {
  if (state_ != ClientState::Joined) return false;
  link_.Send(Json{{"op", op::kLeave}});
  // InRoom() is false from here on, so room frames that arrive before the answer are ignored;
  // room_ itself is kept until the left frame clears it.
  state_ = ClientState::Leaving;
  return true;
}

// The pointer leads into room_.players, so do not keep it across Service(): a player entering or
// leaving, or a new room, can invalidate it.
const Player* RoomClient::LocalPlayer() const {
  for (const auto& p : room_.players) {
    if (p.actorNumber == localActor_) return &p;
  }
  return nullptr;
}

const Player* RoomClient::MasterClient() const {
  for (const auto& p : room_.players) {
    if (p.actorNumber == room_.masterClientId) return &p;
  }
  return nullptr;
}

bool RoomClient::IsMasterClient() const {
  // The check against 0 matters because 0 is the "no actor" value: without it, an actor and a
  // master both read as 0 would count as a match.
  return InRoom() && localActor_ != 0 && room_.masterClientId == localActor_;
}

// Changes nothing in room_; the new settings take effect here when the server's room-changed frame
// reaches HandleRoomChanged.
bool RoomClient::SendSetRoom(Json body) {
  if (!InRoom()) return false;
  if (!IsMasterClient()) {
    log_.Warning("room client: only the master client may change the room");
    return false;
  }
  body["op"] = op::kSetRoom;
  return link_.Send(body);
}

bool RoomClient::SetRoomOpen(bool open) {
  return SendSetRoom(Json{{"open", open}});
}

bool RoomClient::SetRoomVisible(bool visible) {
  return SendSetRoom(Json{{"visible", visible}});
}

bool RoomClient::SetCustomProperties(const Properties& changes) {
  Json props = Json::object();
  for (const auto& [k, v] : changes) props[k] = v;
  return SendSetRoom(Json{{"props", props}});
}

bool RoomClient::SetLobbyProperties(std::vector<std::string> keys) {
  return SendSetRoom(Json{{"lobbyKeys", keys}});
}

bool RoomClient::Rpc(std::string_view method, RpcTarget target, RpcArgs args) {
  if (!InRoom()) {
    log_.Warning("room client: remote call " + std::string(method) + " dropped: not in a room");
    return false;
  }
  if (!IsValidMethodName(method, kMaxMethodName)) {
    log_.Warning("room client: remote call dropped: invalid method name");
    return false;
  }
  // All runs here and is sent. MasterClient called by the master runs here only, so sendOut is
  // false and the result stays true; called by another member it is only sent. Other targets are
  // only sent.
  bool runHere =
      target == RpcTarget::All || (target == RpcTarget::MasterClient && IsMasterClient());
  bool sendOut = !(target == RpcTarget::MasterClient && IsMasterClient());
  bool sent = true;
  if (sendOut) {
    Json body{{"op", op::kRpc}, {"m", method}, {"t", RpcTargetWireName(target)}};
    // Must come before the local run, which moves args away.
    WriteArgs(body, args);
    sent = link_.Send(body);
  }
  // The local run does not depend on the send, so the returned value speaks only of the sending.
  // The handler runs before Rpc returns.
  if (runHere) Invoke(RpcCall{std::string(method), std::move(args), localActor_});
  return sent;
}

bool RoomClient::SendState(int view, const std::vector<float>& values) {
  if (!InRoom()) {
    log_.Warning("room client: state dropped: not in a room");
    return false;
  }
  Json body{{"op", op::kState}};
  WriteState(body, view, values);
  // Reads the finished frame back with the same ReadState that handles incoming updates, so view
  // or values that this reader would refuse are never sent.
  int checkedView = 0;
  std::vector<float> checked;
  if (!ReadState(body, checkedView, checked)) {
    log_.Warning("room client: state dropped: invalid view or values");
    return false;
  }
  return link_.Send(body);
}

void RoomClient::SetStateHandler(int view, StateHandler handler) {
  stateHandlers_[view] = std::move(handler);
}

void RoomClient::RemoveStateHandler(int view) {
  stateHandlers_.erase(view);
}

// Shared by received calls and by the local runs of Rpc. A handler set to an empty function counts
// as no handler.
void RoomClient::Invoke(const RpcCall& call) {
  auto it = handlers_.find(call.method);
  if (it == handlers_.end() || !it->second) {
    log_.Warning("room client: no handler for remote call " + call.method);
    return;
  }
  // Copy: the handler may replace itself.
  RpcHandler handler = it->second;
  handler(call);
}

// Everything about the room is reset before the targets are called, so OnDisconnected already sees
// a disconnected client and may call Connect. That resets lastCause_, but later targets still get
// the real cause as their argument.
void RoomClient::OnLinkClosed(DisconnectCause cause) {
  state_ = ClientState::Disconnected;
  lastCause_ = cause;
  room_ = Room{};
  localActor_ = 0;
  roomList_.clear();
  log_.Warning("room client: disconnected: " + std::string(DisconnectCauseName(cause)));
  Each([&](RoomCallbacks& t) { t.OnDisconnected(cause); });
}

void RoomClient::OnLinkFrame(const std::string& opName, const Json& body) {
  // After Disconnect() targets hear nothing more except OnDisconnected.
  if (state_ == ClientState::Disconnecting) return;
  if (opName == op::kWelcome) {
    if (state_ != ClientState::ConnectingToMaster) return;
    userId_ = StringOr(body, "user");
    chatToken_ = StringOr(body, "chatToken");
    state_ = ClientState::ConnectedToMaster;
    Each([](RoomCallbacks& t) { t.OnConnectedToMaster(); });
  } else if (opName == voice_op::kVoiceToken) {
    const std::string action = StringOr(body, "action"), account = StringOr(body, "account");
    const std::string channel = StringOr(body, "channel"), token = StringOr(body, "token");
    Each([&](RoomCallbacks& t) { t.OnVoiceToken(action, account, channel, token); });
  } else if (opName == op::kLobbyJoined) {
    if (state_ != ClientState::JoiningLobby) return;
    state_ = ClientState::JoinedLobby;
    Each([](RoomCallbacks& t) { t.OnJoinedLobby(); });
  } else if (opName == op::kLobbyLeft) {
    // No state change is needed, as LeaveLobby already made it.
    Each([](RoomCallbacks& t) { t.OnLeftLobby(); });
  } else if (opName == op::kRoomList) {
    HandleRoomList(body);
  } else if (opName == op::kJoined) {
    HandleJoined(body);
  } else if (opName == op::kJoinFailed) {
    if (state_ != ClientState::Joining) return;
    // Restored before the callbacks, so a target can try another room from inside the failure
    // callback.
    state_ = stateBeforeJoin_;
    std::string c = StringOr(body, "code");
    std::string message = StringOr(body, "message");
    log_.Warning("room client: join failed: " + c + " " + message);
    // The server's flag picks the callback, not the method that was called, which matters for
    // JoinOrCreateRoom.
    if (Bool(body, "create", false)) {
      Each([&](RoomCallbacks& t) { t.OnCreateRoomFailed(c, message); });
    } else {
      Each([&](RoomCallbacks& t) { t.OnJoinRoomFailed(c, message); });
    }
  } else if (opName == op::kLeft) {
    if (state_ != ClientState::Leaving) return;
    // Leaving a room leads to ConnectedToMaster even if the join began in the lobby; a client that
    // wants the room list again must call JoinLobby.
    state_ = ClientState::ConnectedToMaster;
    room_ = Room{};
    localActor_ = 0;
    Each([](RoomCallbacks& t) { t.OnLeftRoom(); });
    // A target may already have moved on in OnLeftRoom. If it called JoinLobby, the state is
    // JoiningLobby and OnConnectedToMaster is skipped.
    if (state_ == ClientState::ConnectedToMaster) {
      Each([](RoomCallbacks& t) { t.OnConnectedToMaster(); });
    }
  } else if (opName == op::kPlayerEntered) {
    if (!InRoom()) return;
    Player p = ReadPlayer(body);
    room_.players.push_back(p);
    Each([&](RoomCallbacks& t) { t.OnPlayerEnteredRoom(p); });
  } else if (opName == op::kPlayerLeft) {
    HandlePlayerLeft(body);
  } else if (opName == op::kPlayerNick) {
    if (!InRoom()) return;
    int actor = Int(body, "actor");
    for (auto& p : room_.players) {
      if (p.actorNumber != actor) continue;
      p.nickName = StringOr(body, "nick");
      // Targets get a copy, as a callback may call SetNickName, which rewrites the list entry in
      // place.
      Player copy = p;
      Each([&](RoomCallbacks& t) { t.OnPlayerPropertiesUpdate(copy); });
      break;
    }
  } else if (opName == op::kRoomChanged) {
    HandleRoomChanged(body);
  } else if (opName == op::kRpc) {
    if (!InRoom()) return;
    RpcCall call;
    call.method = StringOr(body, "m");
    call.senderActor = Int(body, "s");
    if (!ReadArgs(body, kAnySize, call.args)) {
      log_.Warning("room client: remote call " + call.method + " with unreadable arguments");
      return;
    }
    Invoke(call);
  } else if (opName == op::kState) {
    if (!InRoom()) return;
    StateUpdate update;
    update.senderActor = Int(body, "s");
    if (!ReadState(body, update.view, update.values)) {
      log_.Warning("room client: unreadable state update");
      return;
    }
    auto it = stateHandlers_.find(update.view);
    // Dropped without a log line, unlike a remote call without a handler.
    if (it == stateHandlers_.end() || !it->second) return;
    // Copy: the handler may replace itself.
    StateHandler handler = it->second;
    handler(update);
  } else if (opName == op::kError) {
    // Only logged: no state changes and no target is told.
    log_.Warning("room client: server error " + StringOr(body, "code") + ": " +
                 StringOr(body, "message"));
  } else {
    log_.Warning("room client: unknown operation from the server: " + opName);
  }
}

void RoomClient::HandleJoined(const Json& body) {
  if (state_ != ClientState::Joining) return;
  auto roomIt = body.find("room");
  auto playersIt = body.find("players");
  if (roomIt == body.end() || !roomIt->is_object() || playersIt == body.end() ||
      !playersIt->is_array()) {
    log_.Warning("room client: unreadable joined frame");
    return;
  }
  const Json& r = *roomIt;
  // Starts from an empty room so that nothing of an earlier one survives a field missing from this
  // frame.
  room_ = Room{};
  room_.name = StringOr(r, "name");
  room_.isOpen = Bool(r, "open", true);
  room_.isVisible = Bool(r, "visible", true);
  room_.maxPlayers = Int(r, "max");
  room_.customProperties = ReadProps(r, "props");
  room_.lobbyProperties = StringList(r, "lobbyKeys");
  for (const auto& p : *playersIt) {
    if (p.is_object()) room_.players.push_back(ReadPlayer(p));
  }
  // The master and our own actor number stand beside the room object in the frame, not inside it.
  room_.masterClientId = Int(body, "master");
  localActor_ = Int(body, "actor");
  state_ = ClientState::Joined;
  roomList_.clear();
  bool created = Bool(body, "created", false);
  if (created) Each([](RoomCallbacks& t) { t.OnCreatedRoom(); });
  // OnCreatedRoom runs first, and a target may leave the room in it; OnJoinedRoom is then skipped.
  if (state_ == ClientState::Joined) Each([](RoomCallbacks& t) { t.OnJoinedRoom(); });
}

void RoomClient::HandleRoomList(const Json& body) {
  if (state_ != ClientState::JoinedLobby) return;
  auto it = body.find("rooms");
  if (it == body.end() || !it->is_array()) return;
  // Each frame carries the whole list, so the old one is replaced, not merged.
  roomList_.clear();
  for (const auto& r : *it) {
    if (!r.is_object()) continue;
    RoomInfo info;
    info.name = StringOr(r, "name");
    info.isOpen = Bool(r, "open", true);
    info.isVisible = Bool(r, "visible", true);
    info.playerCount = Int(r, "players");
    info.maxPlayers = Int(r, "max");
    info.customProperties = ReadProps(r, "props");
    roomList_.push_back(std::move(info));
  }
  // Without stats in the frame the earlier numbers stay, and the statistics callback below still
  // runs with them.
  auto statsIt = body.find("stats");
  if (statsIt != body.end() && statsIt->is_object()) {
    stats_.rooms = Int(*statsIt, "rooms");
    stats_.playersInRooms = Int(*statsIt, "inRooms");
    stats_.playersOnMaster = Int(*statsIt, "onMaster");
  }
  auto rooms = roomList_;
  Each([&](RoomCallbacks& t) { t.OnRoomListUpdate(rooms); });
  // A target may have left the lobby or begun a join during OnRoomListUpdate.
  if (InLobby()) {
    LobbyStatistics stats = stats_;
    Each([&](RoomCallbacks& t) { t.OnLobbyStatisticsUpdate(stats); });
  }
}

void RoomClient::HandlePlayerLeft(const Json& body) {
  if (!InRoom()) return;
  int actor = Int(body, "actor");
  auto it = std::find_if(room_.players.begin(), room_.players.end(),
                         [&](const Player& p) { return p.actorNumber == actor; });
  if (it == room_.players.end()) return;
  // Copied before the erase, since the callbacks need the player after the entry is gone.
  Player gone = *it;
  room_.players.erase(it);
  int oldMaster = room_.masterClientId;
  // Set before the callbacks, so IsMasterClient() is already right inside OnPlayerLeftRoom.
  // Example: with actors 1, 2 and 3 and master 1, a frame with actor 1 and master 2 removes 1,
  // calls OnPlayerLeftRoom for 1, then OnMasterClientSwitched for 2.
  room_.masterClientId = Int(body, "master");
  Each([&](RoomCallbacks& t) { t.OnPlayerLeftRoom(gone); });
  if (InRoom() && room_.masterClientId != oldMaster) {
    if (const Player* m = MasterClient()) {
      Player master = *m;
      Each([&](RoomCallbacks& t) { t.OnMasterClientSwitched(master); });
    }
  }
}

void RoomClient::HandleRoomChanged(const Json& body) {
  if (!InRoom()) return;
  // The frame may carry only some settings; passing the current value as the fallback keeps those
  // it leaves out.
  room_.isOpen = Bool(body, "open", room_.isOpen);
  room_.isVisible = Bool(body, "visible", room_.isVisible);
  // The contains check tells an absent key, which keeps the list, from an empty list, which clears
  // it.
  if (body.contains("lobbyKeys")) room_.lobbyProperties = StringList(body, "lobbyKeys");
  Properties changed = ReadProps(body, "props");
  for (const auto& [k, v] : changed) {
    // An empty value is the removal mark: {"mode": ""} erases "mode" here, yet targets still see
    // it in the changed map with its empty value.
    if (v.empty()) {
      room_.customProperties.erase(k);
    } else {
      room_.customProperties[k] = v;
    }
  }
  // Runs for property changes only; a frame with just open, visible or lobbyKeys updates room_
  // without a callback.
  if (!changed.empty()) Each([&](RoomCallbacks& t) { t.OnRoomPropertiesUpdate(changed); });
}

}  // namespace ps::net

namespace ps::net {

// True means only that the request was sent; the token arrives later as a frame that OnLinkFrame
// passes to OnVoiceToken. An empty account is left out of the frame altogether.
bool RoomClient::RequestVoiceToken(const std::string& action, const std::string& account) {
  if (!InRoom()) return false;
  Json body{{"op", voice_op::kVoiceToken}, {"action", action}};
  if (!account.empty()) body["account"] = account;
  return link_.Send(body);
}

}  // namespace ps::net
