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
// Channels are the rooms': keyed by the room's own identity (app id,
// version, the room's unique id) from the token, never by a name. The
// member must still be in that room when it logs in and when it joins, and
// when it leaves the room (Members::OnMemberLeft) its participant is
// dropped. An account logs in once at a time; a member has one login at a
// time (a newer one replaces the older, which is closed with Replaced), so
// a member is at most one participant of its room's channel.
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
  VoiceService(const Settings& settings, ps::Log& log, Outbox& out, const VoiceTokens& tokens,
               const Members& members);
  ~VoiceService() override;

  Verdict Hello(ConnId id, const Json& body, ps::Micros now) override;
  Verdict Handle(ConnId id, const std::string& op, const Json& body, ps::Micros now) override;
  void OnGone(ConnId id, ps::Micros now) override;
  void Tick(ps::Micros) override {}
  // The member with `user` left the room `room`: its participant there goes.
  void MemberLeft(const std::string& user, const std::string& room);

 private:
  struct Participant {
    ConnId conn = 0;
    bool inAudio = false;
    bool speaking = false;
    bool muted = false;
  };
  struct Joined {
    std::string name;  // as the participant names it
    std::string key;   // of channels_
    std::string room;  // the room's id
  };
  struct Client {
    std::string account;
    std::string user;  // the room member's
    std::string displayName;
    std::vector<Joined> channels;  // join order
  };
  using Channel = std::vector<Participant>;

  Verdict Join(ConnId id, Client& c, const Json& body, ps::Micros now);
  Verdict Leave(ConnId id, Client& c, const Json& body);
  Verdict Text(ConnId id, Client& c, const Json& body);
  Verdict Audio(ConnId id, Client& c, const Json& body);
  Verdict State(ConnId id, Client& c, const Json& body);
  // The channel `c` joined under `name`; null when it has not.
  Channel* JoinedChannel(Client& c, const std::string& name);
  void Remove(ConnId id, Client& c, const std::string& name);
  Json ParticipantJson(const Participant& p) const;
  void SendToChannel(const Channel& channel, const Frame& frame, ConnId except);

  const Settings& settings_;
  ps::Log& log_;
  Outbox& out_;
  const VoiceTokens& tokens_;
  const Members& members_;
  std::map<std::string, Channel> channels_;  // key: app id, version, room id
  std::unordered_map<ConnId, Client> clients_;
  std::unordered_map<std::string, ConnId> accounts_;  // logged in
  std::unordered_map<std::string, ConnId> logins_;    // member's user id -> its login
  std::vector<std::uint8_t> scratch_;                 // audio data, decoded to check it
};

}  // namespace rt
