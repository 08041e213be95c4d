/*
 * Runs the turn cycle of the match on each device: Manager holds whose turn it is, and Player
 * turns taps, timeouts, wrong answers and bus messages into the end of a turn. A local ending
 * claims the turn with BeginTurnPass, starts TurnOverWait and publishes the local pins; on the
 * other devices that update arrives in UpdatePlayerPins, which starts the same sequence.
 * TurnOverWait leads to Manager::tour, where every device works out the next seat for itself.
 * Manager::Update then notices the changed playerTurnID and refreshes the display.
 */
#include "match/board/turn_engine.h"

#include <algorithm>

#include "match/board/board_rules.h"
#include "match/board/countdowns.h"
#include "match/board/game.h"
#include "match/board/links.h"
#include "match/board/win.h"
#include "match/bus/rx_msg.h"
#include "platform/scene/device.h"
#include "platform/scene/object.h"
#include "platform/ui/animator.h"
#include "platform/ui/selectable.h"

namespace pawnstride {

// ---- Manager -----------------------------------------------------------------

Manager::Manager() = default;

void Manager::Trace(std::string_view text) const {
  log().Error(text);
}

void Manager::Start() {
  Subscribe<RXMsg>([this](const RXMsg& msg) {
    if (msg.msgID() != MSG_ID::CC_RECEIVE_OPPONENT_ANSWERING_A_QUESTION_STATUS) return;
    Trace("Receiving Opponet is Answering a Question So update the text");
    QuestionStatusNotificationStatus();
  });
  auto* roster = device().Instance<MatchRoster>();
  if (!roster) {
    Trace("Manager: no seat list on this device");
    return;
  }
  totalNumofPlayers = roster->RoomPlayerCount();
  // tour advances the seat only while the first entry is "VSPer".
  listplayer = {"VSPer", std::to_string(totalNumofPlayers)};
  roster->activePlayerList.clear();
  for (const SeatName& s : SeatsAtStart(roster->InGamePlayersList, totalNumofPlayers)) {
    ActivePlayerData active;
    active.activePlID = s.seat;
    active.activePlName = s.name;
    roster->activePlayerList.push_back(active);
    // A separate copy of the names, indexed by seat - 1. It still answers SeatNickname after a
    // player has been pruned from activePlayerList.
    seatNames_[static_cast<std::size_t>(s.seat - 1)] = s.name;
  }
}

std::string Manager::SeatNickname(int seat) const {
  return IsValidSeat(seat) ? seatNames_[static_cast<std::size_t>(seat - 1)] : std::string();
}

// Polls for a changed seat, so whoever writes playerTurnID need not notify anyone. lastTurnId is
// updated before the calls below because CheckPlayerDisconnectedTurn reads it as the current seat.
void Manager::Update() {
  if (playerTurnID == lastTurnId) return;
  lastTurnId = playerTurnID;
  Trace("Last Turn: " + std::to_string(lastTurnId) + "\tTurn ID: " + std::to_string(playerTurnID));
  if (game) {
    game->automatiquescale(playerTurnID);
    CheckPlayerDisconnectedTurn();
  }
  TurnStatusNotification();
}

// Handles a turn that has reached a seat whose player left. If seats 1, 2 and 4 are active and the
// turn comes to 3, every device stops its timer, but only the master skips, so a single turn
// update goes out.
void Manager::CheckPlayerDisconnectedTurn() {
  Trace("Checking Current Turn Validity-> " + std::to_string(lastTurnId));
  auto* roster = device().Instance<MatchRoster>();
  if (!roster) return;
  const auto& active = roster->activePlayerList;
  if (std::any_of(active.begin(), active.end(),
                  [&](const ActivePlayerData& a) { return a.activePlID == lastTurnId; }))
    return;
  Trace("/////////// No player Found -> Change the Turn ///////////");
  if (auto* timer = PlayerTurnTimer::Instance(device())) timer->StopTurnTimer();
  if (roster->IsMasterClient() && player) player->SkipTurn();
}

std::string Manager::Text(std::string_view identifier) const {
  auto* texts = device().Instance<InterfaceTexts>();
  return texts ? texts->GetUITextByIndentifier(identifier) : std::string();
}

void Manager::TurnStatusNotification() {
  if (!turnStatusText) return;
  // The blank stays when no text is found for the identifier, so the line of the previous turn is
  // never left standing.
  turnStatusText->text = " ";
  const int local = player ? player->pl_ID : 0;
  const std::string text = Text(playerTurnID == local ? "yourTurnText" : "opponentTurnText");
  if (text.empty()) return;
  turnStatusText->text =
      playerTurnID == local ? text : ShownName(SeatNickname(playerTurnID)) + " " + text;
}

void Manager::QuestionStatusNotificationStatus() {
  if (turnStatusText) turnStatusText->text = "";
  const std::string text = Text("opponentAnsweringText");
  Trace("Opponent Answering Question Index : " + std::string("opponentAnsweringText"));
  if (turnStatusText && !text.empty())
    turnStatusText->text = ShownName(SeatNickname(playerTurnID)) + " " + text;
  if (auto* timer = PlayerTurnTimer::Instance(device())) timer->StopTurnTimer();
}

// Claims the ending of the current turn. A timeout, a wrong answer, a tap and a skip can fall
// close together; the first caller gets true and the later ones are refused, since each would
// otherwise start its own TurnOverWait and advance the seat again. tour releases the claim.
bool Manager::BeginTurnPass(const char* who) {
  if (turnPassing_) {
    Trace(std::string("Turn ") + std::to_string(playerTurnID) + " is already passing -> " + who +
          " ignored");
    return false;
  }
  turnPassing_ = true;
  return true;
}

// Ends the current turn on this device: the per-turn flags are reset first, then the seat
// advances. Once the session has ended nothing changes, not even the flags.
void Manager::tour() {
  if (!game || game->endGameSession) return;
  game->canBounceDice = true;
  game->verif = false;
  game->questionOpen = false;
  turnPassing_ = false;
  // Kill::RefuseCapture measures the age of a move against this count, so it has to grow by one
  // for each turn ended.
  ++turnSerial_;
  if (listplayer[0] != "VSPer") return;
  // Kept because playerTurnID is overwritten below, while the ad counter and adLastPlayerID need
  // the seat that has just finished.
  const int ended = playerTurnID;
  std::vector<std::string> lines;
  const std::array<bool, 4> finished = win ? win->finishedSeats() : std::array<bool, 4>{};
  playerTurnID = NextSeat(ended, totalNumofPlayers, finished, &lines);
  for (const auto& line : lines) Trace(line);
  // Only the device whose own turn ended advances its counter, so ads are paced by the local
  // player's turns and not by those of the whole table.
  if (player && ended == player->pl_ID) {
    Trace(
        "!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!! Its my turn to update the Ad Counter "
        "!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!");
    const AdStep step = StepAdCounter(game->turnCounterForAds, game->showAdAtTurn);
    game->turnCounterForAds = step.counter;
    if (step.showAd) {
      Trace("Resetting Ad Counter : " + std::to_string(step.counter));
      Trace("Now Time for some Ads");
      if (auto* ads = device().Instance<TurnAds>()) ads->ShowAd();
    } else {
      Trace("Increasing Ad Counter : " + std::to_string(step.counter));
    }
  }
  adLastPlayerID = ended;
}

// Sends the local seat's pins, whichever seat's turn is ending. Receivers store the positions
// under playerID, so seat and positions have to come from the same player.
void Manager::SendMessageToAllClientToUpdateTurn() {
  if (!game || game->endGameSession) return;
  const int local = player ? player->pl_ID : 0;
  if (!IsValidSeat(local)) {
    Trace("SendMessageToAllClientToUpdateTurn: the local seat is unknown");
    return;
  }
  Trace("Calling to update turn-> Manager");
  game->currentPlayerPinsIndex.playerID = local;
  game->currentPlayerPinsIndex.pinsID = game->pp(local);
  RXMsg::Publish(device(), RXMsg::Create(this, MSG_ID::CC_SEND_UPDATE_TURN_WAIT,
                                         game->currentPlayerPinsIndex));
}

// Reads pin 0 alone; without a game it gives 0, the position of a pin at home.
int Manager::Pin0(int T) const {
  return game ? game->pp(T)[0] : 0;
}

// As in the three queries below, an invalid seat gives `v` instead of a computed answer.
bool Manager::veriftour(int T) const {
  return IsValidSeat(T) ? T == playerTurnID : v;
}
bool Manager::CheckIfInInsideHome(int T) const {
  return IsValidSeat(T) ? InsideHome(Pin0(T)) : v;
}
bool Manager::automatiquetour(int T) const {
  return IsValidSeat(T) ? A1(Pin0(T), game ? game->facedice : 1) : v;
}
bool Manager::automatiquetour2(int T) const {
  return IsValidSeat(T) ? A2(Pin0(T), game ? game->facedice : 1) : v;
}

// ---- Player --------------------------------------------------------------------

Player::Player() {
  // StartSequence finds these methods by name, so the strings here and at the calls have to match.
  RegisterSequence("SetPlayerData", &Player::SetPlayerData);
  RegisterSequence("TurnOverWait", &Player::TurnOverWait);
}

void Player::Trace(std::string_view text) const {
  log().Error(text);
}

void Player::Start() {
  Subscribe<RXMsg>([this](const RXMsg& msg) {
    if (msg.msgID() == MSG_ID::CC_RECEIVE_UPDATE_TURN_WAIT) {
      Trace("Receiving Update Turn For Client");
      if (const auto* data = msg.data().As<PlayerPinsData>()) UpdatePlayerPins(*data);
    } else if (msg.msgID() == MSG_ID::WRONG_ANSWER_DONT_MOVE) {
      WrongAnswer();
    }
  });
  StartSequence("SetPlayerData");
}

// Finds the seat by looking up the local username in the seat list. The flag is set before the
// lookup, so it is tried once; pl_ID 0 then means the seat is unknown, and turn updates are not
// sent.
void Player::FindLocalSeat() {
  if (seatFound_) return;
  seatFound_ = true;
  auto* roster = device().Instance<MatchRoster>();
  auto* quiz = device().Instance<QuizLink>();
  const std::shared_ptr<User> user = quiz ? quiz->userInGameDetails() : nullptr;
  pl_name = user ? user->username.value_or("") : "";
  pl_ID = roster ? LocalSeatOf(roster->InGamePlayersList, pl_name, roster->RoomPlayerCount()) : 0;
  Trace(pl_ID != 0 ? "Player ID: " + std::to_string(pl_ID) : std::string("Player ID Not Found!!!"));
  if (user) {
    pl_email = user->userEmail;
    pl_age = user->userAge;
  }
}

ps::Seq Player::SetPlayerData() {
  FindLocalSeat();
  co_await ps::WaitSeconds(0.5);
  // The name boxes and the `initial` flag belong to the game, so nothing below can run until it is
  // set.
  co_await ps::WaitUntil([this] { return static_cast<bool>(game); });
  for (int seat = 1; seat <= kSeats; ++seat) {
    const std::string nickname = manager ? manager->SeatNickname(seat) : std::string();
    auto& box = game->playernamesTextbox[static_cast<std::size_t>(seat - 1)];
    if (!nickname.empty() && box) box->text = ShownName(nickname);
  }
  if (pl_ID != 1) game->initial = true;
}

void Player::Update() {
  if (!game || !manager || !buttonBounceDice) return;
  const int T = manager->playerTurnID;
  if (game->isMyGameOver) {
    buttonBounceDice->SetActive(false);
    return;
  }
  // Turn 0, before any seat has the turn, shows the dice button to seat 1 only.
  buttonBounceDice->SetActive(!pcTurn && (T == pl_ID || (T == 0 && pl_ID == 1)));
  auto* button = buttonBounceDice->GetComponent<ps::ui::Button>();
  auto* animator = buttonBounceDice->GetComponent<ps::ui::Animator>();
  // When the dice are free but another seat has the turn, neither branch runs, and the button and
  // animator keep their last state.
  if (game->canBounceDice && T == pl_ID) {
    if (button) button->interactable = true;
    if (animator) animator->SetEnabled(true);
  } else if (!game->canBounceDice) {
    if (button) button->interactable = false;
    if (animator) animator->SetEnabled(false);
  }
}

void Player::UpdatePlayerPins(const PlayerPinsData& data) {
  if (!game || !manager) return;
  Trace("Updating Player Pins Data : " + std::to_string(data.playerID));
  // A turn update goes to the other devices only; one naming this device's
  // own seat could rewrite its pins or mark it finished.
  if (IsValidSeat(pl_ID) && data.playerID == pl_ID) {
    Trace("Dropped turn update naming this device's own seat " + std::to_string(pl_ID));
    return;
  }
  // These checks decide only whether the pins are stored. A bad seat or bad positions are logged,
  // yet the turn still passes below, as this device would otherwise stay on the old seat while the
  // others move on.
  const bool seatOk = IsValidSeat(data.playerID);
  const bool positionsOk = data.pinsID.size() == kPinsPerSeat &&
                           std::all_of(data.pinsID.begin(), data.pinsID.end(),
                                       [](std::int32_t p) { return IsValidPosition(p); });
  if (!seatOk) {
    Trace("Invalid Last Player Pin Index!!!");
  } else if (!positionsOk) {
    Trace("Dropped turn update positions of seat " + std::to_string(data.playerID) +
          ": four positions 0 to 57 expected");
  } else {
    // The whole seat is replaced at once: {0, 12, 30, 3} puts pin 0 at home and pin 2 on square
    // 30. Having exactly four entries matters, since other code indexes them by pin.
    game->pp(data.playerID) = data.pinsID;
    // A seat with a pin at the end has finished, whether or not its finish
    // has come with the finishing order yet: the advance skips it, as it
    // will once the order arrives.
    if (game->win && std::any_of(data.pinsID.begin(), data.pinsID.end(),
                                 [](std::int32_t p) { return p == kPathLength; }))
      game->win->flag(data.playerID) = data.playerID;
  }
  // The relay takes a turn update only from the current seat, or from the
  // master passing the turn of a seat whose player has left, with the
  // master's own positions: the turn that ends is the current one either
  // way, also on a device whose game is over.
  StartTurnOverWait();
}

void Player::RecheckForFirstTurnStatus() {
  if (!game || !IsValidSeat(pl_ID)) return;
  if (game->pp(pl_ID)[0] == 0) game->firstTurnTime = true;
}

void Player::WrongAnswer() {
  Trace("Receiving Wrong Answer So Changing Turn");
  if (!game || !manager) return;
  // The question is closed before the turn is claimed, so it does not stay open when another event
  // is already passing the turn.
  game->QuestionClosed(false);
  RecheckForFirstTurnStatus();
  if (!manager->BeginTurnPass("wrong answer")) return;
  StartTurnOverWait();
  UpdateTheNextTurn();
}

void Player::StartTurnOverWait() {
  StartSequence("TurnOverWait");
}

// Has three ways through. A player still in the game locks the dice, waits a second and then
// advances; one who has finished advances at once, so the turn keeps moving on that device; after
// the end of the session the counts are only logged.
ps::Seq Player::TurnOverWait() {
  if (!game || !manager) co_return;
  if (!game->isMyGameOver) {
    game->canBounceDice = false;
    game->verif = false;
    pcTurn = false;
    co_await ps::WaitSeconds(1.0);
    Trace("Here Debug TurnOver Delay");
    // A win uses up this flag and leaves the seat where it is, for one ending only; the next
    // TurnOverWait advances as usual.
    if (manager->wonNowOnce) {
      Trace(
          "////////////////////// Just won a game so skipping to change the turn "
          "//////////////////////");
      manager->wonNowOnce = false;
    } else {
      Trace("////////////////////// Normal Game flow //////////////////////");
      manager->tour();
      // Published after tour, so the timer restarts for the seat that has just received the turn.
      RXMsg::Publish(device(), RXMsg::Create(this, MSG_ID::CC_SEND_MESSAGE_TO_RESTART_TURN_TIMER));
    }
  } else if (game->endGameSession) {
    auto* roster = device().Instance<MatchRoster>();
    Trace(
        "Game Session ended so Ending the Game -> Go to Registration Screen \nFinish Player "
        "Count : " +
        std::to_string(roster ? roster->winPlayerFinishList.playerData.size() : 0) +
        "\t Room Count : " + std::to_string(roster ? roster->RoomPlayerCount() : 0));
  } else {
    Trace("My Game Finished So Updating the Turn -> Player " + std::to_string(pl_ID));
    manager->tour();
  }
}

void Player::UpdateTheNextTurn() {
  if (manager) manager->SendMessageToAllClientToUpdateTurn();
}

// Shares its order with the other local endings: claim the turn, start the local delay, then tell
// the other devices. Each device runs its own TurnOverWait, so the second of delay is not added up
// across the room.
void Player::SkipTurn() {
  if (!manager || !manager->BeginTurnPass("SkipTurn")) return;
  Trace("----------------------------- Skipping the turn!!! -----------------------------");
  StartTurnOverWait();
  UpdateTheNextTurn();
}

void Player::TimesUpNextTurn() {
  if (!manager || !manager->BeginTurnPass("TimesUpNextTurn")) return;
  Trace("Calling TurnOverWait() From Player -> TimesUpNextTurn()");
  StartTurnOverWait();
  UpdateTheNextTurn();
}

void Player::buttonmov(const std::string& tappedName) {
  Trace("Pin Selected and now moving!!!");
  if (!game || !manager) return;
  // With pcTurn set the tapped name is ignored, and the colour and pin already stored in the
  // fields are played.
  if (!pcTurn) {
    if (tappedName.size() != 2) {
      Trace("Pin tap ignored: \"" + tappedName + "\" is not a pin name");
      return;
    }
    pinColorSelected = static_cast<char16_t>(tappedName[0]);
    pinSelected = static_cast<char16_t>(tappedName[1]);
    // '2' gives 2; a character that is no digit gives a number that IsValidPin is left to judge
    // below.
    pl_PinID = tappedName[1] - '0';
  }
  const std::string letter(1, static_cast<char>(pinColorSelected));
  const int seat = SeatOfPinLetter(letter);
  if (seat == 0) return;
  if (!IsValidPin(pl_PinID)) {
    Trace("Pin tap ignored: pin " + std::to_string(pl_PinID) + " out of range");
    return;
  }
  if (game->questionOpen) {
    Trace("Pin tap ignored: the question is still open");
    return;
  }
  // The tap counts only for the seat whose turn it is and while `verif` is set. tour and
  // TurnOverWait clear that flag, so taps made during the delay fall through here.
  if (!manager->veriftour(seat) || !game->verif) return;
  game->DisablePinHighlighter();

  // `positions` refers to the board itself and is written after the move, while seatPositions and
  // f are copies that keep the state from before it.
  auto& positions = game->pp(seat);
  const SeatPositions seatPositions = {positions[0], positions[1], positions[2], positions[3]};
  const int f = seatPositions[static_cast<std::size_t>(pl_PinID)];
  const int face = game->facedice;
  // The rule is decided on the positions before the move; the outcome then says both whether the
  // pin moves and what becomes of the turn.
  const TapRule rule = DecideTap(f, face, seatPositions);

  if (Moves(rule.outcome)) {
    ps::GameObject* pin = game->pins(seat)[static_cast<std::size_t>(pl_PinID)].get();
    if (!pin) {
      Trace("Pin tap ignored: pin " + letter + std::to_string(pl_PinID) + " is gone");
      return;
    }
    const int next = game->moveplayer(f, pin, seat - 1);
    positions[static_cast<std::size_t>(pl_PinID)] = next;
    game->NoteMove(seat, pl_PinID, next);
    Trace("Face : " + std::to_string(face));
    // Tests the old position f, because the board entry already holds the new one.
    const bool leftHome = f == 0;
    PlayerMove move;
    move.playerID = pl_ID;
    move.playerPinColor = letter;
    move.pinID = pl_PinID;
    move.startMoveIndex = next;
    move.endMoveIndex = leftHome ? 1 : next + face;
    // Only labels the log line: leaving home gives 1 even with a 6, a 6 elsewhere gives 2, and
    // other faces give 3.
    const int k = leftHome ? 1 : (face == 6 ? 2 : 3);
    Trace("****************** " + std::to_string(seat) + "-" + std::to_string(k) +
          " Sending other Clients to move this Pin in their View ******************");
    Trace("Starting Index : " + std::to_string(move.startMoveIndex) + "\tFace ID : " +
          std::to_string(face) + "\t Ending Index : " + std::to_string(move.endMoveIndex));
    // Goes out before the switch below can publish the turn update, so the move is announced while
    // the turn still belongs to this seat.
    RXMsg::Publish(device(),
                   RXMsg::Create(this, MSG_ID::CC_SEND_MESSAGE_TO_MOVE_PIN_ONOTHERS_DEVICES, move));
  }

  switch (rule.outcome) {
    case TapOutcome::MoveKeepTurn:
      condition1 = true;
      condition2 = false;
      break;
    // The seat keeps the turn but cannot roll again, and no pass is claimed, which leaves a later
    // event such as WrongAnswer free to claim it.
    case TapOutcome::Wait:
      game->canBounceDice = false;
      condition1 = false;
      condition2 = true;
      break;
    case TapOutcome::Pass:
    case TapOutcome::MovePass:
      condition1 = false;
      condition2 = false;
      // By now the pin has moved and the conditions are set; a refused claim stops only the second
      // pass, not the move.
      if (!manager->BeginTurnPass("btnMov()")) return;
      Trace("Calling TurnOverWait() From Player -> btnMov() -> " + std::to_string(rule.row));
      StartTurnOverWait();
      UpdateTheNextTurn();
      break;
  }
}

}  // namespace pawnstride
