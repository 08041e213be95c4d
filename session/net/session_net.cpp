/*
 * Joins one room client and at most one chat client to the device's frame loop. Input services
 * both, the room client reports its events to this object, and Each passes every event on to the
 * listeners whose owners still live. Remote calls take a separate path, through a wrapper that
 * tests the owner before the handler runs.
 */
#include "session/net/session_net.h"

namespace pawnstride {

ps::Micros DeviceClock::Now() {
  return device_.time().unscaledNow;
}

SessionNet::SessionNet(ps::Device& device, SessionNetConfig config)
    : device_(device), config_(std::move(config)), clock_(device) {
  // The client uses clock_, which is declared before room_ and therefore destroyed after it.
  // Settings and callback target are in place before the object joins the frame loop and gets its
  // first Input.
  room_ = std::make_unique<ps::net::RoomClient>(config_.rooms, clock_, device_.log());
  room_->set_link_settings(config_.link);
  room_->AddCallbackTarget(this);
  device_.AddSystem(this);
}

SessionNet::~SessionNet() {
  // Leaves the frame loop first, so no Input can arrive while the clients are taken down.
  device_.RemoveSystem(this);
  chat_.reset();
  room_->RemoveCallbackTarget(this);
}

SessionNet* SessionNet::Of(ps::Device& device) {
  return device.FindService<SessionNet>();
}

SessionNet& SessionNet::Install(ps::Device& device, SessionNetConfig config) {
  // An existing instance wins and the config passed in is ignored, so a second call cannot change
  // transports or link settings.
  if (SessionNet* existing = Of(device)) return *existing;
  return device.Service<SessionNet>(device, std::move(config));
}

void SessionNet::AddRoomListener(ps::Component* owner, ps::net::RoomCallbacks* listener) {
  // Entries are not compared with earlier ones: a listener added twice hears each event twice.
  listeners_.push_back({ps::Ref<ps::Component>(owner), listener});
}

void SessionNet::SetRpcHandler(ps::Component* owner, const std::string& method,
                               ps::net::RpcHandler handler) {
  ps::Ref<ps::Component> ref(owner);
  handlerOwners_[method] = ref;
  // The wrapper keeps its own reference to the owner and tests it at every call, because the owner
  // may go long after registration.
  room_->SetRpcHandler(
      method, [this, ref, method, handler = std::move(handler)](const ps::net::RpcCall& call) {
        // A handler whose component is gone is dropped, not called.
        if (!ref) {
          device_.log().Warning("session: no live handler for remote call " + method);
          return;
        }
        handler(call);
      });
}

ps::net::ChatClient& SessionNet::NewChat(ps::net::ChatListener& listener) {
  // The old client goes first: it never calls back again.
  chat_.reset();
  chat_ = std::make_unique<ps::net::ChatClient>(listener, config_.chats, clock_, device_.log());
  chat_->set_link_settings(config_.link);
  // Remembered only to tell whose client is current; DropChat compares this address.
  chatListener_ = &listener;
  return *chat_;
}

void SessionNet::DropChat(const ps::net::ChatListener& listener) {
  // A replaced listener may still call this late. If A's client gave way to B's, the call from A
  // changes nothing and B keeps its chat.
  if (chatListener_ != &listener) return;
  chat_.reset();
  chatListener_ = nullptr;
}

void SessionNet::Input() {
  room_->Service();
  // Tested after the room's turn, since a room callback may have created or dropped the chat
  // client.
  if (chat_) chat_->Service();
}

template <typename F>
void SessionNet::Each(F&& f) {
  // Listeners added during a callback hear the next one; dead ones go.
  std::vector<Listener> now = listeners_;
  // The owner is tested right before its call, as an earlier listener in the same round may have
  // destroyed it. If A destroys B and adds C, B is skipped, C waits for the next event, and the
  // list ends as A and C.
  for (const auto& l : now)
    if (l.owner && !l.owner->destroyed()) f(*l.target);
  std::erase_if(listeners_, [](const Listener& l) { return !l.owner || l.owner->destroyed(); });
}

void SessionNet::OnConnectedToMaster() {
  Each([](ps::net::RoomCallbacks& t) { t.OnConnectedToMaster(); });
}
void SessionNet::OnDisconnected(ps::net::DisconnectCause cause) {
  Each([&](ps::net::RoomCallbacks& t) { t.OnDisconnected(cause); });
}
void SessionNet::OnJoinedLobby() {
  Each([](ps::net::RoomCallbacks& t) { t.OnJoinedLobby(); });
}
void SessionNet::OnLeftLobby() {
  Each([](ps::net::RoomCallbacks& t) { t.OnLeftLobby(); });
}
void SessionNet::OnRoomListUpdate(const std::vector<ps::net::RoomInfo>& rooms) {
  Each([&](ps::net::RoomCallbacks& t) { t.OnRoomListUpdate(rooms); });
}
void SessionNet::OnLobbyStatisticsUpdate(const ps::net::LobbyStatistics& stats) {
  Each([&](ps::net::RoomCallbacks& t) { t.OnLobbyStatisticsUpdate(stats); });
}
void SessionNet::OnCreatedRoom() {
  Each([](ps::net::RoomCallbacks& t) { t.OnCreatedRoom(); });
}
void SessionNet::OnCreateRoomFailed(const std::string& code, const std::string& message) {
  Each([&](ps::net::RoomCallbacks& t) { t.OnCreateRoomFailed(code, message); });
}
void SessionNet::OnJoinedRoom() {
  Each([](ps::net::RoomCallbacks& t) { t.OnJoinedRoom(); });
}
void SessionNet::OnJoinRoomFailed(const std::string& code, const std::string& message) {
  Each([&](ps::net::RoomCallbacks& t) { t.OnJoinRoomFailed(code, message); });
}
void SessionNet::OnLeftRoom() {
  Each([](ps::net::RoomCallbacks& t) { t.OnLeftRoom(); });
}
void SessionNet::OnPlayerEnteredRoom(const ps::net::Player& player) {
  Each([&](ps::net::RoomCallbacks& t) { t.OnPlayerEnteredRoom(player); });
}
void SessionNet::OnPlayerLeftRoom(const ps::net::Player& player) {
  Each([&](ps::net::RoomCallbacks& t) { t.OnPlayerLeftRoom(player); });
}
void SessionNet::OnMasterClientSwitched(const ps::net::Player& player) {
  Each([&](ps::net::RoomCallbacks& t) { t.OnMasterClientSwitched(player); });
}

void SessionNet::OnVoiceToken(const std::string& action, const std::string& account,
                              const std::string& channel, const std::string& token) {
  // The token is handed on unchanged and neither kept nor logged here.
  Each([&](ps::net::RoomCallbacks& t) { t.OnVoiceToken(action, account, channel, token); });
}

}  // namespace pawnstride
