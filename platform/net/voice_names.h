#pragma once
// Names the voice service and its clients agree on.
//
// A room's voice channel is its name with every character other than ASCII
// letters, digits, "." and "_" removed. Two rooms whose names differ only in
// removed characters would share a channel that way, so when the filter
// removed anything, "." and eight hex digits of a hash of the whole name are
// appended: names that keep every character stay as they are. A kept name
// that itself ends in "." and eight hex digits takes the suffix too, so no
// room's name is another room's channel: the two forms never meet.
//
// The server keys voice channels by the room's own identity, not by this
// name; the name is what the participants call the channel.

#include <string>
#include <string_view>

namespace ps::net {

// Only ASCII letters, digits, "." and "_" kept.
std::string RemoveSpecialCharacters(std::string_view text);
std::string VoiceChannelOfRoom(std::string_view roomName);
// The longest start of a filtered name kept before the hash suffix, so that a
// channel stays within the default name limit (128 bytes).
inline constexpr std::size_t kMaxChannelPrefix = 119;

namespace voice_op {
inline constexpr const char* kVoiceToken = "voice_token";  // room service: a signed voice token
inline constexpr const char* kJoin = "join";
inline constexpr const char* kJoined = "joined";
inline constexpr const char* kLeave = "leave";
inline constexpr const char* kLeft = "left";
inline constexpr const char* kText = "text";
inline constexpr const char* kAudio = "audio";
inline constexpr const char* kState = "state";
inline constexpr const char* kParticipantAdded = "participant_added";
inline constexpr const char* kParticipantRemoved = "participant_removed";
inline constexpr const char* kParticipantUpdated = "participant_updated";
}  // namespace voice_op

// The two token actions.
inline constexpr const char* kVoiceLogin = "login";
inline constexpr const char* kVoiceJoin = "join";

}  // namespace ps::net
