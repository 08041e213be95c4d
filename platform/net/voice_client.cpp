/*
 * Keeps a local picture of one voice login, with its channels and their rosters, and turns service
 * frames into listener calls. Login opens the link with a hello frame, and the matching welcome
 * moves the state to LoggedIn, which joining, leaving and sending require. Those operations only
 * send requests; channels_ gains an entry when the service answers with a joined frame and loses
 * it on a left frame or when the link closes. Service() drives the link, which hands frames to
 * OnLinkFrame and the end of the connection to OnLinkClosed, the one place that returns the state
 * to LoggedOut.
 */
#include "platform/net/voice_client.h"

#include "platform/net/base64.h"
#include "platform/net/voice_names.h"

namespace ps::net {

namespace {

// messages_ holds at most this many lines; the 501st pushes out the oldest.
constexpr std::size_t kMaxMessageLog = 500;

// A missing key and a value of another type both read as an empty string, so a malformed frame
// needs no separate handling by the callers.
std::string Text(const Json& body, const char* key) {
  auto it = body.find(key);
  return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool Flag(const Json& body, const char* key) {
  auto it = body.find(key);
  return it != body.end() && it->is_boolean() && it->get<bool>();
}

}  // namespace

const char* VoiceLoginStateName(VoiceLoginState state) {
  switch (state) {
    case VoiceLoginState::LoggedOut:
      return "LoggedOut";
    case VoiceLoginState::LoggedIn:
      return "LoggedIn";
    case VoiceLoginState::LoggingIn:
      return "LoggingIn";
    case VoiceLoginState::LoggingOut:
      return "LoggingOut";
  }
  // Reached only by a value outside the enum. With no default case above, a compiler can warn when
  // a new enumerator is left out.
  return "LoggedOut";
}

VoiceClient::VoiceClient(VoiceListener& listener, TransportFactory factory, Clock& clock, Log& log)
    : listener_(listener), link_(std::move(factory), clock, log, "voice client"), log_(log) {}

VoiceClient::~VoiceClient() {
  if (link_.active()) link_.Close();
}

// The new state is stored before the listener runs, so loginState() already agrees with the
// argument. Setting the same state again is silent.
void VoiceClient::SetState(VoiceLoginState state) {
  if (state_ == state) return;
  state_ = state;
  listener_.OnLoginStateChanged(state);
}

bool VoiceClient::Login(std::string appId, std::string appVersion, std::string account,
                        std::string displayName, std::string loginToken) {
  // Only a fully ended login can be followed by another: during LoggingOut this still returns
  // false, until OnLinkClosed has run.
  if (state_ != VoiceLoginState::LoggedOut || account.empty() || displayName.empty()) return false;
  account_ = std::move(account);
  displayName_ = std::move(displayName);
  channels_.clear();
  // The name comes from displayName_ because the parameter was moved from above. The frame has no
  // account field; OnLinkFrame compares the account in the welcome with account_ instead.
  link_.Open(Json{{"op", op::kHello},
                  {"app", std::move(appId)},
                  {"version", std::move(appVersion)},
                  {"name", displayName_},
                  {"token", std::move(loginToken)}});
  SetState(VoiceLoginState::LoggingIn);
  return true;
}

void VoiceClient::Logout() {
  if (state_ != VoiceLoginState::LoggedIn && state_ != VoiceLoginState::LoggingIn) return;
  // Set before the link closes, so that OnLinkFrame ignores frames that still arrive. The listener
  // is told within this call.
  SetState(VoiceLoginState::LoggingOut);
  link_.Close();
}

// True means that the request was handed to the link, not that the channel is joined. The
// channel's name becomes known here only with the joined frame.
bool VoiceClient::Join(const std::string& joinToken, bool audio) {
  if (state_ != VoiceLoginState::LoggedIn) return false;
  ++joinsPending_;
  return link_.Send(Json{{"op", voice_op::kJoin}, {"token", joinToken}, {"audio", audio}});
}

// The entry stays in channels_ until the left frame arrives. Marking both states Disconnecting
// makes SendText and SendAudio refuse the channel from now on.
bool VoiceClient::Leave(const std::string& channel) {
  auto it = channels_.find(channel);
  if (state_ != VoiceLoginState::LoggedIn || it == channels_.end()) return false;
  it->second.audioState = VoiceConnectionState::Disconnecting;
  it->second.textState = VoiceConnectionState::Disconnecting;
  return link_.Send(Json{{"op", voice_op::kLeave}, {"channel", channel}});
}

bool VoiceClient::SendText(const std::string& channel, const std::string& text) {
  auto it = channels_.find(channel);
  if (state_ != VoiceLoginState::LoggedIn || it == channels_.end() ||
      it->second.textState != VoiceConnectionState::Connected) {
    return false;
  }
  return link_.Send(Json{{"op", voice_op::kText}, {"channel", channel}, {"text", text}});
}

// One counter numbers the frames of all channels: sends to A, B and A carry seq 0, 1 and 2, so a
// gap within one channel does not mean loss. A refused call uses no number. The bytes go as base64
// because the frame is JSON text.
bool VoiceClient::SendAudio(const std::string& channel, const std::vector<std::uint8_t>& encoded) {
  auto it = channels_.find(channel);
  if (state_ != VoiceLoginState::LoggedIn || it == channels_.end() ||
      it->second.audioState != VoiceConnectionState::Connected) {
    return false;
  }
  return link_.Send(Json{{"op", voice_op::kAudio},
                         {"channel", channel},
                         {"seq", nextSeq_++},
                         {"data", EncodeBase64(encoded)}});
}

bool VoiceClient::SetOwnState(const std::string& channel, bool speaking, bool muted) {
  auto it = channels_.find(channel);
  if (state_ != VoiceLoginState::LoggedIn || it == channels_.end()) return false;
  // The own roster entry changes at once and the listener hears of it within this call. If the
  // service later reports the same flags, OnLinkFrame finds no difference and stays silent. The
  // request is sent even when nothing changed.
  if (VoiceParticipant* self = Find(it->second, account_)) {
    const bool speechChanged = self->speechDetected != speaking;
    const bool muteChanged = self->isMuted != muted;
    self->speechDetected = speaking;
    self->isMuted = muted;
    if (speechChanged) listener_.OnParticipantValueUpdated(channel, *self, "SpeechDetected");
    if (muteChanged) listener_.OnParticipantValueUpdated(channel, *self, "IsMuted");
  }
  return link_.Send(Json{
      {"op", voice_op::kState}, {"channel", channel}, {"speaking", speaking}, {"muted", muted}});
}

void VoiceClient::Service() {
  link_.Service(*this);
}

// The pointer goes into the participants vector, so adding or removing a participant invalidates
// it.
VoiceParticipant* VoiceClient::Find(VoiceChannel& channel, const std::string& account) {
  for (auto& p : channel.participants)
    if (p.account == account) return &p;
  return nullptr;
}

VoiceParticipant VoiceClient::ReadParticipant(const Json& body) const {
  VoiceParticipant p;
  p.account = Text(body, "account");
  p.displayName = Text(body, "name");
  p.inAudio = Flag(body, "inAudio");
  p.speechDetected = Flag(body, "speaking");
  p.isMuted = Flag(body, "muted");
  // Worked out here by comparing accounts; the frame does not say which entry is our own.
  p.isSelf = p.account == account_;
  return p;
}

void VoiceClient::OnLinkFrame(const std::string& opName, const Json& body) {
  if (state_ == VoiceLoginState::LoggingOut || state_ == VoiceLoginState::LoggedOut) return;
  const std::string channelName = Text(body, "channel");
  if (opName == op::kWelcome) {
    // A welcome for another account is ignored and the state stays LoggingIn.
    if (state_ == VoiceLoginState::LoggingIn && Text(body, "account") == account_)
      SetState(VoiceLoginState::LoggedIn);
    return;
  }
  if (opName == op::kError) {
    log_.Warning("voice client: the service refused " + Text(body, "op") + ": " +
                 Text(body, "message"));
    return;
  }
  if (opName == voice_op::kJoined) {
    if (joinsPending_ > 0) --joinsPending_;
    // Creates the entry, or reuses it when the channel was already known; the roster is then
    // cleared, so a repeated joined frame cannot list anyone twice.
    VoiceChannel& channel = channels_[channelName];
    channel.name = channelName;
    channel.participants.clear();
    channel.audioState = VoiceConnectionState::Connected;
    channel.textState = VoiceConnectionState::Connected;
    listener_.OnChannelPropertyChanged(channelName, "AudioState");
    listener_.OnChannelPropertyChanged(channelName, "TextState");
    auto list = body.find("participants");
    if (list != body.end() && list->is_array()) {
      for (const auto& entry : *list) {
        if (!entry.is_object()) continue;
        channel.participants.push_back(ReadParticipant(entry));
        // Our own entry shows whether the join included audio. After a text-only join audioState
        // is Disconnected, so SendAudio refuses while SendText works.
        if (!channel.participants.back().inAudio && channel.participants.back().isSelf) {
          channel.audioState = VoiceConnectionState::Disconnected;
        }
        listener_.OnParticipantAdded(channelName, channel.participants.back());
      }
    }
    return;
  }
  auto it = channels_.find(channelName);
  if (it == channels_.end()) return;  // not (or no longer) in that channel
  VoiceChannel& channel = it->second;
  if (opName == voice_op::kLeft) {
    // Taken out of channels_ before the callbacks, so a listener that looks at channels() no
    // longer finds the channel.
    VoiceChannel gone = std::move(channel);
    channels_.erase(it);
    for (const auto& p : gone.participants) listener_.OnParticipantRemoved(channelName, p);
    listener_.OnChannelPropertyChanged(channelName, "AudioState");
    listener_.OnChannelPropertyChanged(channelName, "TextState");
  } else if (opName == voice_op::kParticipantAdded) {
    auto entry = body.find("participant");
    if (entry == body.end() || !entry->is_object()) return;
    VoiceParticipant p = ReadParticipant(*entry);
    // An account is listed once at most per channel; a repeated or nameless entry is dropped
    // without a callback.
    if (p.account.empty() || Find(channel, p.account)) return;
    channel.participants.push_back(p);
    listener_.OnParticipantAdded(channelName, p);
  } else if (opName == voice_op::kParticipantRemoved) {
    const std::string account = Text(body, "account");
    for (auto p = channel.participants.begin(); p != channel.participants.end(); ++p) {
      if (p->account != account) continue;
      // Copied because the callback needs the participant after the erase. The erase also
      // invalidates the iterator, hence the break.
      VoiceParticipant removed = *p;
      channel.participants.erase(p);
      listener_.OnParticipantRemoved(channelName, removed);
      break;
    }
  } else if (opName == voice_op::kParticipantUpdated) {
    auto entry = body.find("participant");
    if (entry == body.end() || !entry->is_object()) return;
    const VoiceParticipant update = ReadParticipant(*entry);
    VoiceParticipant* p = Find(channel, update.account);
    if (!p) return;
    // Only the speech and mute flags are taken from the update; its name and audio flag are not
    // used. Both are stored before either callback, so the listener sees a consistent participant.
    // If only speaking changes, one callback follows.
    const bool speech = p->speechDetected != update.speechDetected;
    const bool mute = p->isMuted != update.isMuted;
    p->speechDetected = update.speechDetected;
    p->isMuted = update.isMuted;
    if (speech) listener_.OnParticipantValueUpdated(channelName, *p, "SpeechDetected");
    if (mute) listener_.OnParticipantValueUpdated(channelName, *p, "IsMuted");
  } else if (opName == voice_op::kText) {
    VoiceTextMessage m{channelName, Text(body, "from"), Text(body, "name"), Text(body, "text")};
    messages_.push_back(m);
    if (messages_.size() > kMaxMessageLog) messages_.erase(messages_.begin());
    listener_.OnTextMessage(m);
  } else if (opName == voice_op::kAudio) {
    std::vector<std::uint8_t> bytes;
    auto seq = body.find("seq");
    // Audio that is not valid base64, or whose seq is missing or not an integer, costs that one
    // frame and a log line; the channel stays up.
    if (!DecodeBase64(Text(body, "data"), bytes) || seq == body.end() ||
        !seq->is_number_integer()) {
      log_.Warning("voice client: an audio frame that does not read was dropped");
      return;
    }
    listener_.OnAudioFrame(channelName, Text(body, "from"), seq->get<std::int64_t>(), bytes);
  }
}

void VoiceClient::OnLinkClosed(DisconnectCause) {
  // Emptied before the callbacks run, so channels() shows none while the listener is told of each
  // lost channel.
  auto channels = std::move(channels_);
  channels_.clear();
  for (auto& [name, channel] : channels) {
    channel.audioState = VoiceConnectionState::Disconnected;
    channel.textState = VoiceConnectionState::Disconnected;
    listener_.OnChannelPropertyChanged(name, "AudioState");
  }
  joinsPending_ = 0;
  SetState(VoiceLoginState::LoggedOut);
}

}  // namespace ps::net
