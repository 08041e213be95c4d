#pragma once
// The turn engine Manager (current seat, advance, turn texts, absent-seat
// check, own-turn ad counter) and the local player Player (seat lookup,
// dice button, passing the turn, taking other devices' turn updates, pin
// taps). Every device keeps its own current seat, starting at 1, and
// advances it exactly once per turn change: the passing device after its
// delayed turn change, the others when the turn update arrives.
//
// A turn passes exactly once on a device: the first pass of a turn (a roll
// without a move, a move by 1 to 5, a wrong answer, the countdown, a skipped
// absent seat) latches it until the advance, and any later pass of the same
// turn is logged and ignored; a roll that completes after its turn passed
// neither asks nor passes.
// Thread: main thread only.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "match/records/records.h"
#include "match/records/user.h"
#include "platform/scene/component.h"
#include "platform/ui/text.h"

namespace pawnstride {

class Game;
class Player;
class Win;

class Manager : public ps::Component {
 public:
  Manager();

  ps::Ref<Game> game;
  ps::Ref<Player> player;
  ps::Ref<Win> win;
  bool v = false;
  std::array<std::string, 2> listplayer;
  int totalNumofPlayers = 0;
  int playerTurnID = 1;
  ps::Ref<ps::ui::Text> turnStatusText;
  bool wonNowOnce = false;
  int lastTurnId = 0;
  int adLastPlayerID = 0;

  void Start() override;
  void Update() override;

  void tour();
  void SendMessageToAllClientToUpdateTurn();
  void CheckPlayerDisconnectedTurn();
  void TurnStatusNotification();
  void QuestionStatusNotificationStatus();

  bool veriftour(int T) const;
  bool CheckIfInInsideHome(int T) const;
  bool automatiquetour(int T) const;
  bool automatiquetour2(int T) const;

  // The nickname of seat 1 to 4 as fixed at the board's start ("" if none).
  std::string SeatNickname(int seat) const;
  // Latches the pass of the current turn; false (logged with `who`) when
  // this turn is already being passed.
  bool BeginTurnPass(const char* who);
  bool turnPassing() const { return turnPassing_; }
  // Grows by one at every advance.
  std::uint64_t turnSerial() const { return turnSerial_; }

 private:
  int Pin0(int T) const;
  std::string Text(std::string_view identifier) const;
  void Trace(std::string_view text) const;

  std::array<std::string, 4> seatNames_;
  bool turnPassing_ = false;
  std::uint64_t turnSerial_ = 0;
};

class Player : public ps::Component {
 public:
  Player();

  int pl_ID = 0;
  std::string pl_name;
  NullableText pl_email;
  int pl_age = 0;
  int pl_PinID = 0;
  char16_t pinSelected = u'0';
  char16_t pinColorSelected = u'g';
  bool pcTurn = false;
  bool condition1 = false;
  bool condition2 = false;
  ps::Ref<Game> game;
  ps::Ref<Manager> manager;
  ps::Ref<ps::GameObject> buttonBounceDice;

  void Start() override;
  void Update() override;

  // Finds the local seat from the seat list (once; the board's start asks
  // for it too, so it is known whichever starts first).
  void FindLocalSeat();
  void UpdatePlayerPins(const PlayerPinsData& data);
  void RecheckForFirstTurnStatus();
  void SkipTurn();
  void UpdateTheNextTurn();
  void TimesUpNextTurn();
  // The pin tap: `tappedName` is the tapped pin object's name ("g0" to
  // "r3"); with pcTurn set the pin is taken from pl_PinID and
  // pinColorSelected instead.
  void buttonmov(const std::string& tappedName);
  void StartTurnOverWait();

 private:
  ps::Seq SetPlayerData();
  ps::Seq TurnOverWait();
  void WrongAnswer();
  void Trace(std::string_view text) const;

  bool seatFound_ = false;
};

}  // namespace pawnstride
