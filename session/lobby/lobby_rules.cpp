/*
 * Holds the lobby's stateless rules: how room names are built and recognised, which e-mail
 * addresses pass, and how the start-or-wait text is worded. Names follow game, campaign and number
 * joined by underscores, and the name builder and the matcher trim their parts alike so that they
 * agree. The functions touch no scene or service, so results depend on the arguments alone, except
 * that e-mail matching also has a time limit.
 */
#include "session/lobby/lobby_rules.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <charconv>
#include <memory>

namespace pawnstride {

// Reads the digits after the last underscore: "Pawnstride_Math_12" gives 12. No underscore,
// nothing after it, a non-digit or a number too large for 64 bits gives nullopt.
std::optional<std::uint64_t> RoomNumberOf(std::string_view roomName) {
  const auto last = roomName.rfind('_');
  if (last == std::string_view::npos) return std::nullopt;
  const std::string_view digits = roomName.substr(last + 1);
  if (digits.empty()) return std::nullopt;
  for (char c : digits)
    if (c < '0' || c > '9') return std::nullopt;
  std::uint64_t n = 0;
  auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  if (ec != std::errc() || ptr != digits.data() + digits.size()) return std::nullopt;
  return n;
}

std::string TrimmedText(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return std::string(text);
}

bool RoomOfCampaign(const ps::net::RoomInfo& room, std::string_view game, std::string_view campaign,
                    int campaignId) {
  auto it = room.customProperties.find("campaign");
  if (it != room.customProperties.end() && it->second == std::to_string(campaignId)) return true;
  const std::string prefix = TrimmedText(game) + "_" + TrimmedText(campaign) + "_";
  // With the prefix "Pawnstride_Math_", the name "Pawnstride_Math_2" matches, but
  // "Pawnstride_Math_Pro_2" does not: its further underscore shows that it belongs to another
  // campaign.
  return room.name.size() > prefix.size() && room.name.starts_with(prefix) &&
         room.name.find('_', prefix.size()) == std::string::npos &&
         RoomNumberOf(room.name).has_value();
}

// Takes the largest number over all listed rooms, whatever their campaign: with "A_x_3" and
// "B_y_7" the next is 8. An empty list gives 1.
std::string NextRoomName(const std::vector<ps::net::RoomInfo>& rooms, std::string_view game,
                         std::string_view campaign) {
  std::uint64_t largest = 0;
  for (const auto& r : rooms)
    if (auto n = RoomNumberOf(r.name); n && *n > largest) largest = *n;
  return TrimmedText(game) + "_" + TrimmedText(campaign) + "_" + std::to_string(largest + 1);
}

namespace {

// The address pattern with its word class spelt out.
constexpr const char* kMatchEmailPattern =
    "^(([\\w-]+\\.)+[\\w-]+|([a-zA-Z]{1}|[\\w-]{2,}))@((([0-1]?[0-9]{1,2}|25[0-5]|2[0-4][0-9])\\.("
    "[0-1]?[0-9]{1,2}|25[0-5]|2[0-4][0-9])\\.([0-1]?[0-9]{1,2}|25[0-5]|2[0-4][0-9])\\.([0-1]?[0-9]"
    "{1,2}|25[0-5]|2[0-4][0-9])){1}|([a-zA-Z]+[\\w-]+\\.)+[a-zA-Z]{2,4})$";
// Has no brackets of its own, so it fits only where the pattern uses \w inside a character class.
constexpr const char* kWordClass = "\\p{L}\\p{Nd}\\p{Mn}\\p{Pc}";
// Time limit of one match, in the matcher's steps (about a millisecond each).
constexpr int32_t kMatchTimeLimit = 50;

std::string PatternText() {
  std::string pattern = kMatchEmailPattern;
  for (std::size_t at = 0; (at = pattern.find("\\w", at)) != std::string::npos;) {
    pattern.replace(at, 2, kWordClass);
    at += std::char_traits<char>::length(kWordClass);
  }
  return pattern;
}

}  // namespace

bool ValidateEmailAddress(std::string_view email) {
  // An overlong address is refused before any conversion or matching.
  if (email.size() > kMaxEmailBytes) return false;
  UErrorCode status = U_ZERO_ERROR;
  const icu::UnicodeString pattern = icu::UnicodeString::fromUTF8(PatternText());
  // Unix lines: "$" stands before a final "\n" only, not before "\r", "\r\n",
  // U+0085, U+2028 or U+2029, which ICU otherwise takes as line ends too.
  std::unique_ptr<icu::RegexPattern> compiled(
      icu::RegexPattern::compile(pattern, UREGEX_UNIX_LINES, status));
  if (U_FAILURE(status) || !compiled) return false;
  // The matcher refers to this string and to the compiled pattern without copying them, so both
  // must outlive it; the declaration order ensures that.
  const icu::UnicodeString input = icu::UnicodeString::fromUTF8(
      icu::StringPiece(email.data(), static_cast<int32_t>(email.size())));
  std::unique_ptr<icu::RegexMatcher> matcher(compiled->matcher(input, status));
  if (U_FAILURE(status) || !matcher) return false;
  // Nested repeats can backtrack for long. Reaching the limit sets a failure status, and the
  // address then counts as invalid.
  matcher->setTimeLimit(kMatchTimeLimit, status);
  const bool matched = matcher->find(status);
  return U_SUCCESS(status) && matched;
}

// The order decides: a lone player gets the first text even in a room for one. A maxPlayers of 0
// is never full.
StartOrWaitWording StartOrWaitWordingOf(int players, int maxPlayers) {
  if (players <= 1) return {"nobodyElseCameTxt", "Nobody else came yet. Wait for more players?"};
  if (maxPlayers > 0 && players >= maxPlayers)
    return {"roomFullStartTxt", "{0} players are here. The room is full: start the match!"};
  return {"startOrWaitTxt", "{0} players are here. Start now, or wait for more?"};
}

std::string FillPlaceholder(std::string_view wording, std::string_view value) {
  constexpr std::string_view kPlaceholder = "{0}";
  std::string out;
  for (std::size_t at = 0;;) {
    const std::size_t found = wording.find(kPlaceholder, at);
    // When nothing more is found, the count is huge and substr cuts it to the rest of the text.
    // Inserted values are not searched again, so a value containing "{0}" cannot loop.
    out.append(wording.substr(at, found - at));
    if (found == std::string_view::npos) return out;
    out.append(value);
    at = found + kPlaceholder.size();
  }
}

std::string StartOrWaitText(int players, int maxPlayers) {
  return FillPlaceholder(StartOrWaitWordingOf(players, maxPlayers).english,
                         std::to_string(players));
}

}  // namespace pawnstride
