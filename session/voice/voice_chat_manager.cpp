/*
 * Connects the voice manager to the game's screens, its background music and the life of a room.
 * LobbyVoice starts a login when a room is joined, retries with growing waits if it cannot start,
 * and polls to log out once the room is gone. VoiceChatManager passes the login on, and when the
 * broker reports success it mutes both directions and joins the channel named after the room.
 * Every change of the mute buttons also decides whether background music may play.
 */
#include "session/voice/voice_chat_manager.h"

#include "content/links/content_links.h"
#include "match/audio/sfx_manager.h"
#include "platform/net/voice_names.h"
#include "platform/scene/object.h"
#include "platform/tween/tween.h"
#include "platform/ui/graphic.h"
#include "platform/ui/rect_transform.h"
#include "session/chat/new_message_notice.h"

namespace pawnstride {

namespace {
// Lets screen parts be left unassigned: an empty reference is skipped.
void Show(const ps::Ref<ps::GameObject>& object, bool show) {
  if (object) object->SetActive(show);
}
}  // namespace

// Empty outside a room. The name is derived from the room's name, so members of one room arrive at
// the same channel.
std::string CreatedRoomNameForVivox(ps::Device& device) {
  SessionNet* net = SessionNet::Of(device);
  if (!net || !net->room().InRoom() || !net->room().CurrentRoom()) return {};
  return ps::net::VoiceChannelOfRoom(net->room().CurrentRoom()->name);
}

// ---- VoiceChatManager -------------------------------------------------------------

VoiceChatManager* VoiceChatManager::Instance(const ps::Device& device) {
  return device.Instance<VoiceChatManager>();
}

void VoiceChatManager::Awake() {
  // The first manager stays registered; a second one does not replace it, unlike in
  // VivoxVoiceManager and LobbyVoice.
  if (!Instance(device())) device().SetInstance<VoiceChatManager>(this);
  // Creates the voice manager if the device has none yet.
  _vivoxVoiceManager = ps::Ref<VivoxVoiceManager>(VivoxVoiceManager::Instance(device()));
  if (!audioSource) audioSource = ps::Ref<ps::SoundSource>(GetComponent<ps::SoundSource>());
  Subscribe<VoiceUserLoggedIn>([this](const VoiceUserLoggedIn&) { OnUserLoggedIn(); });
  Subscribe<VoiceUserLoggedOut>([this](const VoiceUserLoggedOut&) { OnUserLoggedOut(); });
}

void VoiceChatManager::OnDestroy() {
  device().ClearInstance<VoiceChatManager>(this);
}

// Prefers the cached reference and falls back to the registered instance, for example after a
// reload replaced the manager. It never creates one, so callers handle null.
VivoxVoiceManager* VoiceChatManager::voice() const {
  if (_vivoxVoiceManager) return _vivoxVoiceManager.get();
  return device().Instance<VivoxVoiceManager>();
}

// The result travels back to LobbyVoice: false means the login could not start and should be tried
// again.
bool VoiceChatManager::JoinChatBtnClick(const std::string& name) {
  log().Error("VoiceChatManager 1: JoinChatBtnClick");
  return LoginToVivoxService(name);
}

bool VoiceChatManager::LoginToVivoxService(const std::string& displayName) {
  // Desktop builds have no run-time permission to ask for: the microphone
  // stays muted until the player opens it, which is the consent.
  log().Error("VoiceChatManager 2: microphone permission");
  return LoginToVivox(displayName);
}

bool VoiceChatManager::LoginToVivox(const std::string& displayName) {
  if (displayName.empty()) {
    log().Error("Please enter a display name.");
    return true;  // nothing to retry: the name will not appear by itself
  }
  VivoxVoiceManager* v = voice();
  // A missing voice manager counts as a failed start, so it leads to a retry.
  return v && v->Login(displayName);
}

void VoiceChatManager::JoinGameChannel() {
  if (VivoxVoiceManager* v = voice())
    v->JoinChannel(CreatedRoomNameForVivox(device()),
                   VivoxVoiceManager::ChatCapability::TextAndAudio,
                   VivoxVoiceManager::TransmitPolicy::Yes);
}

void VoiceChatManager::LogoutOfVivoxService() {
  if (LogoutButton) LogoutButton->interactable = false;
  if (VivoxVoiceManager* v = voice()) {
    // Channels are left while the client is still logged in; Logout() then publishes the event
    // that hides the chat menu.
    v->DisconnectAllChannels();
    v->Logout();
  }
  canShowHeadsetPopup = false;
  DisableMicAndSpeakerBtnUI();
}

// Clears both mute flags and lets the music play. The microphone does not open by this after a
// logout, since Update() also requires a login and a transmit channel.
void VoiceChatManager::DisableMicAndSpeakerBtnUI() {
  VivoxVoiceManager* v = voice();
  if (!v || !v->HasClient()) return;
  log().Info(std::string("Input -> ") + (v->InputMuted() ? "True" : "False"));
  log().Info(std::string("Output -> ") + (v->OutputMuted() ? "True" : "False"));
  if (v->InputMuted()) v->SetInputMuted(false);
  if (v->OutputMuted()) v->SetOutputMuted(false);
  // Set directly, because CheckAndNotifyBackgroundSound() would give false here: with both flags
  // cleared, neither side is muted.
  RaiseMusicState(true);
}

// Shows the headset note at the first button tap after a login. The flag is cleared before the
// lobby is looked up, so the note is used up even if no lobby exists.
void VoiceChatManager::HeadsetNote(bool isBtnClick) {
  if (!isBtnClick || !canShowHeadsetPopup) return;
  canShowHeadsetPopup = false;
  if (LobbyVoice* lobby = LobbyVoice::Instance(device())) lobby->ShowHideExperiencePopup(true);
}

// The child "On" is visible while unmuted and "Off" while muted; a missing child is skipped.
void VoiceChatManager::ShowMuteState(const ps::Ref<ps::GameObject>& button, bool muted) {
  if (!button) return;
  if (ps::GameObject* on = button->Find("On")) on->SetActive(!muted);
  if (ps::GameObject* off = button->Find("Off")) off->SetActive(muted);
}

void VoiceChatManager::MicBtnClick(bool isBtnClick) {
  VivoxVoiceManager* v = voice();
  if (!v || !v->HasClient()) return;
  HeadsetNote(isBtnClick);
  // The player's tap toggles; a login sets muted, so the microphone never
  // opens by itself whatever state the last login left.
  v->SetInputMuted(isBtnClick ? !v->InputMuted() : true);
  // Reads the flag back from the voice manager, so the button shows the state that was really set.
  ShowMuteState(micBtn, v->InputMuted());
  CheckAndNotifyBackgroundSound();
}

void VoiceChatManager::SpeakerBtnClick(bool isBtnClick) {
  VivoxVoiceManager* v = voice();
  if (!v || !v->HasClient()) return;
  HeadsetNote(isBtnClick);
  // Follows the microphone's rule: true becomes false on a tap, while a call from the login path
  // gives true whatever the flag was.
  v->SetOutputMuted(isBtnClick ? !v->OutputMuted() : true);
  ShowMuteState(speakerBtn, v->OutputMuted());
  CheckAndNotifyBackgroundSound();
}

void VoiceChatManager::CheckAndNotifyBackgroundSound() {
  VivoxVoiceManager* v = voice();
  if (!v) return;
  // Music plays only when both sides are muted. With the microphone muted and the speaker open,
  // true and false give false, so the voices are not covered.
  RaiseMusicState(v->InputMuted() && v->OutputMuted());
}

void VoiceChatManager::RaiseMusicState(bool mayPlay) {
  // Stored before publishing, so it already holds the new value when subscribers are told. The
  // event goes out even if the value is the same as before.
  lastMusicState_ = mayPlay;
  device().broker().Publish(BackgroundMusicState{mayPlay});
}

void VoiceChatManager::OnUserLoggedIn() {
  HideLoginUI();
  OnUserLoggedInLobby();
  // Both set muted (not toggled) before the music hears of it, so the
  // microphone never opens by itself and the music is told once.
  if (VivoxVoiceManager* v = voice(); v && v->HasClient()) {
    v->SetInputMuted(true);
    v->SetOutputMuted(true);
  }
  // These calls bring the buttons into line and publish the music state. Had the speaker flag
  // still been open from before, the first call would publish false and the second true, a short
  // break in the music.
  MicBtnClick(false);
  SpeakerBtnClick(false);
  // Arms the headset note for this login; the two calls above are not taps and cannot use it up.
  canShowHeadsetPopup = true;
}

void VoiceChatManager::OnUserLoggedInLobby() {
  Show(ChatMenu, true);
  if (!IsVoiceChatAllowedInCampaign()) {
    Show(micBtn, false);
    Show(speakerBtn, false);
  }
  if (LogoutButton) LogoutButton->interactable = true;
  VivoxVoiceManager* v = voice();
  if (!v) return;
  const std::string channel = CreatedRoomNameForVivox(device());
  const auto* active = v->ActiveChannels();
  // A channel already held only needs its audio and transmission back. After an ordinary login the
  // map has no such entry, or is null, and a full join follows.
  if (active && !active->empty() && active->count(channel))
    v->ReconnectAudio(channel);
  else
    JoinGameChannel();
}

void VoiceChatManager::OnUserLoggedOut() {
  OnUserLoggedOutLobby();
}

// Also called directly by LobbyVoice when nobody is logged in, so it relies on
// DisconnectAllChannels() returning quietly without a client.
void VoiceChatManager::OnUserLoggedOutLobby() {
  if (VivoxVoiceManager* v = voice()) v->DisconnectAllChannels();
  Show(ChatMenu, false);
}

bool VoiceChatManager::IsVoiceChatAllowedInCampaign() const {
  const auto* content = device().Instance<ContentState>();
  // Without content state voice chat counts as not allowed.
  return content && content->IsVoiceChatAvailable();
}

void VoiceChatManager::HideLoginUI() {
  Show(LoginGO, false);
}

void VoiceChatManager::TextChatBtnClick() {
  Show(textChatScreen, true);
  Show(textChatBtn, false);
}

// The voice button stays visible and is only disabled, whereas the text button is hidden;
// CloseChat() undoes each in the same way.
void VoiceChatManager::AudioChatBtnClick() {
  Show(voiceChatScreen, true);
  if (voiceChatBtn)
    if (auto* b = voiceChatBtn->GetComponent<ps::ui::Button>()) b->interactable = false;
}

// Accepts "text" and "voice"; any other type changes nothing.
void VoiceChatManager::CloseChat(const std::string& type) {
  if (type == "text") {
    Show(textChatScreen, false);
    Show(textChatBtn, true);
  } else if (type == "voice") {
    Show(voiceChatScreen, false);
    if (voiceChatBtn)
      if (auto* b = voiceChatBtn->GetComponent<ps::ui::Button>()) b->interactable = true;
  }
}

void VoiceChatManager::ShowNewMsgNotification() {
  ShowNewMessageNotice(audioSource.get(), notifySound, textChatBtn.get(),
                       ps::ui::Vec3{0.9f, 0.9f, 0.9f}, chatBtnMinimizedScaled);
}

// ---- LobbyVoice ---------------------------------------------------------------------

LobbyVoice::LobbyVoice() {
  // Invoke(), InvokeRepeating() and CancelInvoke() below find these methods by name, so the
  // strings here and there must stay identical.
  RegisterMethod("ConnectVivoxVoiceChat", &LobbyVoice::ConnectVivoxVoiceChat);
  RegisterMethod("CheckActiveVivoxOnRegistrationForDisabling",
                 &LobbyVoice::CheckActiveVivoxOnRegistrationForDisabling);
}

LobbyVoice* LobbyVoice::Instance(const ps::Device& device) {
  return device.Instance<LobbyVoice>();
}

void LobbyVoice::Awake() {
  device().SetInstance<LobbyVoice>(this);
}

void LobbyVoice::OnDestroy() {
  device().ClearInstance<LobbyVoice>(this);
}

void LobbyVoice::Start() {
  // The first check comes after 5 seconds, then one every second, for as long as the component
  // runs.
  InvokeRepeating("CheckActiveVivoxOnRegistrationForDisabling", 5.0, 1.0);
}

// Starts voice for a newly joined room. Resetting LoginState keeps ConnectVivoxVoiceChat() from
// stopping at its LoggedIn test. The client keeps its own state, which Login() reads to discard
// the earlier session.
void LobbyVoice::OnJoinedRoom(const std::string& name) {
  playerName = name;
  VivoxVoiceManager* v = VivoxVoiceManager::Instance(device());
  log().Error(std::string("OnJoinedRoom voice LoginState: ") +
              ps::net::VoiceLoginStateName(v->LoginState));
  // The new login discards the earlier one; the state starts over here.
  if (v->LoginState != ps::net::VoiceLoginState::LoggedOut)
    v->LoginState = ps::net::VoiceLoginState::LoggedOut;
  retries_ = 0;
  // A retry still scheduled from an earlier room would otherwise run beside the new attempt and
  // log in a second time.
  CancelInvoke("ConnectVivoxVoiceChat");
  ConnectVivoxVoiceChat();
}

// Runs directly on joining a room and again for each retry. A campaign without voice chat ends it
// with no retry.
void LobbyVoice::ConnectVivoxVoiceChat() {
  VoiceChatManager* chat = VoiceChatManager::Instance(device());
  if (!chat || !chat->IsVoiceChatAllowedInCampaign()) {
    log().Error("Voice chat feature not allowed for this campaign!!!");
    return;
  }
  log().Error("Voice chat feature is allowed for this campaign");
  VivoxVoiceManager* v = VivoxVoiceManager::Instance(device());
  log().Error(std::string("LoginState: ") + ps::net::VoiceLoginStateName(v->LoginState));
  // A retry that fires after a login has succeeded must not discard that login.
  if (v->LoginState == ps::net::VoiceLoginState::LoggedIn) return;
  if (chat->JoinChatBtnClick(playerName)) {
    retries_ = 0;
    return;
  }
  log().Error(std::string("Voice login could not start; LoginState: ") +
              ps::net::VoiceLoginStateName(v->LoginState));
  v->ReassignVivoxInstance();
  // retries_ counts the retries already scheduled, so maxRetries of them follow the first attempt
  // before giving up.
  if (retries_ >= maxRetries) {
    log().Error("Voice login given up after " + std::to_string(retries_) + " retries");
    return;
  }
  double wait = retryFirstSeconds;
  // Doubles the wait once per earlier retry. With a first wait of 1 second and a maximum of 10,
  // the waits are 1, 2, 4, 8 and then 10, since 16 is cut down. The loop stops at the maximum, so
  // a high count cannot make the value grow without end.
  for (int i = 0; i < retries_ && wait < retryMaxSeconds; ++i) wait *= 2.0;
  if (wait > retryMaxSeconds) wait = retryMaxSeconds;
  ++retries_;
  Invoke("ConnectVivoxVoiceChat", wait);
}

void LobbyVoice::DisconnectVivoxVoiceChat() {
  VoiceChatManager* chat = VoiceChatManager::Instance(device());
  // Looked up without VivoxVoiceManager::Instance(), so that disconnecting does not create a
  // manager.
  VivoxVoiceManager* v = device().Instance<VivoxVoiceManager>();
  if (!chat) return;
  // A full logout needs a finished login; otherwise only the channels are left and the menu is
  // hidden.
  if (v && v->LoginState == ps::net::VoiceLoginState::LoggedIn)
    chat->LogoutOfVivoxService();
  else
    chat->OnUserLoggedOutLobby();
}

// Catches a room lost by any route, as it depends on the room state and not on an event. A missing
// session network counts as no room. Once LoginState is no longer LoggedIn, further checks do
// nothing.
void LobbyVoice::CheckActiveVivoxOnRegistrationForDisabling() {
  VivoxVoiceManager* v = device().Instance<VivoxVoiceManager>();
  SessionNet* net = SessionNet::Of(device());
  const bool inRoom = net && net->room().InRoom();
  if (v && v->LoginState == ps::net::VoiceLoginState::LoggedIn && !inRoom)
    DisconnectVivoxVoiceChat();
}

void LobbyVoice::ShowHideExperiencePopup(bool activeStatus) {
  Show(headsetExperienceNotePopupGO, activeStatus);
}

}  // namespace pawnstride
