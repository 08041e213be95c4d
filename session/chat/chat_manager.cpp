/*
 * Runs a session's chat: it connects through SessionNet, subscribes to one channel, writes what
 * arrives into a transcript and shows or hides the chat's objects. GetConnected starts a
 * connection and OnConnected subscribes once it is up; OnDisconnected starts Reconnect while the
 * room is still joined, which leads back to GetConnected. The client is fetched from SessionNet at
 * each use and may be null, so callers of client() check it. channelName, isConnectd and
 * failedInRow_ carry the state between these callbacks.
 */
#include "session/chat/chat_manager.h"

#include <algorithm>

#include "platform/scene/object.h"
#include "platform/tween/tween.h"
#include "platform/ui/graphic.h"
#include "platform/ui/rect_transform.h"
#include "session/chat/chat_lines.h"
#include "session/chat/new_message_notice.h"
#include "session/net/session_net.h"

namespace pawnstride {

namespace {
constexpr const char* kSelectedCampaignPrefs = "SelectedCampaignPrefs";
}

ChatManager::ChatManager() = default;

ChatManager* ChatManager::Instance(const ps::Device& device) {
  return device.Instance<ChatManager>();
}

void ChatManager::Awake() {
  // The first manager on a device stays; a later one destroys itself before registering, so it
  // does not replace the first.
  if (Instance(device())) {
    device().Destroy(this);
    return;
  }
  // Registered under both types, as the manager and as the ChatLink; OnDestroy has to clear both.
  device().SetInstance<ChatManager>(this);
  device().SetInstance<ChatLink>(this);
}

void ChatManager::OnDestroy() {
  if (SessionNet* net = SessionNet::Of(device())) net->DropChat(*this);
  device().ClearInstance<ChatManager>(this);
  device().ClearInstance<ChatLink>(this);
}

void ChatManager::Start() {
  // The name is the game's name, "_" and the saved campaign: "Room" with "3" saved gives "Room_3",
  // with nothing saved "Room_". It is built even when no app id is set.
  channelName = gameNameForRoom + "_" + device().settings().GetString(kSelectedCampaignPrefs, "");
  if (chatAppId.empty()) {
    Trace("No chatapp id provided ");
    return;
  }
  audioSource = ps::Ref<ps::SoundSource>(GetComponent<ps::SoundSource>());
}

ps::net::ChatClient* ChatManager::client() const {
  SessionNet* net = SessionNet::Of(device());
  return net ? net->chat() : nullptr;
}

const std::string& ChatManager::transcript() const {
  return transcript_;
}

// Writes at the error level, while OnGetMessages logs message batches at Info.
void ChatManager::Trace(const std::string& text) const {
  log().Error(text);
}

// The transcript grows even without a text area; when there is one, it is given the whole text
// again, not just the new line.
void ChatManager::Append(const std::string& line) {
  transcript_ += line;
  if (allMsgTxtArea) allMsgTxtArea->text = transcript_;
}

void ChatManager::GetConnected() {
  Trace("trying to connect");
  SessionNet* net = SessionNet::Of(device());
  if (!net) {
    Trace("No realtime services on this device: the chat stays off");
    return;
  }
  // One connection per device: the second connect of the room's creator
  // (created, then joined) finds this one under way.
  if (ps::net::ChatClient* current = client();
      current && current->State() != ps::net::ChatState::Disconnected) {
    Trace("The chat is connecting or connected already");
    return;
  }
  // The chat signs in with the room's nickname and chat token, so the room client must have both
  // by now.
  ps::net::RoomClient& room = net->room();
  ps::net::ChatClient& chat = net->NewChat(*this);
  // Counts only attempts that reach Connect, not calls turned away above.
  ++connectAttempts_;
  chat.Connect(chatAppId, "1", room.NickName(), room.ChatToken());
  chat.SetOnlineStatus(2, "Connected");
}

void ChatManager::CanChatWithPlayers() {
  ShowHideChatBtn(true);
}

void ChatManager::UpdateChannelName(const std::string& cName) {
  // Stored before the client is looked up: with no client yet, OnConnected later subscribes under
  // this name.
  channelName = cName;
  if (ps::net::ChatClient* chat = client()) {
    chat->Subscribe({channelName});
    chat->SetOnlineStatus(2, "Connected");
  }
  Trace("Updated Channel name: " + cName);
}

void ChatManager::SendMessage() {
  if (!msgInput) return;
  if (ps::net::ChatClient* chat = client()) chat->PublishMessage(channelName, msgInput->text());
  msgInput->SetText("");
}

void ChatManager::OpenChatMenu() {
  if (closeBtn) closeBtn->SetActive(true);
  if (msgPanel) msgPanel->SetActive(true);
}

// Hides the panel and its close button, scales the panel's first child to zero and brings the open
// button back.
void ChatManager::closeChatBtn() {
  if (closeBtn) closeBtn->SetActive(false);
  if (msgPanel) {
    msgPanel->SetActive(false);
    if (ps::GameObject* first = msgPanel->GetChild(0))
      if (auto* rt = first->GetComponent<ps::ui::RectTransform>()) rt->localScale = {0, 0, 0};
  }
  ShowHideChatBtn(true);
}

void ChatManager::ShowHideChatBtn(bool activeStatus) {
  if (openChatBtn) openChatBtn->SetActive(activeStatus);
}

void ChatManager::HideChatCanvas() {
  if (chatCanvas) chatCanvas->SetActive(false);
}

// Does nothing until OnConnected has set isConnectd. The flag is not cleared here but in
// OnDisconnected, which looks only at InRoom to decide on a reconnect, so the room should be left
// first if the chat is to stay off.
void ChatManager::DisconnectChat() {
  if (!isConnectd) {
    Trace("Chat is not connected; nothing to disconnect");
    return;
  }
  Trace("Sending chat disconnect; channel " + channelName);
  StopAllSequences();
  if (ps::net::ChatClient* chat = client()) {
    chat->Unsubscribe({channelName});
    chat->Disconnect();
  }
}

void ChatManager::OnConnected() {
  isConnectd = true;
  // A connection that came up ends the row of failures, so the next loss waits the base delay
  // again.
  failedInRow_ = 0;
  Trace("connected to chat successfully" + channelName);
  if (ps::net::ChatClient* chat = client()) {
    // Done on every connect, a reconnect included, with whatever channelName holds at that moment.
    chat->Subscribe({channelName});
    chat->SetOnlineStatus(2, "Connected");
  }
  ShowHideChatBtn(true);
}

void ChatManager::OnDisconnected() {
  Trace("!@!! Chat Disconnected !@!!");
  if (ps::net::ChatClient* chat = client()) chat->SetOnlineStatus(0, "Disconnected");
  isConnectd = false;
  ShowHideChatBtn(false);
  SessionNet* net = SessionNet::Of(device());
  if (!net || !net->room().InRoom()) {
    Trace("!@!! Not in Room -> So dont reconnect chat !@!!");
    return;
  }
  Trace("!@!! In Room -> So reconnect chat !@!!");
  // Drops a Reconnect that is still waiting, so two waits never run side by side.
  StopAllSequences();
  StartSequence(Reconnect());
}

ps::Seq ChatManager::Reconnect() {
  // 2 s after the first loss, doubling while the attempts keep failing.
  double wait = reconnectSeconds;
  // With a base of 2 s, failedInRow_ of 0, 1 and 2 gives 2, 4 and 8 s. The loop stops once the
  // limit is reached and min cuts any overshoot.
  for (int i = 0; i < failedInRow_ && wait < reconnectMaxSeconds; ++i) wait *= 2.0;
  wait = std::min(wait, reconnectMaxSeconds);
  // Counted before the attempt, as if it will fail; OnConnected sets it back to zero.
  ++failedInRow_;
  co_await ps::WaitSeconds(wait);
  // Looked up again because the room may have been left, or SessionNet gone, during the wait.
  SessionNet* net = SessionNet::Of(device());
  if (net && net->room().InRoom()) GetConnected();
}

void ChatManager::OnChatStateChange(ps::net::ChatState state) {
  Trace("OnchatStateChange += " + std::string(ps::net::ChatStateName(state)));
}

void ChatManager::OnGetMessages(const std::string& channel, const std::vector<std::string>& senders,
                                const std::vector<std::string>& messages) {
  // A batch becomes one line, such as "anna: hi, bob: yo, ". The line break is added for the
  // transcript only, so the log entry stays on one line.
  const std::string line = ChatBatchLine(senders, messages);
  Append(line + "\n");
  log().Info("OnGetMessages: " + channel + " (" + std::to_string(senders.size()) + ") > " + line);
  ShowNewMsgNotification();
}

// Status changes join the transcript among the messages: status 2 for anna adds "Status change
// for: anna to: 2".
void ChatManager::OnStatusUpdate(const std::string& user, int status, bool, const std::string&) {
  const std::string text = ChatStatusLine(user, status);
  Trace("status update !!!!! " + text);
  Append(text + "\n");
}

void ChatManager::OnUserSubscribed(const std::string&, const std::string& user) {
  Trace("onUserSubscribed " + user);
  Append(user + " Joined\n");
}

void ChatManager::ShowNewMsgNotification() {
  ShowNewMessageNotice(audioSource.get(), notifySound, openChatBtn.get(),
                       ps::ui::Vec3{1.1f, 1.1f, 1.1f}, chatBtnMinimizedScaled);
}

void ChatManager::ShowNewChatPopup(const std::string& textToShow) {
  // Needs both the prefab and the open button, as the popup is created as the button's child.
  if (!miniChatPopupPrefab || !openChatBtn) return;
  ps::GameObject* popup = device().Instantiate(*miniChatPopupPrefab, openChatBtn.get());
  popup->SetActive(true);
  if (ps::GameObject* child = popup->Find("miniChatPopupTxt"))
    if (auto* text = child->GetComponent<ps::ui::Text>()) {
      // With rich text off, tags inside a message show as typed instead of styling the popup.
      text->supportRichText = false;
      text->text = Truncate(textToShow, textTruncateLimit);
    }
}

void ChatManager::TestShowMiniPopup() {
  ShowNewChatPopup("Hello! im here to show the mini chat popup for testing.");
}

}  // namespace pawnstride
