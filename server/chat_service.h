#pragma once
// The text chat service: users by id within an app id and version, channels
// with their subscribers in subscription order. A publish goes to every
// subscriber, the sender included, in the order the server received them. A
// second connection with a user id replaces the first.
//
// A connection names its user id and proves it with the chat token that the
// room service gave the member with that user id: the chat user id is the
// room user id, or any name followed by "_" and it (the room nickname).
// Nobody can chat as, or replace, another member.

#include <functional>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "server/server.h"

namespace rt {

class ChatService : public Service {
 public:
  // Gives the room user id of a chat token, or null.
  using TokenCheck = std::function<const std::string*(const std::string& token)>;
  ChatService(const Settings& settings, ps::Log& log, Outbox& out, TokenCheck tokens);
  ~ChatService() override;

  Verdict Hello(ConnId id, const Json& body, ps::Micros now) override;
  Verdict Handle(ConnId id, const std::string& op, const Json& body, ps::Micros now) override;
  void OnGone(ConnId id, ps::Micros now) override;
  void Tick(ps::Micros) override {}

 private:
  struct App {
    std::unordered_map<std::string, ConnId> users;
    std::unordered_map<std::string, std::vector<ConnId>> channels;
  };
  struct Client {
    std::string appKey;
    std::string user;
    std::vector<std::string> channels;  // subscription order
    int status = 0;
    std::string statusMessage;
  };

  bool ReadChannels(const Json& body, std::vector<std::string>& out) const;
  void Unsubscribe(ConnId id, Client& c, App& app, const std::string& channel);

  const Settings& settings_;
  ps::Log& log_;
  Outbox& out_;
  TokenCheck tokens_;
  std::map<std::string, App> apps_;
  std::unordered_map<ConnId, Client> clients_;
};

}  // namespace rt
