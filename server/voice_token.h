#pragma once
// Signed voice tokens. The room service signs one for a member's own room
// channel; the voice service checks every field before a login or a join.
// The key never leaves the server: it is set from a file at start or made
// at random per process (both services live in the same process).
//
// Form: base64url(payload JSON) "." hex(HMAC-SHA256(key, payload)), the
// payload {"iss","acct","user","app","ver","room","chan","act","exp"}: the
// account, the member's user id, the room's own identity (app id, version
// and the room's unique id) and the room's channel name, with exp in the
// server's clock (microseconds).

#include <optional>
#include <string>

#include "platform/core/clock.h"

namespace rt {

struct VoiceGrant {
  std::string issuer;
  std::string account;
  std::string user;  // the room member's user id
  std::string app;
  std::string version;
  std::string room;     // the room's unique id
  std::string channel;  // the channel's name, as its participants see it
  std::string action;   // "login" or "join"
  ps::Micros expires = 0;
};

class VoiceTokens {
 public:
  // An empty key is replaced by 32 random bytes.
  explicit VoiceTokens(std::string key, std::string issuer);

  std::string Sign(const VoiceGrant& grant) const;
  // The grant when the signature, the issuer and the expiry hold at `now`;
  // nullopt with `why` otherwise.
  std::optional<VoiceGrant> Check(const std::string& token, ps::Micros now, std::string& why) const;
  const std::string& issuer() const { return issuer_; }

 private:
  std::string Mac(const std::string& payload) const;
  std::string key_;
  std::string issuer_;
};

}  // namespace rt
