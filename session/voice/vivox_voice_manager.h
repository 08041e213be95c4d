#pragma once
// VivoxVoiceManager: the device's voice chat client. One login at a time of
// an account (a new one at every login, named by the room service after the
// room member) under a display name; channel
// connections with audio and text; the channel's participants with their
// speech and mute states; channel text; and the device's audio: the
// microphone encoded and sent while a channel's audio is connected and the
// microphone is open, the others' frames decoded and played.
//
// Tokens: the room service signs them for a member of a room (login, then
// one per join); the manager asks for each and uses it once.
//
// One manager per device: the instance is the device's; a second one made
// (a scene reload) replaces the first, which is destroyed with its client.
// A new login first discards the client of the previous login, so nothing
// of an old login can reach the game; join token answers for another
// account than the current one are ignored.
//
// Events are published on the device's bus (structs below), so subscribers
// end with their component.
//
// Time: the device's unscaled time (audio frames of 20 ms are due by it).
// Thread: main thread only; every event is published from Update() or from
// the room client's callbacks, both in the frame.

#include <functional>
#include <memory>
#include <set>
#include <string>

#include "match/board/links.h"
#include "platform/net/room_client.h"
#include "platform/net/voice_client.h"
#include "platform/voice/voice_audio.h"
#include "session/net/session_net.h"

namespace pawnstride {

// The device's voice set-up, as configuration gives it (Device::Service).
struct VoiceSetup {
  ps::net::TransportFactory transports;  // empty: no voice service
  std::string appId = "pawnstride";
  std::string appVersion = "1";
  // The audio devices; empty: null devices (silence in, nothing out). The
  // input is opened only while the microphone is wanted (logged in, a channel
  // to send to, not muted) and closed when it is not.
  std::function<std::unique_ptr<ps::voice::InputDevice>()> input;
  std::function<std::unique_ptr<ps::voice::OutputDevice>()> output;
};

// Bus events of the voice manager.
struct VoiceSpeechDetected {
  std::string account, channel;
  bool speaking = false;
};
struct VoiceParticipantAdded {
  std::string account, channel;
  ps::net::VoiceParticipant participant;
};
struct VoiceParticipantRemoved {
  std::string account, channel;
  ps::net::VoiceParticipant participant;
};
struct VoiceTextMessageReceived {
  std::string senderDisplayName;
  ps::net::VoiceTextMessage message;
  std::size_t key = 0;  // position in the channel's message log
};
struct VoiceUserLoggedIn {};
struct VoiceUserLoggedOut {};

class VivoxVoiceManager : public VoiceLink,
                          private ps::net::VoiceListener,
                          private ps::net::RoomCallbacks {
 public:
  enum class ChatCapability { TextOnly = 0, AudioOnly = 1, TextAndAudio = 2 };
  enum class MatchStatus { Open = 0, Closed = 1 };
  enum class TransmitPolicy { No = 0, Yes = 1 };
  using LoginStates = ps::net::VoiceLoginState;

  // The device's manager: the current one, else one in the scene, else a
  // new object "VivoxVoiceManager (Singleton)". It survives scene loads.
  static VivoxVoiceManager* Instance(ps::Device& device);
  void ReassignVivoxInstance();

  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;

  // VoiceLink: the client shut down (safe twice, safe without a client).
  void UninitializeVivoxClient() override;
  // Clears the device's local network manager instance (before a reload).
  void DestroyVivoxInstance() override;

  // Starts a login; false when it cannot start now (no client, no room, the
  // room service unreachable): the caller may try again later.
  bool Login(const std::string& displayName);
  void Logout();
  void JoinChannel(const std::string& channelName, ChatCapability capability,
                   TransmitPolicy transmit);
  // Audio again on a channel already joined (re-activation after a login).
  void ReconnectAudio(const std::string& channelName);
  void SendTextMessage(const std::string& text, const std::string& channel);
  // "<Open>" or "<Closed>" + display name + ":" + address, as built.
  // Throws std::invalid_argument for an empty channel or address.
  void SendMatchStatusMessage(MatchStatus status, const std::string& address,
                              const std::string& channel);
  void DisconnectAllChannels();
  void LeaveChannel(const std::string& channel);

  // Null without a client.
  const std::map<std::string, ps::net::VoiceChannel>* ActiveChannels() const;
  ps::net::VoiceLoginState LoginState = ps::net::VoiceLoginState::LoggedOut;
  const std::string& accountName() const { return account_; }
  const std::string& displayName() const { return displayName_; }
  bool HasClient() const { return client_ != nullptr; }

  // The microphone and speaker mute flags (all input / output devices).
  bool InputMuted() const;
  bool OutputMuted() const;
  void SetInputMuted(bool muted);
  void SetOutputMuted(bool muted);
  // This device stops or starts hearing one participant.
  void SetLocalMute(const std::string& account, bool muted);
  bool LocallyMuted(const std::string& account) const { return localMutes_.count(account) > 0; }
  ps::voice::VoiceAudio* audio() { return audio_.get(); }
  // The channel the microphone is sent to ("" for none).
  const std::string& transmitChannel() const { return transmitChannel_; }

 private:
  void InitializeClient();
  ps::net::RoomClient* room() const;
  void SendOwnState();

  // VoiceListener
  void OnLoginStateChanged(ps::net::VoiceLoginState state) override;
  void OnChannelPropertyChanged(const std::string& channel, const std::string& property) override;
  void OnParticipantAdded(const std::string& channel, const ps::net::VoiceParticipant& p) override;
  void OnParticipantRemoved(const std::string& channel,
                            const ps::net::VoiceParticipant& p) override;
  void OnParticipantValueUpdated(const std::string& channel, const ps::net::VoiceParticipant& p,
                                 const std::string& property) override;
  void OnTextMessage(const ps::net::VoiceTextMessage& message) override;
  void OnAudioFrame(const std::string& channel, const std::string& fromAccount, std::int64_t seq,
                    const std::vector<std::uint8_t>& encoded) override;
  // RoomCallbacks
  void OnVoiceToken(const std::string& action, const std::string& account,
                    const std::string& channel, const std::string& token) override;

  class GatedInput;
  struct PendingJoin {
    std::string channel;
    bool audio = true;
    bool transmit = true;
  };

  std::unique_ptr<DeviceClock> clock_;
  std::unique_ptr<ps::net::VoiceClient> client_;
  std::unique_ptr<ps::voice::VoiceAudio> audio_;
  GatedInput* gate_ = nullptr;  // inside audio_
  std::string account_;
  std::string displayName_;
  bool loginRequested_ = false;  // waiting for the login token
  std::vector<PendingJoin> pendingJoins_;
  std::string transmitChannel_;
  std::set<std::string> localMutes_;
  bool lastSpeaking_ = false;
  bool lastMuted_ = false;
  bool stateSent_ = false;
};

}  // namespace pawnstride
