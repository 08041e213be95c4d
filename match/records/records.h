#pragma once
// The match records: small plain records that carry a board action between
// devices as JSON (compact, keys = field names in declaration order,
// misspellings included). Seats are 1 to 4, colour indices 0 to 3, pin
// letters "g", "y", "b", "r"; positions are 0 (home) to 57 (finished) in the
// pin's own colour.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/json/json.h"

namespace pawnstride {

// A local pin move, sent to the other devices.
struct PlayerMove {
  std::int32_t playerID = 0;
  std::optional<std::string> playerPinColor;
  std::int32_t pinID = 0;
  std::int32_t startMoveIndex = 0;  // the position AFTER the move; 1 when leaving home
  std::int32_t endMoveIndex = 0;    // startMoveIndex + face; 1 when leaving home; not read
};
PS_JSON_RECORD(PlayerMove, playerID, playerPinColor, pinID, startMoveIndex, endMoveIndex);

// A seat's pin positions at a turn change.
struct PlayerPinsData {
  std::int32_t playerID = 0;
  std::vector<std::int32_t> pinsID;
};
PS_JSON_RECORD(PlayerPinsData, playerID, pinsID);

// A capture.
struct KillPinData {
  std::int32_t playerIDToKill = 0;
  std::int32_t pinKilledIndex = 0;
  std::optional<std::string> killedPinName;
  std::int32_t killedPinWayPointIndex = 0;
  std::optional<std::string> killedPinInitPosHolderName;
};
PS_JSON_RECORD(KillPinData, playerIDToKill, pinKilledIndex, killedPinName, killedPinWayPointIndex,
               killedPinInitPosHolderName);

// A seat's game is over.
struct WinPlayerData {
  std::int32_t winnnerID = 0;
  std::optional<std::string> winnerName;
  bool isGameLeft = false;
  float scores = 0.0f;
};
PS_JSON_RECORD(WinPlayerData, winnnerID, winnerName, isGameLeft, scores);

// One entry of the finishing order.
struct PlayerPosData {
  std::int32_t playerID = 0;
  std::int32_t playerPos = 0;
  std::optional<std::string> playerName;
  float playerScores = 0.0f;
};
PS_JSON_RECORD(PlayerPosData, playerID, playerPos, playerName, playerScores);

// The finishing order of the match.
struct FinishPlayerData {
  std::vector<PlayerPosData> playerData;
  bool IsGameSessionEnded = false;
};
PS_JSON_RECORD(FinishPlayerData, playerData, IsGameSessionEnded);

// A seat still in the match (kept by the relay, not sent).
struct ActivePlayerData {
  std::int32_t activePlID = 0;
  std::optional<std::string> activePlName;
};
PS_JSON_RECORD(ActivePlayerData, activePlID, activePlName);

// A question request from the board to the quiz.
struct QuestionRecvFormat {
  std::int32_t questID = 0;
  std::int32_t categoryID = 0;    // category index, from 0
  std::int32_t categoryCode = 0;  // the number of the category at categoryID, from 1
};
PS_JSON_RECORD(QuestionRecvFormat, questID, categoryID, categoryCode);

// Seat and colour convention.
inline constexpr std::array<const char*, 4> kPinLetters = {"g", "y", "b", "r"};
inline constexpr int kFinalPosition = 57;
// The pin letter of seat 1 to 4, or "" outside that range.
std::string PinLetterOfSeat(int seat);
// Seat 1 to 4 of a pin letter, or 0.
int SeatOfPinLetter(const std::string& letter);

}  // namespace pawnstride
