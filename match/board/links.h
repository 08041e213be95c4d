#pragma once
// What the board reads from the subsystems above it, as narrow interfaces
// that those subsystems implement (the app wires them). Each is a component
// that registers itself as the device's single instance of the interface
// (`device().SetInstance<MatchRoster>(this)`), so the board finds it with
// `device().Instance<MatchRoster>()` and sees nothing once it is destroyed.
// A missing link is logged by the reader and its step is skipped.

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "match/records/records.h"
#include "match/records/user.h"
#include "platform/scene/component.h"

namespace pawnstride {

// The client relay's seat state: the seat list (full nicknames in the room's
// player order), the active seats (filled by the board at its start, pruned
// by the relay when players leave), the finishing order, and the room.
class MatchRoster : public ps::Component {
 public:
  std::array<NullableText, 4> InGamePlayersList;
  std::vector<ActivePlayerData> activePlayerList;
  FinishPlayerData winPlayerFinishList;

  virtual int RoomPlayerCount() const = 0;
  virtual bool IsMasterClient() const = 0;
};

// The quiz's side of a question request and of the match clock.
class QuizLink : public ps::Component {
 public:
  // The quiz's category order (indices into the loaded category pictures);
  // shuffled in place by the board. Null when the quiz has none.
  virtual std::vector<int>* shuffledID() = 0;
  // Number of loaded category pictures; 0 means no question can be asked.
  virtual std::size_t categoryCount() const = 0;
  // The category number (from 1) of the category at `index` of the draw
  // order's list; empty for an index outside it. Numbers may have gaps, so
  // the number is never taken as index + 1.
  virtual std::optional<int> categoryNumberAt(int index) const = 0;
  // The local player's record (its username is the room nickname).
  virtual std::shared_ptr<User> userInGameDetails() const = 0;
  // The board started at `seconds` of logical time.
  virtual void SetGameStartTime(double seconds) = 0;
  // The local game ended at `seconds` of logical time.
  virtual void SetGameEndTime(double) {}
  // Number of questions of the loaded question set; empty when the loader,
  // the set or its list is missing.
  virtual std::optional<std::size_t> questionCount() const { return std::nullopt; }
};

// Internal ads, asked for at every sixth end of the local player's turn.
class TurnAds : public ps::Component {
 public:
  virtual void ShowAd() = 0;
};

// Interface texts by identifier ("yourTurnText", "opponentTurnText",
// "opponentAnsweringText"); the empty text when unknown.
class InterfaceTexts : public ps::Component {
 public:
  virtual std::string GetUITextByIndentifier(std::string_view identifier) const = 0;
};

// The room service, as leaving a match needs it.
class RoomLink : public ps::Component {
 public:
  virtual bool InRoom() const = 0;
  virtual bool InLobby() const = 0;
  // Leaves the room; `becomeInactive` keeps the player's slot in the room
  // for a return, as the room service allows.
  virtual void LeaveRoom(bool becomeInactive) = 0;
  virtual void LeaveLobby() = 0;
};

// The room service's observed-state stream: a view's state (a few numbers)
// sent to the other devices of the room, in the room's one order.
class ObservedStateLink : public ps::Component {
 public:
  // False when it cannot be sent (no room, a bad view or bad values).
  virtual bool SendState(int view, const std::vector<float>& values) = 0;
  // `reader` takes every update of `view` from another device; one reader
  // per view, a later one replaces the earlier.
  virtual void SetStateReader(int view, std::function<void(const std::vector<float>&)> reader) = 0;
  virtual void RemoveStateReader(int view) = 0;
};

// The room's text chat.
class ChatLink : public ps::Component {
 public:
  virtual void HideChatCanvas() = 0;
  virtual void DisconnectChat() = 0;
};

// The voice chat. Both calls are safe when the voice client never started
// (nothing to shut down) and when made twice.
class VoiceLink : public ps::Component {
 public:
  virtual void UninitializeVivoxClient() = 0;
  virtual void DestroyVivoxInstance() = 0;
};

}  // namespace pawnstride
