/*
 * Turns room names into voice channel names; the result depends on the name's bytes alone, so
 * separate processes arrive at the same channel.
 */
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

std::string VoiceChannelOfRoom(std::string_view roomName) {
  std::string channel = RemoveSpecialCharacters(roomName);
  // The filter only drops bytes, so equal lengths mean an unchanged name. "room-1" becomes
  // "room1", 5 bytes against 6, and gets the suffix.
  if (channel.size() == roomName.size()) return channel;
  // FNV-1a: stable across machines and versions, unlike std::hash.
  std::uint32_t h = 2166136261u;
  for (unsigned char ch : roomName) {
    h ^= ch;
    h *= 16777619u;
  }
  // A dot, eight hex digits and the terminating zero: 1 + 8 + 1 = 10.
  char suffix[10];
  std::snprintf(suffix, sizeof(suffix), ".%08x", h);
  return channel + suffix;
}

}  // namespace ps::net
