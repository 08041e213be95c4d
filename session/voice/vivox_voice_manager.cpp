/*
 * Runs the device's voice chat on top of a voice client that is rebuilt when needed. Start creates
 * the client and its audio; Login and JoinChannel merely ask the room service for a token, and
 * OnVoiceToken carries out the login or the join when the answer arrives. A join therefore needs a
 * finished login first. Update services the client once per frame, captures the microphone and
 * sends its frames into the one channel chosen for transmitting. The client's events come back
 * through the listener methods, which update the login state and publish them on the device's
 * broker for the rest of the session.
 */
#include "session/voice/vivox_voice_manager.h"

#include <stdexcept>

#include "platform/net/voice_names.h"
#include "platform/scene/object.h"
#include "session/voice/local_hosting.h"

namespace pawnstride {

namespace {
constexpr const char* kTag = "[VoiceChat] ";
}  // namespace

// The microphone opened only while it is wanted (logged in, a channel to
// send to, not muted) and closed again otherwise; silence in between.
class VivoxVoiceManager::GatedInput : public ps::voice::InputDevice {
 public:
  explicit GatedInput(std::function<std::unique_ptr<ps::voice::InputDevice>()> open)
      : open_(std::move(open)) {}
  std::string name() const override { return device_ ? device_->name() : "closed microphone"; }
  bool Read(ps::voice::Frame& frame) override {
    // The microphone is closed here, at the first read after wanted went false, and not at the
    // moment the flag changes. Opening works the same way, so the device is touched only from
    // Read.
    if (!wanted) device_.reset();
    if (wanted && !device_ && !failed_) {
      device_ = open_();
      // The failure lasts as long as this gate. Login may replace the client but keeps audio_ and
      // the gate in it, so a new attempt to open needs InitializeClient to build another gate.
      failed_ = !device_;  // no device: not asked again for this client
    }
    if (device_) return device_->Read(frame);
    return silence_.Read(frame);
  }
  // Written by Update through gate_ just before each capture.
  bool wanted = false;

