/*
 * Turns a grant into a text token and back, so that its holder can carry it but not change it
 * unnoticed. Signing dumps the fields as JSON and adds a keyed hash of those exact bytes; checking
 * recomputes the hash over the decoded bytes before it parses them. Both need the same key, so a
 * token signed under a random key fails wherever that key is not held. Matching the account,
 * channel and action to a request is left to the caller.
 */
#include "server/voice_token.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <stdexcept>

#include "platform/net/base64.h"
#include "platform/net/codec.h"

namespace rt {

namespace {

std::string Base64Url(const std::string& text) {
  return ps::net::EncodeBase64(
      std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()),
      ps::net::Base64Alphabet::Url);
}

std::optional<std::string> FromBase64Url(const std::string& text) {
  std::vector<std::uint8_t> bytes;
  if (!ps::net::DecodeBase64(text, bytes, ps::net::Base64Alphabet::Url)) return std::nullopt;
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace

VoiceTokens::VoiceTokens(std::string key, std::string issuer)
    : key_(std::move(key)), issuer_(std::move(issuer)) {
  if (key_.empty()) {
    key_.resize(32);
    // A failure must throw: the resized key would otherwise stay 32 zero bytes, which anyone could
    // sign with.
    if (RAND_bytes(reinterpret_cast<unsigned char*>(key_.data()), static_cast<int>(key_.size())) !=
        1) {
      throw std::runtime_error("no random bytes for the voice token key");
    }
  }
}

std::string VoiceTokens::Mac(const std::string& payload) const {
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  HMAC(EVP_sha256(), key_.data(), static_cast<int>(key_.size()),
       reinterpret_cast<const unsigned char*>(payload.data()), payload.size(), mac, &length);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  // High half first: byte 0xA7 becomes "a7", so the 32-byte hash gives 64 characters.
  for (unsigned int i = 0; i < length; ++i) {
    hex += kHex[mac[i] >> 4];
    hex += kHex[mac[i] & 15];
  }
  return hex;
}

std::string VoiceTokens::Sign(const VoiceGrant& grant) const {
  const std::string payload =
      ps::net::Json{{"iss", grant.issuer},   {"acct", grant.account}, {"user", grant.user},
                    {"app", grant.app},      {"ver", grant.version},  {"room", grant.room},
                    {"chan", grant.channel}, {"act", grant.action},   {"exp", grant.expires}}
          .dump();
  return Base64Url(payload) + "." + Mac(payload);
}

std::optional<VoiceGrant> VoiceTokens::Check(const std::string& token, ps::Micros now,
                                             std::string& why) const {
  // Neither base64url nor hex contains a dot, so the first one is the separator.
  const std::size_t dot = token.find('.');
  if (dot == std::string::npos || token.size() > 2048) {
    why = "not a voice token";
    return std::nullopt;
  }
  const auto payload = FromBase64Url(token.substr(0, dot));
  const std::string mac = token.substr(dot + 1);
  if (!payload) {
    why = "not a voice token";
    return std::nullopt;
  }
  const std::string expected = Mac(*payload);
  // CRYPTO_memcmp takes the same time wherever the bytes differ, but reads the given length from
  // both sides, so the sizes must match first.
  if (mac.size() != expected.size() ||
      CRYPTO_memcmp(mac.data(), expected.data(), mac.size()) != 0) {
    why = "the token's signature does not hold";
    return std::nullopt;
  }
  // Without exceptions, broken JSON yields a discarded value, which the object test below refuses.
  const auto body = ps::net::Json::parse(*payload, nullptr, false);
  VoiceGrant grant;
  if (!body.is_object() || !body.contains("exp") || !body["exp"].is_number_integer()) {
    why = "the token's fields are missing";
    return std::nullopt;
  }
  for (auto [key, field] : {std::pair{"iss", &grant.issuer}, std::pair{"acct", &grant.account},
                            std::pair{"user", &grant.user}, std::pair{"app", &grant.app},
                            std::pair{"ver", &grant.version}, std::pair{"room", &grant.room},
                            std::pair{"chan", &grant.channel}, std::pair{"act", &grant.action}}) {
    // The type is tested first because get would throw on a non-string; an empty string passes.
    if (!body.contains(key) || !body[key].is_string()) {
      why = "the token's fields are missing";
      return std::nullopt;
    }
    *field = body[key].get<std::string>();
  }
  grant.expires = body["exp"].get<ps::Micros>();
  if (grant.issuer != issuer_) {
    why = "the token is from another issuer";
    return std::nullopt;
  }
  // The expiry itself is already too late: with exp 1000, 999 passes and 1000 does not.
  if (now >= grant.expires) {
    why = "the token has expired";
    return std::nullopt;
  }
  return grant;
}

}  // namespace rt
