#pragma once
// Client of the voice service: one login of an account under a display
// name, channel connections with an audio and a text state, the channel's
// participants with their "in audio", speech and mute states, channel text
// (the own line comes back like everyone's), and audio frames (encoded
// bytes; the audio engine encodes and decodes them).
//
// Tokens come from the room service (RoomClient::RequestVoiceToken): one for
// the login, one for each join; the client keeps none of them.
//
// Thread: main thread only; every listener callback runs inside Service().
// Operations return false when they are not possible now; nothing is sent.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/core/clock.h"
#include "platform/core/log.h"
#include "platform/net/link.h"
#include "platform/net/transport.h"

namespace ps::net {

enum class VoiceLoginState { LoggedOut = 0, LoggedIn = 1, LoggingIn = 2, LoggingOut = 3 };
enum class VoiceConnectionState {
  Disconnected = 0,
  Connecting = 1,
  Connected = 2,
  Disconnecting = 3
};
const char* VoiceLoginStateName(VoiceLoginState state);

struct VoiceParticipant {
  std::string account;
  std::string displayName;
  bool inAudio = false;
  bool speechDetected = false;
  bool isMuted = false;
  bool isSelf = false;
};

struct VoiceChannel {
  std::string name;
  VoiceConnectionState audioState = VoiceConnectionState::Disconnected;
  VoiceConnectionState textState = VoiceConnectionState::Disconnected;
  std::vector<VoiceParticipant> participants;  // join order
};

struct VoiceTextMessage {
  std::string channel;
  std::string senderAccount;
  std::string senderDisplayName;
  std::string text;
};

class VoiceListener {
 public:
  virtual ~VoiceListener() = default;
  virtual void OnLoginStateChanged(VoiceLoginState /*state*/) {}
  // "AudioState" or "TextState" of a channel changed.
  virtual void OnChannelPropertyChanged(const std::string& /*channel*/,
                                        const std::string& /*property*/) {}
  virtual void OnParticipantAdded(const std::string& /*channel*/, const VoiceParticipant& /*p*/) {}
  virtual void OnParticipantRemoved(const std::string& /*channel*/, const VoiceParticipant& /*p*/) {
  }
  // "SpeechDetected" or "IsMuted".
  virtual void OnParticipantValueUpdated(const std::string& /*channel*/,
                                         const VoiceParticipant& /*p*/,
                                         const std::string& /*property*/) {}
  virtual void OnTextMessage(const VoiceTextMessage& /*message*/) {}
  virtual void OnAudioFrame(const std::string& /*channel*/, const std::string& /*fromAccount*/,
                            std::int64_t /*seq*/, const std::vector<std::uint8_t>& /*encoded*/) {}
};

class VoiceClient : private Link::Handler {
 public:
  // The listener is not owned and must outlive the client.
  VoiceClient(VoiceListener& listener, TransportFactory factory, Clock& clock, Log& log);
  ~VoiceClient() override;
  VoiceClient(const VoiceClient&) = delete;
  VoiceClient& operator=(const VoiceClient&) = delete;

  bool Login(std::string appId, std::string appVersion, std::string account,
             std::string displayName, std::string loginToken);
  // Leaves every channel and ends the login (LoggingOut, then LoggedOut).
  void Logout();
  // Joins the channel the token names; `audio` false joins for text only.
  bool Join(const std::string& joinToken, bool audio);
  bool Leave(const std::string& channel);
  bool SendText(const std::string& channel, const std::string& text);
  bool SendAudio(const std::string& channel, const std::vector<std::uint8_t>& encoded);
  // This participant's own speech and mute flags, for the others' rosters.
  bool SetOwnState(const std::string& channel, bool speaking, bool muted);
  void Service();
  void SimulateConnectionLoss() { link_.Abort(); }

  VoiceLoginState loginState() const { return state_; }
  const std::string& account() const { return account_; }
  const std::string& displayName() const { return displayName_; }
  // Channels joined or being joined, by name.
  const std::map<std::string, VoiceChannel>& channels() const { return channels_; }
  const std::vector<VoiceTextMessage>& messageLog() const { return messages_; }

 private:
  void OnLinkFrame(const std::string& op, const Json& body) override;
  void OnLinkClosed(DisconnectCause cause) override;
  void SetState(VoiceLoginState state);
  VoiceParticipant* Find(VoiceChannel& channel, const std::string& account);
  VoiceParticipant ReadParticipant(const Json& body) const;

  VoiceListener& listener_;
  Link link_;
  Log& log_;
  VoiceLoginState state_ = VoiceLoginState::LoggedOut;
  std::string account_;
  std::string displayName_;
  std::map<std::string, VoiceChannel> channels_;
  std::vector<VoiceTextMessage> messages_;
  std::int64_t nextSeq_ = 0;
  int joinsPending_ = 0;
};

}  // namespace ps::net
