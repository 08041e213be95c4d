#pragma once
// The voice service: logins of accounts under a display name, channels with
// their participants in join order, channel text (the sender's own line
// echoed), and audio: 20 ms Opus frames relayed to the channel's other
// participants in the order received.
//
// Every login and every join carries a token that the room service signed
// for a member of a room (voice_token.h): the login's account and the
// channel must be the token's, the action must match, and it must not have
// expired. Anything else is refused; nobody can log in as another account
// or join another room's channel.
//
// Participants carry "inAudio" (joined with audio), "speaking" and "muted",
// which the participant itself reports; the service only relays them.

#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "server/server.h"
#include "server/voice_token.h"

namespace rt {

class VoiceService : public Service {
 public:
  VoiceService(const Settings& settings, ps::Log& log, Outbox& out, const VoiceTokens& tokens);
  ~VoiceService() override;

  Verdict Hello(ConnId id, const Json& body, ps::Micros now) override;
  Verdict Handle(ConnId id, const std::string& op, const Json& body, ps::Micros now) override;
  void OnGone(ConnId id, ps::Micros now) override;
  void Tick(ps::Micros) override {}

 private:
  struct Participant {
    ConnId conn = 0;
    bool inAudio = false;
    bool speaking = false;
    bool muted = false;
  };
  struct Client {
    std::string appKey;
    std::string account;
    std::string displayName;
    std::vector<std::string> channels;  // join order
  };
  using Channel = std::vector<Participant>;

  Verdict Join(ConnId id, Client& c, const Json& body, ps::Micros now);
  Verdict Leave(ConnId id, Client& c, const Json& body);
  Verdict Text(ConnId id, Client& c, const Json& body);
  Verdict Audio(ConnId id, Client& c, const Json& body);
  Verdict State(ConnId id, Client& c, const Json& body);
  // The channel `name` of `c`'s app when `c` is in it.
  Channel* JoinedChannel(Client& c, const std::string& name);
  void Remove(ConnId id, Client& c, const std::string& channel);
  Json ParticipantJson(const Participant& p) const;
  void SendToChannel(const Channel& channel, const Frame& frame, ConnId except);

  const Settings& settings_;
  ps::Log& log_;
  Outbox& out_;
  const VoiceTokens& tokens_;
  std::map<std::string, Channel> channels_;  // key: app key + "\n" + channel name
  std::unordered_map<ConnId, Client> clients_;
};

}  // namespace rt
