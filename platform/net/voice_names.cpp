#include "platform/net/voice_names.h"

#include <cstdint>
#include <cstdio>

namespace ps::net {

std::string RemoveSpecialCharacters(std::string_view text) {
  std::string out;
  for (char ch : text) {
    const bool keep = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') ||
                      (ch >= '0' && ch <= '9') || ch == '.' || ch == '_';
    if (keep) out += ch;
  }
  return out;
}

namespace {

// Whether `text` ends in "." and eight lowercase hex digits: the form of a
// channel whose room name lost characters to the filter.
bool EndsLikeHashed(std::string_view text) {
  if (text.size() < 9 || text[text.size() - 9] != '.') return false;
  for (char ch : text.substr(text.size() - 8)) {
    if (!((ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f'))) return false;
  }
  return true;
}

}  // namespace

std::string VoiceChannelOfRoom(std::string_view roomName) {
  std::string channel = RemoveSpecialCharacters(roomName);
  // A name the filter keeps whole stays as it is, unless it looks like the
  // other form, which would let it stand for another room's channel.
  if (channel.size() == roomName.size() && !EndsLikeHashed(channel)) return channel;
  // FNV-1a: stable across machines and versions, unlike std::hash.
  std::uint32_t h = 2166136261u;
  for (unsigned char ch : roomName) {
    h ^= ch;
    h *= 16777619u;
  }
  char suffix[10];
  std::snprintf(suffix, sizeof(suffix), ".%08x", h);
  // Within a name's limit (kMaxChannelPrefix + 9 bytes), the hash standing
  // for whatever the cut took.
  if (channel.size() > kMaxChannelPrefix) channel.resize(kMaxChannelPrefix);
  return channel + suffix;
}

}  // namespace ps::net
