#pragma once
// The text chat service: users by id within an app id and version, channels
// with their subscribers in subscription order. A publish goes to every
// subscriber, the sender included, in the order the server received them. A
// second connection with a user id replaces the first.
//
// A connection names its user id and proves it with the chat token that the
// room service gave the member with that user id: the chat user id is the
// room user id, or the member's room nickname (which the game makes of the
// entered name, "_" and the user id), or that nickname followed by "_" and
// the user id. Nobody can chat as, or replace, another member, nor show
// another name than its own.
//
// Channels belong to the member's room: a channel name means that name in
// the room the member is in when it subscribes, so only members of one room
// share a channel; outside a room nothing can be subscribed (NotInRoom), and
// when a member leaves its room (Members::OnMemberLeft) its subscriptions
// there end.

#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "server/server.h"

namespace rt {

class ChatService : public Service {
 public:
  ChatService(const Settings& settings, ps::Log& log, Outbox& out, const Members& members);
  ~ChatService() override;

  Verdict Hello(ConnId id, const Json& body, ps::Micros now) override;
  Verdict Handle(ConnId id, const std::string& op, const Json& body, ps::Micros now) override;
  void OnGone(ConnId id, ps::Micros now) override;
  void Tick(ps::Micros) override {}
  // The member with `user` left the room `room`: its subscriptions there end.
  void MemberLeft(const std::string& user, const std::string& room);

 private:
  struct App {
    std::unordered_map<std::string, ConnId> users;
    // key: room id, "\n", channel name
    std::unordered_map<std::string, std::vector<ConnId>> channels;
  };
  struct Sub {
    std::string name;
    std::string key;  // of App::channels
    std::string room;
  };
  struct Client {
    std::string appKey;
    std::string user;
    std::string roomUser;       // the member's room user id
    std::vector<Sub> channels;  // subscription order
    int status = 0;
    std::string statusMessage;
  };

  bool ReadChannels(const Json& body, std::vector<std::string>& out) const;
  void Unsubscribe(ConnId id, Client& c, App& app, std::string channel);
  Verdict Subscribe(ConnId id, Client& c, App& app, const Json& body);
  static const Sub* Find(const Client& c, const std::string& name);

  const Settings& settings_;
  ps::Log& log_;
  Outbox& out_;
  const Members& members_;
  std::map<std::string, App> apps_;
  std::unordered_map<ConnId, Client> clients_;
  std::unordered_map<std::string, std::vector<ConnId>> byMember_;  // room user id -> chat conns
};

}  // namespace rt
