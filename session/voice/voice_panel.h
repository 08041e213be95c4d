#pragma once
// Around the voice controller: the channel's text panel (TextChatUI), the
// participant roster (RosterManager, one RosterItem row each), the
// activator that shows the voice chat 3 s after start, and the voice
// screens built in code.
//
// The panel's rows use rich text; every name and text put into them is
// escaped first (EscapeMarkup), so a message can neither change the
// panel's look nor pose as a hosting line.
//
// Time: the device's logical time; receive times are the device's wall
// clock when it has one. Thread: main thread only.

#include <map>
#include <string>
#include <vector>

#include "platform/scene/component.h"
#include "platform/ui/graphic.h"
#include "platform/ui/input_field.h"
#include "platform/ui/layout.h"
#include "platform/ui/text.h"
#include "session/voice/local_hosting.h"
#include "session/voice/voice_chat_manager.h"

namespace pawnstride {

// `text` with every "<" made inert for the rich-text markup (a zero-width
// space after it), shown as typed.
std::string EscapeMarkup(const std::string& text);

struct VivoxMessage {
  std::string SenderId, MessageText, MessageId;
  VivoxMessage(std::string sender, std::string text, std::string id)
      : SenderId(std::move(sender)), MessageText(std::move(text)), MessageId(std::move(id)) {}
};

// The text of one panel row and whether it is one's own (right-aligned).
struct PanelLine {
  std::string text;
  bool own = false;
};
PanelLine FormatPanelLine(const std::string& senderDisplayName, const std::string& text, bool own,
                          const std::string& time);

class TextChatUI : public ps::Component {
 public:
  ps::Ref<ps::GameObject> ChatContentObj, MessageObject;
  ps::Ref<ps::ui::Button> EnterButton;
  ps::Ref<ps::ui::InputField> MessageInputField;
  ps::Ref<ps::ui::ScrollRect> _textChatScrollRect;

  void Start() override;
  void SubmitTextToVivox();

  const std::vector<VivoxMessage>& messages() const { return _lobbyMessages; }
  const std::vector<ps::Ref<ps::GameObject>>& rows() const { return _messageObjPool; }
  const std::string& lobbyChannelId() const { return _lobbyChannelId; }

 private:
  void OnTextMessage(const VoiceTextMessageReceived& m);
  void PickLobbyChannel();

  ps::Ref<VivoxVoiceManager> _vivoxVoiceManager;
  std::string _lobbyChannelId;
  std::vector<VivoxMessage> _lobbyMessages;
  std::vector<ps::Ref<ps::GameObject>> _messageObjPool;
  bool scrollPending_ = false;
  bool started_ = false;
};

// A row made from a template: its name text is the child "Name" and its
// state picture the child "State".
class RosterItem : public ps::Behaviour<RosterItem> {
 public:
  ps::Ref<ps::ui::Text> PlayerNameText;
  ps::Ref<ps::ui::Image> ChatStateImage;
  ps::ui::Color MutedImage{0.82f, 0.26f, 0.26f, 1};
  ps::ui::Color SpeakingImage{0.20f, 0.72f, 0.36f, 1};
  ps::ui::Color NotSpeakingImage{0.55f, 0.57f, 0.62f, 1};
  ps::net::VoiceParticipant Participant;
  std::string channel;

  void SetupRosterItem(const std::string& channelName, const ps::net::VoiceParticipant& p);
  bool IsMuted() const { return isMuted; }
  bool IsSpeaking() const { return isSpeaking; }
  void SetIsMuted(bool muted);
  void SetIsSpeaking(bool speaking);

 private:
  void UpdateImage();
  ps::Ref<VivoxVoiceManager> _vivoxVoiceManager;
  bool isMuted = false;
  bool isSpeaking = false;
};

class RosterManager : public ps::Component {
 public:
  static constexpr const char* LobbyChannelName = "lobbyChannel";
  ps::Ref<ps::GameObject> rosterItemPrefab;
  // Where the rows go and whose height follows them (null: this object).
  ps::Ref<ps::GameObject> rosterContent;
  float rowHeight = 50.0f;

  void Start() override;
  void ClearAllRosters();
  const std::vector<ps::Ref<RosterItem>>* rowsOf(const std::string& channel) const;

 private:
  ps::GameObject& content();
  void Add(const std::string& channel, const ps::net::VoiceParticipant& p);
  void Remove(const std::string& channel, const ps::net::VoiceParticipant& p);
  void Resize(const std::string& channel);

  ps::Ref<VivoxVoiceManager> _vivoxVoiceManager;
  std::map<std::string, std::vector<ps::Ref<RosterItem>>> rosterObjects;
};

class VivoxChatActivator : public ps::Component {
 public:
  ps::Ref<ps::GameObject> vivoxChatGO;
  void Start() override;
};

// The voice screens under one canvas "VoiceCanvas": the chat menu
// "ChatMenu" (buttons "VoiceChatBtn", "TextChatBtn", "MicBtn" and
// "SpeakerBtn" with children "On"/"Off", "LogoutBtn"), the voice screen
// "VoiceChatScreen" with the roster "Roster", the text screen
// "TextChatScreen" with "Messages" (scroll view), "Input" and "EnterBtn";
// each screen closes by its own "CloseBtn" (CloseChat "voice" / "text"),
// the hosting panel "HostingPanel", and the headset note "HeadsetNote".
// Adds TextChatUI, RosterManager and NetworkingUI to the canvas itself (so
// they hear the voice events while their screens are closed) and wires every
// reference of `chat` and `lobby`; the chat menu starts hidden.
ps::GameObject* BuildVoiceCanvas(VoiceChatManager& chat, LobbyVoice& lobby);

// The voice chat of the main scene: the voice manager "VivoxVoiceManager",
// the local network manager "VivoxNetworkManager", the controller
// "VoiceChatManager", the lobby's voice operations "LobbyVoice" and the
// voice canvas. The device's VoiceSetup (transports, audio devices) must be
// filled before the scene starts; without transports voice stays off.
struct VoiceChatScene {
  VivoxVoiceManager* voice = nullptr;
  VivoxNetworkManager* network = nullptr;
  VoiceChatManager* chat = nullptr;
  LobbyVoice* lobby = nullptr;
  ps::GameObject* canvas = nullptr;
};
VoiceChatScene BuildVoiceChat(ps::Device& device);

}  // namespace pawnstride
