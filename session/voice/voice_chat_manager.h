#pragma once
// VoiceChatManager: the game's voice controller. Logs in with the player's
// name once the device is in a room of a campaign that allows voice, joins
// the room's voice channel after the login, keeps microphone and speaker
// muted until the player opens them, tells the audio manager when the
// background music may play (BackgroundMusicState on the device's bus) and
// logs out when asked.
//
// LobbyVoice: the lobby's four voice operations (connect on entering a
// room, with bounded retries; disconnect; the 1 s check that logs out a
// device no longer in a room; the headset note).
//
// Time: the device's logical time (retries and checks are invokes).
// Thread: main thread only.

#include <memory>
#include <string>

#include "platform/scene/component.h"
#include "platform/sound/sound.h"
#include "platform/ui/geometry.h"
#include "platform/ui/selectable.h"
#include "session/voice/vivox_voice_manager.h"

namespace pawnstride {

// The voice channel of the device's current room ("" outside a room).
std::string CreatedRoomNameForVivox(ps::Device& device);

class VoiceChatManager : public ps::Component {
 public:
  static VoiceChatManager* Instance(const ps::Device& device);

  // ---- scene objects
  ps::Ref<ps::GameObject> LoginGO, ChatMenu, voiceChatScreen, textChatScreen, voiceChatBtn,
      textChatBtn, micBtn, speakerBtn;
  ps::Ref<ps::ui::Button> LogoutButton;
  ps::Ref<ps::SoundSource> audioSource;
  std::shared_ptr<const ps::AudioClip> notifySound;
  ps::ui::Vec3 chatBtnMinimizedScaled{1, 1, 1};

  bool canShowHeadsetPopup = false;
  bool m_PermissionsDenied = false;

  void Awake() override;
  void OnDestroy() override;

  // False when the login could not start (the lobby retries).
  bool JoinChatBtnClick(const std::string& name);
  bool LoginToVivoxService(const std::string& displayName);
  bool LoginToVivox(const std::string& displayName);
  void JoinGameChannel();
  void LogoutOfVivoxService();
  void DisableMicAndSpeakerBtnUI();
  void MicBtnClick(bool isBtnClick);
  void SpeakerBtnClick(bool isBtnClick);
  void CheckAndNotifyBackgroundSound();
  void OnUserLoggedIn();
  void OnUserLoggedInLobby();
  void OnUserLoggedOut();
  void OnUserLoggedOutLobby();
  bool IsVoiceChatAllowedInCampaign() const;
  void HideLoginUI();
  void TextChatBtnClick();
  void AudioChatBtnClick();
  void CloseChat(const std::string& type);
  void ShowNewMsgNotification();

  // The last music state raised (true: music may play).
  bool lastMusicState() const { return lastMusicState_; }

 private:
  VivoxVoiceManager* voice() const;
  void ShowMuteState(const ps::Ref<ps::GameObject>& button, bool muted);
  void RaiseMusicState(bool mayPlay);
  void HeadsetNote(bool isBtnClick);

  ps::Ref<VivoxVoiceManager> _vivoxVoiceManager;
  bool lastMusicState_ = true;
};

class LobbyVoice : public ps::Component {
 public:
  LobbyVoice();
  static LobbyVoice* Instance(const ps::Device& device);

  ps::Ref<ps::GameObject> headsetExperienceNotePopupGO;
  // The entered player name (the lobby's m_PlayerName).
  std::string playerName;
  // Connect attempts after a failed start: at most this many, the wait
  // doubling from `retryFirstSeconds` up to `retryMaxSeconds`.
  int maxRetries = 5;
  double retryFirstSeconds = 5.0;
  double retryMaxSeconds = 60.0;

  void Awake() override;
  void Start() override;
  void OnDestroy() override;

  // The device entered a room: the state is reset, then ConnectVivoxVoiceChat.
  void OnJoinedRoom(const std::string& name);
  void ConnectVivoxVoiceChat();
  void DisconnectVivoxVoiceChat();
  void CheckActiveVivoxOnRegistrationForDisabling();
  void ShowHideExperiencePopup(bool activeStatus);

  int retriesScheduled() const { return retries_; }

 private:
  int retries_ = 0;
};

}  // namespace pawnstride