 private:
  std::function<std::unique_ptr<ps::voice::InputDevice>()> open_;
  std::unique_ptr<ps::voice::InputDevice> device_;
  ps::voice::NullInput silence_;
  bool failed_ = false;
};

VivoxVoiceManager* VivoxVoiceManager::Instance(ps::Device& device) {
  auto* manager = device.Instance<VivoxVoiceManager>();
  if (!manager) {
    // A manager may exist in the scene without being registered; it is taken before a new one is
    // created, so that no second client comes up beside it.
    auto found = device.FindObjectsOfType<VivoxVoiceManager>();
    if (!found.empty()) {
      manager = found.front();
    } else {
      ps::GameObject* object = device.CreateObject("VivoxVoiceManager (Singleton)");
      manager = object->AddComponent<VivoxVoiceManager>();
    }
    // Registering lets later calls skip the search through the scene.
    device.SetInstance<VivoxVoiceManager>(manager);
  }
  device.DontDestroyOnLoad(&manager->gameObject());
  return manager;
}

void VivoxVoiceManager::ReassignVivoxInstance() {
  device().SetInstance<VivoxVoiceManager>(this);
}

void VivoxVoiceManager::Awake() {
  VivoxVoiceManager* earlier = device().Instance<VivoxVoiceManager>();
  // Instance may have registered this very object already, so being registered is not enough to
  // count as an earlier manager.
  if (earlier && earlier != this) {
    // A reload brought a second manager: the earlier one (already shut down
    // by the leave sequence, or not) goes, so one client remains.
    log().Warning(
        std::string(kTag) +
        "Multiple VivoxVoiceManager detected in the scene. The earlier one is destroyed.");
    // Shut down here, so its client is gone before this manager's Start makes another, whenever
    // the destruction itself takes effect. The call in its OnDestroy then finds no client and
    // returns.
    earlier->UninitializeVivoxClient();
    device().Destroy(earlier);
  }
  ReassignVivoxInstance();
  device().SetInstance<VoiceLink>(this);
  // Made in Awake because InitializeClient, called from Start, hands the client a reference to it.
  clock_ = std::make_unique<DeviceClock>(device());
}

void VivoxVoiceManager::Start() {
  if (SessionNet* net = SessionNet::Of(device())) net->AddRoomListener(this, this);
  log().Error(std::string(kTag) + "VivoxVoiceManager 1: initialising the client");
  UninitializeVivoxClient();
  InitializeClient();
  log().Error(std::string(kTag) + "VivoxVoiceManager 2: client initialised");
}

void VivoxVoiceManager::InitializeClient() {
  VoiceSetup& setup = device().Service<VoiceSetup>();
  // Without transports client_ and audio_ stay null. The other methods test for that, so voice
  // calls then do nothing or report failure.
  if (!setup.transports) {
    log().Error(std::string(kTag) + "No voice service is configured; voice chat stays off.");
    return;
  }
  client_ = std::make_unique<ps::net::VoiceClient>(static_cast<ps::net::VoiceListener&>(*this),
                                                   setup.transports, *clock_, log());
  std::unique_ptr<ps::voice::InputDevice> in;
  std::unique_ptr<ps::voice::OutputDevice> out;
  if (setup.input) {
    auto gate = std::make_unique<GatedInput>(setup.input);
    // A plain pointer into the device that audio_ is about to own, taken before the move empties
    // gate. It is valid exactly as long as audio_ and has to be cleared together with it.
    gate_ = gate.get();
    in = std::move(gate);
  } else {
    in = std::make_unique<ps::voice::NullInput>();
  }
  if (setup.output) out = setup.output();
  // The configured factory may give no device; playback then goes to a null output, so audio_
  // always has both ends.
  if (!out) out = std::make_unique<ps::voice::NullOutput>();
  audio_ = std::make_unique<ps::voice::VoiceAudio>(std::move(in), std::move(out));
}

void VivoxVoiceManager::OnDestroy() {
  UninitializeVivoxClient();
  device().ClearInstance<VivoxVoiceManager>(this);
  device().ClearInstance<VoiceLink>(this);
}

// Can be called repeatedly: without a client it returns at once. It publishes no logout event,
// unlike Login and Logout.
void VivoxVoiceManager::UninitializeVivoxClient() {
  if (!client_) return;
  log().Info(std::string(kTag) + "Uninitializing client.");
  client_.reset();
  audio_.reset();
  // The gate was owned by audio_, so the pointer would dangle from here on.
  gate_ = nullptr;
  loginRequested_ = false;
  pendingJoins_.clear();
  transmitChannel_.clear();
  LoginState = ps::net::VoiceLoginState::LoggedOut;
}

void VivoxVoiceManager::DestroyVivoxInstance() {
  VivoxNetworkManager::DestroyVivoxInstance(device());
}

ps::net::RoomClient* VivoxVoiceManager::room() const {
  SessionNet* net = SessionNet::Of(device());
  return net ? &net->room() : nullptr;
}

// True means only that a login token was asked for. The login itself happens in OnVoiceToken, and
// its success shows when LoginState becomes LoggedIn.
bool VivoxVoiceManager::Login(const std::string& displayName) {
  log().Error(std::string(kTag) + "Login 1");
  if (!client_) {
    log().Error(std::string(kTag) + "Login failed: the voice client is not initialised.");
    return false;
  }
  // The previous login, whatever its state, is discarded with its client:
  // nothing of it can reach this login.
  if (client_->loginState() != ps::net::VoiceLoginState::LoggedOut) {
    // Its end is told as a logout, so the roster lets its rows go.
    device().broker().Publish(VoiceUserLoggedOut{});
    VoiceSetup& setup = device().Service<VoiceSetup>();
    client_ = std::make_unique<ps::net::VoiceClient>(static_cast<ps::net::VoiceListener&>(*this),
                                                     setup.transports, *clock_, log());
    // Set by hand, because the old client is gone and will not report its own logout.
    LoginState = ps::net::VoiceLoginState::LoggedOut;
  }
  // Joins of the previous login must not stay queued, or the first join answer of the new login
  // would be matched with one of them.
  pendingJoins_.clear();
  transmitChannel_.clear();
  localMutes_.clear();
  // Makes Update send the speaking and muted state again, as the new login has not told it to
  // anyone yet.
  stateSent_ = false;
  // The room service names the account (after the room member) with the
  // login token.
  account_.clear();
  // Kept until the token arrives, since the login needs it only then; SendMatchStatusMessage uses
  // it as well. With account_ empty, join tokens that arrive before the login token are dropped.
  displayName_ = displayName;
  ps::net::RoomClient* r = room();
  if (!r || !r->RequestVoiceToken(ps::net::kVoiceLogin)) {
    log().Error(std::string(kTag) +
                "Login failed: no login token can be asked for outside a room.");
    loginRequested_ = false;
    return false;
  }
  loginRequested_ = true;
  log().Error(std::string(kTag) + "Login 2");
  return true;
}

void VivoxVoiceManager::OnVoiceToken(const std::string& action, const std::string& account,
                                     const std::string& channel, const std::string& token) {
  // The first login token after a request names this login's account (an
  // answer to an earlier request is this member's too, and as good).
  if (action == ps::net::kVoiceLogin && client_ && loginRequested_) account_ = account;
  if (!client_ || account.empty() || account != account_) {
    log().Info(std::string(kTag) + "A voice token for an earlier login was dropped.");
    return;
  }
  if (action == ps::net::kVoiceLogin) {
    // A further login token, after the first has been used, is ignored here and does not log in
    // again.
    if (!loginRequested_) return;
    // Cleared before the token is looked at, so an empty token ends the request and a new Login is
    // needed.
    loginRequested_ = false;
    if (token.empty()) {
      log().Error(std::string(kTag) + "Login failed: the room service gave no login token.");
      return;
    }
    VoiceSetup& setup = device().Service<VoiceSetup>();
    if (!client_->Login(setup.appId, setup.appVersion, account_, displayName_, token))
      log().Error(std::string(kTag) + "Login failed: the voice client refused to log in.");
    return;
  }
  if (action != ps::net::kVoiceJoin) return;
  // The answer belongs to the oldest join still waiting for its token.
  if (pendingJoins_.empty()) return;
  // The join is taken off the queue before its checks, so a refused one still uses up its answer.
  // With joins A and B waiting, the first answer settles A even if it fails, and the next one is
  // matched with B.
  PendingJoin join = pendingJoins_.front();
  pendingJoins_.erase(pendingJoins_.begin());
  // The join request carries no channel name, so the room service decides which channel the token
  // is for; it must be the one the caller asked for.
  if (token.empty() || channel != join.channel) {
    log().Error(std::string(kTag) + "Could not connect to voice channel: " + join.channel +
                " is not this room's voice channel");
    return;
  }
  if (!client_->Join(token, join.audio)) {
    log().Error(std::string(kTag) + "Could not connect to voice channel: not logged in");
    return;
  }
  // Set as soon as the join is under way; Update holds the audio back until the channel is
  // connected. A text-only join leaves the current transmit channel as it was.
  if (join.audio && join.transmit) transmitChannel_ = join.channel;
}

void VivoxVoiceManager::Logout() {
  if (!client_) return;
  if (LoginState != ps::net::VoiceLoginState::LoggedIn &&
      LoginState != ps::net::VoiceLoginState::LoggingIn)
    return;
  // The logout is published here because OnLoginStateChanged publishes nothing for LoggedOut.
  // Clearing the transmit channel also makes Update close the microphone.
  device().broker().Publish(VoiceUserLoggedOut{});
  transmitChannel_.clear();
  client_->Logout();
}

void VivoxVoiceManager::JoinChannel(const std::string& channelName, ChatCapability capability,
                                    TransmitPolicy transmit) {
  log().Error(std::string(kTag) + "JoinChannel 1");
  if (!client_ || LoginState != ps::net::VoiceLoginState::LoggedIn) {
    log().Error(std::string(kTag) + "Cannot join a channel when not logged in.");
    return;
  }
  ps::net::RoomClient* r = room();
  if (!r || !r->RequestVoiceToken(ps::net::kVoiceJoin, account_)) {
    log().Error(std::string(kTag) + "Could not connect to voice channel: not in a room");
    return;
  }
  // Queued only once the request was accepted, because OnVoiceToken expects one entry per answer,
  // in the order of the requests.
  pendingJoins_.push_back(PendingJoin{channelName, capability != ChatCapability::TextOnly,
                                      transmit == TransmitPolicy::Yes});
  log().Error(std::string(kTag) + "JoinChannel 2");
}

// Makes the channel the one that is transmitted into. If its audio is connected, switching the
// name is enough; an unknown channel is ignored.
void VivoxVoiceManager::ReconnectAudio(const std::string& channelName) {
  const auto* channels = ActiveChannels();
  if (!channels) return;
  auto it = channels->find(channelName);
  if (it == channels->end()) return;
  if (it->second.audioState == ps::net::VoiceConnectionState::Connected) {
    transmitChannel_ = channelName;
    log().Info(std::string(kTag) + "Now transmitting into lobby channel");
    return;
  }
  // A channel joined for text only gets its audio by joining again.
  client_->Leave(channelName);
  // Goes through a new token like any other join, so the audio comes back later and not when this
  // call returns.
  JoinChannel(channelName, ChatCapability::TextAndAudio, TransmitPolicy::Yes);
}

void VivoxVoiceManager::SendTextMessage(const std::string& text, const std::string& channel) {
  if (text.empty()) {
    log().Error(std::string(kTag) + "Enter a valid message to send");
    return;
  }
  if (!client_ || !client_->SendText(channel, text))
    log().Error(std::string(kTag) + "SendTextMessage failed with exception " +
                "the channel's text is not connected");
}

void VivoxVoiceManager::SendMatchStatusMessage(MatchStatus status, const std::string& address,
                                               const std::string& channel) {
  // An empty channel or address is a caller's error and throws, unlike a failed send, which is
  // only logged.
  if (channel.empty()) throw std::invalid_argument(channel + " is null");
  if (address.empty()) throw std::invalid_argument(address + " cannot be empty");
  const char* name = status == MatchStatus::Open ? "Open" : "Closed";
  // For the display name "Ann" an open match gives "<Open>Ann:" followed by the address. Receivers
  // compare the name with the sender's display name, so it has to be the one used at login.
  SendTextMessage(std::string("<") + name + ">" + displayName_ + ":" + address, channel);
}

void VivoxVoiceManager::DisconnectAllChannels() {
  if (!client_) return;
  std::vector<std::string> names;
  // The names are collected first because leaving may change the map being walked. A channel with
  // only its text or only its audio connected is left too.
  for (const auto& [name, channel] : client_->channels())
    if (channel.audioState == ps::net::VoiceConnectionState::Connected ||
        channel.textState == ps::net::VoiceConnectionState::Connected)
      names.push_back(name);
  for (const auto& name : names) client_->Leave(name);
  transmitChannel_.clear();
}

void VivoxVoiceManager::LeaveChannel(const std::string& channel) {
  if (!client_) return;
  client_->Leave(channel);
  if (channel == transmitChannel_) transmitChannel_.clear();
}

// Null stands for no client as well as for logged out. The map belongs to the client, so the
// pointer must not be kept past a Login or a shutdown, which can destroy it.
const std::map<std::string, ps::net::VoiceChannel>* VivoxVoiceManager::ActiveChannels() const {
  if (!client_ || client_->loginState() == ps::net::VoiceLoginState::LoggedOut) return nullptr;
  return &client_->channels();
}

bool VivoxVoiceManager::InputMuted() const {
  return audio_ && audio_->inputMuted();
}
bool VivoxVoiceManager::OutputMuted() const {
  return audio_ && audio_->outputMuted();
}

void VivoxVoiceManager::SetInputMuted(bool muted) {
  // Without audio_ the request is lost and not remembered, and InputMuted goes on returning false.
  if (audio_) audio_->SetInputMuted(muted);
}

void VivoxVoiceManager::SetOutputMuted(bool muted) {
  if (audio_) audio_->SetOutputMuted(muted);
}

// Affects playback on this device only: OnAudioFrame drops the account's frames, and nobody is
// told. Login empties the set.
void VivoxVoiceManager::SetLocalMute(const std::string& account, bool muted) {
  if (muted)
    localMutes_.insert(account);
  else
    localMutes_.erase(account);
}

void VivoxVoiceManager::Update() {
  if (!client_) return;
  client_->Service();
  // Tested again because Service can run the listener methods, and whoever receives their events
  // may shut the client down.
  if (!client_ || !audio_) return;
  // The microphone is read every frame so that its time stays the device's;
  // what it gives is sent only into a connected audio channel.
  const bool sending = !transmitChannel_.empty() &&
                       LoginState == ps::net::VoiceLoginState::LoggedIn && !audio_->inputMuted();
  // Set before Capture, so the gate opens or closes the microphone within this same frame.
  if (gate_) gate_->wanted = sending;
  ps::voice::VoiceAudio::Captured captured = audio_->Capture(clock_->Now());
  if (transmitChannel_.empty() || LoginState != ps::net::VoiceLoginState::LoggedIn) return;
  const auto& channels = client_->channels();
  auto it = channels.find(transmitChannel_);
  // Frames captured while the channel is not connected are discarded, not saved up, so no old
  // speech is sent once it connects.
  if (it == channels.end() || it->second.audioState != ps::net::VoiceConnectionState::Connected)
    return;
  for (const auto& frame : captured.frames) client_->SendAudio(transmitChannel_, frame);
  // Sent on a change and not every frame. When SetOwnState fails, stateSent_ stays false and the
  // next frame tries again.
  if (!stateSent_ || captured.speaking != lastSpeaking_ || audio_->inputMuted() != lastMuted_) {
    lastSpeaking_ = captured.speaking;
    lastMuted_ = audio_->inputMuted();
    stateSent_ = client_->SetOwnState(transmitChannel_, lastSpeaking_, lastMuted_);
  }
}

// ---- voice client events ---------------------------------------------------------

void VivoxVoiceManager::OnLoginStateChanged(ps::net::VoiceLoginState state) {
  // Stored before anything is published, so a receiver of VoiceUserLoggedIn can call JoinChannel
  // at once and pass its login test.
  LoginState = state;
  log().Info(std::string(kTag) + "Detecting login session change");
  switch (state) {
    case ps::net::VoiceLoginState::LoggedOut:
      log().Info(std::string(kTag) + "Logged out");
      transmitChannel_.clear();
      break;
    case ps::net::VoiceLoginState::LoggedIn:
      log().Info(std::string(kTag) + "Connected to voice server and logged in.");
      device().broker().Publish(VoiceUserLoggedIn{});
      break;
    case ps::net::VoiceLoginState::LoggingIn:
      log().Info(std::string(kTag) + "Logging in");
      break;
    case ps::net::VoiceLoginState::LoggingOut:
      log().Info(std::string(kTag) + "Logging out");
      break;
  }
}

void VivoxVoiceManager::OnChannelPropertyChanged(const std::string& channel,
                                                 const std::string& property) {
  const auto* channels = ActiveChannels();
  if (!channels) return;
  auto it = channels->find(channel);
  if (it == channels->end()) return;
  const auto& c = it->second;
  using State = ps::net::VoiceConnectionState;
  if (property == "AudioState" && c.audioState == State::Disconnected) {
    log().Info(std::string(kTag) + "Audio disconnected from: " + channel);
    // With the audio gone no further speech updates can be counted on, so everyone in the channel
    // is reported as silent; otherwise a participant could stay marked as speaking.
    for (const auto& p : c.participants)
      device().broker().Publish(VoiceSpeechDetected{p.account, channel, false});
  }
  // Audio and text end separately, and the channel is given up only when both are down. If the
  // audio drops while the text is connected, transmitChannel_ stays, and sending resumes when the
  // audio is back.
  if ((property == "AudioState" || property == "TextState") &&
      c.audioState == State::Disconnected && c.textState == State::Disconnected) {
    log().Info(std::string(kTag) + "Unsubscribing from: " + channel);
    if (channel == transmitChannel_) transmitChannel_.clear();
  }
}

void VivoxVoiceManager::OnParticipantAdded(const std::string& channel,
                                           const ps::net::VoiceParticipant& p) {
  device().broker().Publish(VoiceParticipantAdded{p.account, channel, p});
}

void VivoxVoiceManager::OnParticipantRemoved(const std::string& channel,
                                             const ps::net::VoiceParticipant& p) {
  if (p.isSelf) log().Info(std::string(kTag) + "Unsubscribing from: " + channel);
  if (audio_) audio_->Forget(p.account);
  device().broker().Publish(VoiceParticipantRemoved{p.account, channel, p});
}

void VivoxVoiceManager::OnParticipantValueUpdated(const std::string& channel,
                                                  const ps::net::VoiceParticipant& p,
                                                  const std::string& property) {
  // Other property changes are not passed on.
  if (property != "SpeechDetected") return;
  log().Info(std::string(kTag) + "OnSpeechDetectedEvent: " + p.account + " in " + channel + ".");
  device().broker().Publish(VoiceSpeechDetected{p.account, channel, p.speechDetected});
}

void VivoxVoiceManager::OnTextMessage(const ps::net::VoiceTextMessage& message) {
  log().Info(std::string(kTag) + message.text);
  // The key is the length of the client's message log at this moment: 7 with seven messages in it,
  // 0 without a client.
  const std::size_t key = client_ ? client_->messageLog().size() : 0;
  device().broker().Publish(VoiceTextMessageReceived{message.senderDisplayName, message, key});
}

void VivoxVoiceManager::OnAudioFrame(const std::string&, const std::string& fromAccount,
                                     std::int64_t seq, const std::vector<std::uint8_t>& encoded) {
  // Muted senders are filtered before Receive, so their frames never reach the audio. The channel
  // is not looked at: a mute applies to the account in all channels.
  if (!audio_ || LocallyMuted(fromAccount)) return;
  audio_->Receive(fromAccount, seq, encoded);
}

}  // namespace pawnstride
