#pragma once
// ChatManager: the room's text chat. The lobby connects it when the device
// enters a room; it listens on the channel of the game and campaign, then
// also on the room's own name once the master sends it, writes every
// received line into the transcript and pulses the open-chat button.
//
// One chat client per device at a time (SessionNet): a connect while one is
// connecting or connected does nothing; a replaced client never calls back.
// The chat user id is the room nickname, proven to the chat service by the
// room member's chat token, so nobody can chat as another player.
// After a disconnect inside a room it reconnects 2 s later, then 4 s, 8 s ...
// up to 30 s while the attempts keep failing; outside a room it stays off.
//
// Texts: the transcript and the mini popup show names and messages as plain
// text (rich text off: markup in a message or a name does nothing).
// Trace lines go to the error channel, the messages line to the info one.
// Time: the device's logical time. Thread: main thread only.

#include <string>
#include <vector>

#include "match/board/links.h"
#include "platform/net/chat_client.h"
#include "platform/scene/component.h"
#include "platform/sound/sound.h"
#include "platform/ui/geometry.h"
#include "platform/ui/input_field.h"
#include "platform/ui/text.h"

namespace pawnstride {

class ChatManager : public ChatLink, private ps::net::ChatListener {
 public:
  ChatManager();
  static ChatManager* Instance(const ps::Device& device);

  ps::Ref<ps::ui::InputField> msgInput;
  ps::Ref<ps::ui::Text> allMsgTxtArea;
  ps::Ref<ps::GameObject> msgPanel;
  std::string chatAppId;
  ps::Ref<ps::GameObject> closeBtn;
  ps::Ref<ps::GameObject> chatCanvas;
  ps::Ref<ps::GameObject> openChatBtn;
  std::string channelName;
  std::string gameNameForRoom;
  ps::Ref<ps::SoundSource> audioSource;
  std::shared_ptr<const ps::AudioClip> notifySound;  // the new-message sound
  bool isConnectd = false;
  ps::ui::Vec3 chatBtnMinimizedScaled{1.0f, 1.0f, 1.0f};
  ps::Ref<ps::GameObject> miniChatPopupPrefab;
  int textTruncateLimit = 20;
  // Reconnect waits: the first, and the cap of the doubling.
  double reconnectSeconds = 2.0;
  double reconnectMaxSeconds = 30.0;

  void Awake() override;
  void Start() override;
  void OnDestroy() override;

  void GetConnected();
  void CanChatWithPlayers();
  void UpdateChannelName(const std::string& cName);
  void SendMessage();
  void OpenChatMenu();
  void closeChatBtn();
  void ShowHideChatBtn(bool activeStatus);
  void HideChatCanvas() override;
  void DisconnectChat() override;
  void ShowNewMsgNotification();
  void ShowNewChatPopup(const std::string& textToShow);
  void TestShowMiniPopup();

  // The transcript as shown.
  const std::string& transcript() const;
  int connectAttempts() const { return connectAttempts_; }
  ps::net::ChatClient* client() const;

 private:
  void OnDisconnected() override;
  void OnConnected() override;
  void OnChatStateChange(ps::net::ChatState state) override;
  void OnGetMessages(const std::string& channel, const std::vector<std::string>& senders,
                     const std::vector<std::string>& messages) override;
  void OnStatusUpdate(const std::string& user, int status, bool gotMessage,
                      const std::string& message) override;
  void OnUserSubscribed(const std::string& channel, const std::string& user) override;
  ps::Seq Reconnect();
  void Append(const std::string& line);
  void Trace(const std::string& text) const;

  std::string transcript_;
  int connectAttempts_ = 0;
  int failedInRow_ = 0;
};

}  // namespace pawnstride
