#pragma once
// The lobby's rules as plain values: room names of a campaign and the next
// room's number, and the registration's e-mail address test.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/net/room_client.h"

namespace pawnstride {

// The number after the last "_" of a room name, read in 64 bits; empty when
// that part is not all decimal digits or does not fit.
std::optional<std::uint64_t> RoomNumberOf(std::string_view roomName);
// The room belongs to the campaign: its name is game + "_" + campaign + "_"
// + digits (each part compared exactly), or its "campaign" property equals
// the campaign id.
bool RoomOfCampaign(const ps::net::RoomInfo& room, std::string_view game, std::string_view campaign,
                    int campaignId);
// game + "_" + campaign + "_" + (N + 1), N the largest room number of the
// whole list (rooms of every game and campaign; 0 for none). Both names are
// trimmed of surrounding blanks first.
std::string NextRoomName(const std::vector<ps::net::RoomInfo>& rooms, std::string_view game,
                         std::string_view campaign);
std::string TrimmedText(std::string_view text);

// The master's start-or-wait question for a room of `players` (this device
// included): alone (a match needs two: only waiting is offered), two or
// three, or a full room. Its interface-text identifier and the built-in
// English wording, where "{0}" stands for the count of players.
struct StartOrWaitWording {
  const char* identifier;
  const char* english;
};
StartOrWaitWording StartOrWaitWordingOf(int players, int maxPlayers);
// `wording` with every "{0}" replaced by `value`.
std::string FillPlaceholder(std::string_view wording, std::string_view value);
// The English question with its count filled in.
std::string StartOrWaitText(int players, int maxPlayers);

// Longest address tested; a longer one fails without being matched.
inline constexpr std::size_t kMaxEmailBytes = 254;
// The registration's e-mail test: the whole text against the address
// pattern, where a word character is any letter, decimal digit, non-spacing
// mark or connector punctuation, and the end may stand before one final
// line feed ("\n"; no other line end). Bounded in time: a matcher that runs too long fails.
bool ValidateEmailAddress(std::string_view email);

}  // namespace pawnstride
