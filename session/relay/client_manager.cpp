/*
 * Keeps one device's view of a relayed board match: who holds which seat, which remote calls are
 * let through to the board, and what must reach the master. Bus messages go out as remote calls;
 * incoming calls pass through one dispatcher, are checked against the sender's seat or the master
 * role, and then drive the game objects or are dropped with a reason. The start call binds seats
 * to user ids, and the later checks rest on that binding. Turn-dependent calls that arrive during
 * a turn change wait in a queue that the frame update empties. A repeating check removes departed
 * players.
 */
#include "match/board/board_rules.h"
#include "match/board/countdowns.h"
#include "match/board/game.h"
#include "match/board/turn_engine.h"
#include "match/board/win.h"
#include "platform/json/json.h"
#include "session/chat/chat_manager.h"
#include "session/net/session_net.h"
#include "session/relay/relays.h"

namespace pawnstride {

namespace {

constexpr std::size_t kLoggedPayloadBytes = 512;

// Texts up to the limit come back unchanged. A 600-byte payload becomes its first 512 bytes
// followed by "... (600 bytes)", so the log still shows the real size.
std::string Shortened(const std::string& text) {
  if (text.size() <= kLoggedPayloadBytes) return text;
  return text.substr(0, kLoggedPayloadBytes) + "... (" + std::to_string(text.size()) + " bytes)";
}

}  // namespace

ClientManager::ClientManager() : RelayBase(static_cast<ps::Component&>(*this)) {
  // The name must equal the string Start gives to InvokeRepeating, since the repeating check is
  // looked up by that text.
  RegisterMethod("CheckActivePlayerCount", &ClientManager::CheckActivePlayerCount);
}

ClientManager* ClientManager::Instance(const ps::Device& device) {
  return device.Instance<ClientManager>();
}

void ClientManager::Awake() {
  // An instance that finds another one registered destroys itself and returns before it registers,
  // so the first one stays in place for both lookups.
  if (Instance(device())) {
    device().Destroy(this);
    return;
  }
  device().SetInstance<ClientManager>(this);
  device().SetInstance<MatchRoster>(this);
}

void ClientManager::OnDestroy() {
  device().ClearInstance<ClientManager>(this);
  device().ClearInstance<MatchRoster>(this);
}

void ClientManager::OnEnable() {
  // The flag pairs each AddListener with one RemoveListener. Without it a second enable would
  // overwrite timerListener_, and the earlier registration could no longer be removed.
  if (timerListening_) return;
  timerListener_ = Timer::timerFinished(device()).AddListener(this, [this] { TimerFinish(); });
  timerListening_ = true;
}

void ClientManager::OnDisable() {
  if (!timerListening_) return;
  Timer::timerFinished(device()).RemoveListener(timerListener_);
  timerListening_ = false;
}

void ClientManager::Start() {
  Subscribe<RXMsg>([this](const RXMsg& msg) { OnBus(msg); });
  // The cast in the handler holds because the relay passed back as self is the one that
  // registered, which here is this ClientManager.
  Register(RelayReceiver::Client, [](RelayBase& self, Call call, const ps::net::RpcCall& rpc) {
    static_cast<ClientManager&>(self).Handle(call, rpc);
  });
  InvokeRepeating("CheckActivePlayerCount", 1.0, 2.0);
}

// Has three sources, by phase: the announced count while seats are being set up, the seated
// players still in the room during the match, and the plain member count in the lobby. Members
// without a seat therefore count before the match but not during it.
int ClientManager::RoomPlayerCount() const {
  // Between the start call and the pins the board reads the start's count.
  if (seating_) return startCount_;
  if (m_IsGameStarted) return SeatedInRoom();
  ps::net::RoomClient* r = room();
  return r && r->CurrentRoom() ? r->CurrentRoom()->playerCount() : 0;
}

// User id and nickname must both match the ones bound at the start. Someone who rejoins under
// another nickname does not count as present, and neither does a seat already taken off the active
// list.
bool ClientManager::SeatPresent(int seat) const {
  if (!IsValidSeat(seat) || !SeatActive(seat)) return false;
  ps::net::RoomClient* r = room();
  if (!r || !r->InRoom()) return false;
  const std::string& user = SeatUser(seat);
  for (const auto& p : r->PlayerList())
    if (p.userId == user && p.nickName == SeatNickname(seat)) return true;
  return false;
}

int ClientManager::SeatedInRoom() const {
  ps::net::RoomClient* r = room();
  if (!r || !r->InRoom()) return 0;
  int n = 0;
  for (int seat = 1; seat <= 4; ++seat) {
    const std::string& user = SeatUser(seat);
    if (user.empty()) continue;
    for (const auto& p : r->PlayerList())
      if (p.userId == user && p.nickName == SeatNickname(seat)) {
        ++n;
        // Stops at the first match so that a seat counts once, even if two room members carry the
        // same user id and nickname.
        break;
      }
  }
  return n;
}

// Gives 0 when there is no board or turn manager. Seats run from 1 to 4, so 0 never equals a
// seated sender's seat.
int ClientManager::CurrentSeat() const {
  const Game* game = gameScriptRef.get();
  return game && game->manager ? game->manager->playerTurnID : 0;
}

bool ClientManager::IsMasterClient() const {
  ps::net::RoomClient* r = room();
  return r && r->IsMasterClient();
}

// ---- bus --------------------------------------------------------------------

void ClientManager::OnBus(const RXMsg& msg) {
  switch (msg.msgID()) {
    case MSG_ID::SEND_ADDED_USER_FINAL_DATA: {
      const User* user = msg.data().As<User>();
      if (!user) break;
      Trace("Inside SendFinalUserDataToServer -> ClientManager");
      // The flag holds the result of Send, so a failed send leaves it false and a later message
      // may try again. After a successful one, repeats stop here.
      if (recordSent_) {
        Trace("SendFinalUserDataToServer: the final record was sent already");
        break;
      }
      std::string json = ps::json::Write(*user, ps::json::Indent::Pretty);
      // No whole player record goes to a log: its size stands for it.
      Trace("SendFinalUserDataToServer -> For Sending User Final Data : <record of " +
            std::to_string(json.size()) + " bytes>");
      if (json.size() > kMaxRecordBytes) {
        log().Error("Final record of " + std::to_string(json.size()) +
                    " bytes is larger than the room service carries; not sent");
        break;
      }
      // The text and the master it was meant for are kept so that ResendToNewMaster can repeat the
      // same record. The copy must be taken before json is moved into Send.
      recordJson_ = json;
      recordMaster_ = MasterActor();
      recordSent_ = Send(Call::FinalScore, std::move(json));
      break;
    }
    case MSG_ID::CC_ADD_NEW_USER:
      // The message may carry a shared pointer or a plain User. The first is shared with the
      // publisher, the second is copied into a new object; anything else leaves m_Player as it
      // was.
      if (const auto* shared = msg.data().As<std::shared_ptr<User>>(); shared && *shared) {
        m_Player = *shared;
      } else if (const User* user = msg.data().As<User>()) {
        m_Player = std::make_shared<User>(*user);
      } else {
        break;
      }
      Trace("Player is registered ***********");
      break;
    case MSG_ID::CC_LOAD_LUDO_GAME:
      SendServerToLoadLudoGame();
      break;
    case MSG_ID::CC_SEND_GAMEOVER_MESSAGE:
      if (const auto* won = msg.data().As<WinPlayerData>()) {
        Trace("Inside -> SendIFinishedGame");
        if (finishSent_) {
          Trace("SendIFinishedGame: this player's finish was sent already");
          break;
        }
        Trace(
            "Sending message of finishing game to master client to wait for the position of the "
            "player");
        finishJson_ = ps::json::Write(*won);
        // Read before sending, so that a master change right after this point shows up as a
        // difference in ResendToNewMaster.
        finishMaster_ = MasterActor();
        finishSent_ = Send(Call::PlayerGameFinish, finishJson_);
      }
      break;
    default:
      break;
  }
}

void ClientManager::SendServerToLoadLudoGame() {
  Send(Call::LudoLoadFromClient);
}

// ---- lobby hooks ------------------------------------------------------------

void ClientManager::StartTimerOnClient(int seconds) {
  if (Timer* timer = Timer::Instance(device())) timer->StartTimer(seconds);
}

void ClientManager::StopTimerOnClient() {
  if (Timer* timer = Timer::Instance(device())) timer->StopLobbyTimer();
}

// The timer can run out on every device, but the question whether to start is shown only to the
// master, and only while no match is running.
void ClientManager::TimerFinish() {
  if (IsMasterClient() && !m_IsGameStarted && askStartGameGO) askStartGameGO->SetActive(true);
}

// Either way the question is closed first. Waiting restarts the local countdown and forwards the
// same number of seconds through the server manager; not waiting runs the startGamePlay callback
// if one is set.
void ClientManager::WaitMoreOnContinue(bool wait) {
  if (askStartGameGO) askStartGameGO->SetActive(false);
  if (wait) {
    StartTimerOnClient(playersWaitTimeInRoom);
    if (ServerManager* server = ServerManager::Instance(device()))
      server->ForwardClientRemainingTime(static_cast<float>(playersWaitTimeInRoom));
  } else if (startGamePlay) {
    startGamePlay();
  }
}

void ClientManager::AskMasterClientTimerStatus() {
  Trace("AskMasterClientTimerStatus");
  Send(Call::ClientRemainingTime);
}

void ClientManager::AskMasterClientToGiveRoomName() {
  ps::net::RoomClient* r = room();
  if (!r) return;
  // Sends this device's nickname along, because the answer carries a nickname and ReceiveRoomName
  // uses it to tell whose answer it is.
  Send(Call::ClientRoomName, r->NickName());
}

void ClientManager::ClearSeats() {
  if (m_IsGameStarted) return;  // frozen during the match
  InGamePlayersList = {};
}

// ---- seats ------------------------------------------------------------------

int ClientManager::SeatOfUser(const std::string& userId) const {
  // Unused seats hold an empty id, so without this test an empty user id would match the first
  // free seat.
  if (userId.empty()) return 0;
  for (int i = 0; i < 4; ++i)
    if (seatUsers_[static_cast<std::size_t>(i)] == userId) return i + 1;
  return 0;
}

const std::string& ClientManager::SeatUser(int seat) const {
  // The result is a reference, so an invalid seat needs a string that outlives the call.
  static const std::string none;
  return IsValidSeat(seat) ? seatUsers_[static_cast<std::size_t>(seat - 1)] : none;
}

std::string ClientManager::SeatNickname(int seat) const {
  return IsValidSeat(seat) ? seatNicks_[static_cast<std::size_t>(seat - 1)] : std::string();
}

bool ClientManager::SeatActive(int seat) const {
  for (const auto& a : activePlayerList)
    if (a.activePlID == seat) return true;
  return false;
}

// Starts from the actor number of the call, not from a seat named in the payload. A sender who has
// left the room by now gives 0.
int ClientManager::SenderSeat(const ps::net::RpcCall& rpc) const {
  const ps::net::Player* sender = Sender(rpc);
  return sender ? SeatOfUser(sender->userId) : 0;
}

// Common gate for calls from players during a match. After true, gameScriptRef is set and seat is
// an active seat, which the callers use without testing again. After false the call is already
// logged as dropped and seat must not be used.
bool ClientManager::SeatedSender(const ps::net::RpcCall& rpc, int& seat) {
  if (!m_IsGameStarted || !gameScriptRef) {
    Drop(rpc, "no match is running on this device");
    return false;
  }
  seat = SenderSeat(rpc);
  if (seat == 0 || !SeatActive(seat)) {
    Drop(rpc, "the sender holds no active seat");
    return false;
  }
  return true;
}

template <class T>
bool ClientManager::ParseText(const ps::net::RpcCall& rpc, T& out) {
  // std::get throws on another alternative, so this relies on the argument kind having been
  // compared in Register before the call was handed on, and on the call's table row naming Text.
  const auto& text = std::get<std::string>(rpc.args);
  if (text.empty()) {
    Drop(rpc, "empty payload");
    return false;
  }
  auto read = ps::json::Read<T>(text);
  if (!read.ok()) {
    Drop(rpc, "payload does not parse: " + read.error);
    return false;
  }
  // out is written only after a successful parse; on failure the caller's object keeps its old
  // content and the drop is already logged.
  out = std::move(read.value);
  return true;
}

// ---- remote calls -----------------------------------------------------------

void ClientManager::Handle(Call call, const ps::net::RpcCall& rpc) {
  switch (call) {
    case Call::RestartTurnTimer:
      return ReceiveRestartTurnTimerRequest(rpc);
    case Call::DiceFace:
      return ReceiveOpponentDiceFaceData(rpc);
    case Call::AnsweringStatus:
      return ReceiveOpponentAnsweringQuestionStatus(rpc);
    case Call::PlayerMoved:
      return ReceivePlayerMovedRequest(rpc);
    case Call::KillPlayer:
      return ReceiveKillPlayerData(rpc);
    case Call::UpdateTurn:
      return ReceiveUpdateTurn(rpc);
    case Call::LoadLudoGame:
      return LoadLudoGameData(rpc);
    case Call::StartTimerAtNewJoinedUser:
      return StartTimerAtNewJoinedUser(rpc);
    case Call::RoomName:
      return ReceiveRoomName(rpc);
    case Call::LastPlayerFinishRequest:
      return ReceiveLastPlayerFinishRequest(rpc);
    case Call::FinishPlayerPositionList:
      return ReceiveFinishPlayerPositionList(rpc);
    default:
      return Drop(rpc, "not a call of this relay");
  }
}

// A turn change counts as running while either of two named sequences runs, one on the player and
// one on the game. The names must match those used to start the sequences, or early calls would be
// judged against the old turn.
bool ClientManager::TurnChangePending() const {
  const Game* game = gameScriptRef.get();
  if (!game) return false;
  return (game->player && game->player->IsSequenceRunning("TurnOverWait")) ||
         game->IsSequenceRunning("wait");
}

// Returns true when the call was queued and the caller must stop; false means the caller goes on
// and judges it now. Only an out-of-turn call during a turn change opens the queue.
bool ClientManager::HoldDuringTurnChange(Call call, const ps::net::RpcCall& rpc, bool outOfTurn) {
  constexpr std::size_t kMaxHeld = 16;
  // While Update hands calls back, nothing is queued again, so a call that is still out of turn
  // gets its final refusal instead of circling forever.
  if (rechecking_) return false;
  // Once something waits, later calls join it even if they are in turn. Otherwise a capture could
  // overtake the move it belongs to.
  if (held_.empty() && !(outOfTurn && TurnChangePending())) return false;
  // With 16 calls waiting, the next one is judged at once against the current turn.
  if (held_.size() >= kMaxHeld) return false;
  held_.push_back({call, rpc});
  return true;
}

void ClientManager::Update() {
  // Checked every frame: a master that leaves before the session end is
  // replaced before the session can end here.
  if (m_IsGameStarted) ResendToNewMaster();
  if (held_.empty() || TurnChangePending()) return;
  std::vector<Held> calls;
  // Swapping empties held_ before the replay, so the loop runs over a list that the handlers
  // cannot change.
  calls.swap(held_);
  for (std::size_t i = 0; i < calls.size(); ++i) {
    // A call handed back can start a turn change of its own: the rest wait
    // for it in turn.
    if (TurnChangePending()) {
      // If the first of three held calls starts a new turn change, the second and third go back in
      // their old order and this frame's replay ends.
      held_.insert(held_.end(), calls.begin() + static_cast<std::ptrdiff_t>(i), calls.end());
      return;
    }
    rechecking_ = true;
    // The whole handler runs again, so the sender's seat is looked up afresh: a player who left
    // while the call waited is refused now.
    Handle(calls[i].call, calls[i].rpc);
    rechecking_ = false;
  }
}

void ClientManager::ReceiveRestartTurnTimerRequest(const ps::net::RpcCall& rpc) {
  int seat = 0;
  if (!SeatedSender(rpc, seat)) return;
  if (PlayerTurnTimer* timer = PlayerTurnTimer::Instance(device())) timer->StartPlayerTurnTimer();
}

// Takes a face from 1 to 6 from any active seat that has not finished. Unlike moves and turn
// updates it is neither compared with the current seat nor held during a turn change.
void ClientManager::ReceiveOpponentDiceFaceData(const ps::net::RpcCall& rpc) {
  int seat = 0;
  if (!SeatedSender(rpc, seat)) return;
  int face = 0;
  if (!ParseText(rpc, face)) return;
  if (face < 1 || face > 6) return Drop(rpc, "dice face " + std::to_string(face) + " out of range");
  if (gameScriptRef->win && gameScriptRef->win->finished(seat))
    return Drop(rpc, "seat " + std::to_string(seat) + " has finished");
  gameScriptRef->VisualizeOpponentDiceFace(face);
}

void ClientManager::ReceiveOpponentAnsweringQuestionStatus(const ps::net::RpcCall& rpc) {
  int seat = 0;
  if (!SeatedSender(rpc, seat)) return;
  if (HoldDuringTurnChange(Call::AnsweringStatus, rpc, seat != CurrentSeat())) return;
  if (seat != CurrentSeat())
    return Drop(rpc, "seat " + std::to_string(seat) + " is not the current seat " +
                         std::to_string(CurrentSeat()));
  RXMsg::Publish(device(),
                 RXMsg::Create(this, MSG_ID::CC_RECEIVE_OPPONENT_ANSWERING_A_QUESTION_STATUS));
}

void ClientManager::ReceivePlayerMovedRequest(const ps::net::RpcCall& rpc) {
  int seat = 0;
  if (!SeatedSender(rpc, seat)) return;
  PlayerMove move;
  if (!ParseText(rpc, move)) return;
  // Both the player id and the pin colour must lead to the sender's seat, so a player cannot move
  // another seat's pins by setting just one of them.
  if (move.playerID != seat || SeatOfPinLetter(move.playerPinColor.value_or("")) != seat)
    return Drop(rpc, "the move is not of the sender's seat " + std::to_string(seat));
  // Comes after the payload checks, so text that does not parse or names another seat never takes
  // up a place in the queue.
  if (HoldDuringTurnChange(Call::PlayerMoved, rpc, seat != CurrentSeat())) return;
  if (seat != CurrentSeat())
    return Drop(rpc, "seat " + std::to_string(seat) + " is not the current seat " +
                         std::to_string(CurrentSeat()));
  // The turn is right by now; what remains is whether the board accepts this move. It must be
  // asked before the replay, which changes the board.
  if (const auto why = gameScriptRef->RefuseMove(move)) return Drop(rpc, *why);
  Trace("Moving " + *move.playerPinColor + "-pin");
  gameScriptRef->ReplayPlayerMove(move);
}

void ClientManager::ReceiveKillPlayerData(const ps::net::RpcCall& rpc) {
  int seat = 0;
  if (!SeatedSender(rpc, seat)) return;
  KillPinData kill;
  if (!ParseText(rpc, kill)) return;
  if (!gameScriptRef->kill) return Drop(rpc, "no capture component on this device");
  // A capture passes false, so it never opens the queue itself. It waits only when earlier calls,
  // such as the move that led to it, are already waiting.
  if (HoldDuringTurnChange(Call::KillPlayer, rpc, false)) return;
  // Every device checks the capture against its own board (the mover's
  // own included): the same check gives the same answer on every board.
  if (const auto why = gameScriptRef->kill->RefuseCapture(kill, seat)) return Drop(rpc, *why);
  Trace("Received Kill Data : " + Shortened(std::get<std::string>(rpc.args)));
  RXMsg::Publish(device(), RXMsg::Create(this, MSG_ID::CC_RECEIVE_MESSAGE_TO_GET_KILLED, kill));
}

void ClientManager::ReceiveUpdateTurn(const ps::net::RpcCall& rpc) {
  int seat = 0;
  if (!SeatedSender(rpc, seat)) return;
  PlayerPinsData pins;
  if (!ParseText(rpc, pins)) return;
  // The data must name the sender's own seat even when the master passes the turn for someone
  // else. With the master on seat 1 and the departed player on seat 3, playerID is 1 here.
  if (pins.playerID != seat)
    return Drop(rpc, "seat " + std::to_string(pins.playerID) + " is not the sender's");
  // The current player passes its own turn; the master passes the turn of a
  // seat whose player has left.
  const int current = CurrentSeat();
  // The master's right depends on the current seat being absent from the room; while that player
  // is present, only that player's own call counts as in turn.
  const bool inTurn = seat == current || (FromMaster(rpc) && !SeatPresent(current));
  if (HoldDuringTurnChange(Call::UpdateTurn, rpc, !inTurn)) return;
  if (!inTurn)
    return Drop(rpc, "seat " + std::to_string(seat) + " is not the current seat " +
                         std::to_string(current));
  // Size and range are tested before publishing, so listeners get exactly four positions, each
  // from 0 to kPathLength inclusive.
  if (pins.pinsID.size() != 4) return Drop(rpc, "not four positions");
  for (int p : pins.pinsID)
    if (p < 0 || p > kPathLength)
      return Drop(rpc, "position " + std::to_string(p) + " out of range");
  Trace("Receiving Last Player Pins Index on Client Side : " +
        Shortened(std::get<std::string>(rpc.args)));
  RXMsg::Publish(device(), RXMsg::Create(this, MSG_ID::CC_RECEIVE_UPDATE_TURN_WAIT, pins));
}

void ClientManager::LoadLudoGameData(const ps::net::RpcCall& rpc) {
  if (!FromMaster(rpc)) return Drop(rpc, "only the master starts the match");
  const int count = std::get<std::int32_t>(rpc.args);
  if (count < 2 || count > 4)
    return Drop(rpc, "player count " + std::to_string(count) + " out of range");
  // A repeated start would rebuild the seats in the middle of a match, so it is refused.
  if (m_IsGameStarted) return Drop(rpc, "the match has started already");
  SetupLudoGameData(count);
}

void ClientManager::StartTimerAtNewJoinedUser(const ps::net::RpcCall& rpc) {
  if (!FromMaster(rpc)) return Drop(rpc, "only the master sends the lobby time");
  const int seconds = std::get<std::int32_t>(rpc.args);
  if (seconds < 0 || seconds > 86400) return Drop(rpc, std::to_string(seconds) + " s out of range");
  Trace("StartTimerAtNewJoinedUser");
  StartTimerOnClient(seconds);
}

void ClientManager::ReceiveRoomName(const ps::net::RpcCall& rpc) {
  if (!FromMaster(rpc)) return Drop(rpc, "only the master sends the room name");
  const auto& [roomName, nick] = std::get<ps::net::TwoTexts>(rpc.args);
  // FromMaster is true only when there is a current room, so room() and CurrentRoom() need no null
  // test of their own here.
  if (roomName != room()->CurrentRoom()->name) return Drop(rpc, "not this room's name");
  // An answer for another member's nickname is normal traffic, so it is ignored without a log
  // entry.
  if (nick != room()->NickName()) return;
  if (ChatManager* chat = ChatManager::Instance(device())) chat->UpdateChannelName(roomName);
}

void ClientManager::ReceiveLastPlayerFinishRequest(const ps::net::RpcCall& rpc) {
  if (!FromMaster(rpc)) return Drop(rpc, "only the master asks the last player");
  if (!m_IsGameStarted || !gameScriptRef) return Drop(rpc, "no match is running on this device");
  Trace("Receiving Request for the last player to send its finish data");
  // A player who has already finished has nothing left to end, so a late or repeated request does
  // nothing.
  if (gameScriptRef->isMyGameOver) return;
  Trace("Finishing my game");
  if (gameScriptRef->win) gameScriptRef->win->FinishLastPlayerGame();
}

// Replaces the local finishing order with the master's. The whole list is checked before anything
// is stored, so a bad third entry does not leave the first two applied.
void ClientManager::ReceiveFinishPlayerPositionList(const ps::net::RpcCall& rpc) {
  if (!FromMaster(rpc)) return Drop(rpc, "only the master sends the finishing order");
  if (!m_IsGameStarted || !gameScriptRef) return Drop(rpc, "no match is running on this device");
  FinishPlayerData order;
  if (!ParseText(rpc, order)) return;
  if (order.playerData.size() > 4) return Drop(rpc, "more than four entries");
  std::array<bool, 4> seen{};
  for (std::size_t i = 0; i < order.playerData.size(); ++i) {
    const PlayerPosData& e = order.playerData[i];
    if (!IsValidSeat(e.playerID) || seen[static_cast<std::size_t>(e.playerID - 1)])
      return Drop(rpc, "entry " + std::to_string(i + 1) + " names a bad seat");
    seen[static_cast<std::size_t>(e.playerID - 1)] = true;
    // Places must run 1, 2, 3 in list order: the entry at index 0 needs place 1, the one at index
    // 1 place 2. A gap or a swapped pair refuses the list.
    if (e.playerPos != static_cast<int>(i) + 1)
      return Drop(rpc,
                  "entry " + std::to_string(i + 1) + " has place " + std::to_string(e.playerPos));
    // The name must be the one bound to that seat at the start, so an order from a device with a
    // different seating is not taken over.
    if (e.playerName.value_or("") != SeatNickname(e.playerID))
      return Drop(rpc, "entry " + std::to_string(i + 1) + " is not its seat's player");
  }
  Trace("Finish Player Position List Received -> Client Manager " +
        Shortened(std::get<std::string>(rpc.args)));
  winPlayerFinishList = order;
  // Set before the positions are drawn. From here on ResendToNewMaster stops repeating records.
  gameScriptRef->endGameSession = order.IsGameSessionEnded;
  if (Win* win = gameScriptRef->win.get())
    for (const auto& e : order.playerData) {
      // Seats count from 1 and the array from 0, so seat 3 sets entry 2. These marks make the
      // finished state of each listed seat known to the local win logic.
      win->playerWinList[static_cast<std::size_t>(e.playerID - 1)] = true;
      win->flag(e.playerID) = e.playerID;
    }
  Trace(
      "Sending Player Finish Position List Data to -> GameScript so it can Visualize the Position");
  gameScriptRef->VisualizePlayerPositions();
}

// ---- match start ------------------------------------------------------------

void ClientManager::SetupLudoGameData(int count) {
  // Set first: from here a second start call is refused and ClearSeats no longer touches the
  // player list.
  m_IsGameStarted = true;
  // The seats: the room's players now, in the room's order, each bound to
  // its user id; a member whose nickname is not its own gets no seat.
  InGamePlayersList = {};
  seatUsers_ = {};
  seatNicks_ = {};
  ps::net::RoomClient* r = room();
  std::vector<const ps::net::Player*> seated;
  if (r && r->InRoom())
    for (const auto& p : r->PlayerList()) {
      if (!NicknameOfUser(p.nickName, p.userId)) {
        log().Warning("Player " + p.nickName + " (actor " + std::to_string(p.actorNumber) +
                      ") gets no seat: the nickname is not its own");
        continue;
      }
      // Only the first four members that qualify are taken. Skipped members leave no gap, because
      // the index is the number already seated.
      if (seated.size() < 4) {
        InGamePlayersList[seated.size()] = p.nickName;
        seated.push_back(&p);
      }
    }
  for (const SeatName& s : SeatsAtStart(InGamePlayersList, count)) {
    // SeatsAtStart yields names and seat numbers only, so the user id is found again through the
    // nickname. A name given seat 3 is stored at index 2; seats not handed out keep empty strings.
    for (const auto* p : seated)
      if (p->nickName == s.name) seatUsers_[static_cast<std::size_t>(s.seat - 1)] = p->userId;
    seatNicks_[static_cast<std::size_t>(s.seat - 1)] = s.name;
  }
  startCount_ = count;
  // Makes RoomPlayerCount answer with the announced count until InstantiatePins runs, even if a
  // member leaves during the wait.
  seating_ = true;
  lp = {"VSPer", std::to_string(count)};
  for (std::size_t i = 0; i < lpTexts.size(); ++i)
    if (lpTexts[i]) lpTexts[i]->text = lp[i];
  StartSequence(EnableLudoUI());
}

// The canvas is activated first and the pins follow half a second later. Until then gameScriptRef
// is not set by this match start, and InstantiatePins is what sets it.
ps::Seq ClientManager::EnableLudoUI() {
  if (ludoGameHolder) ludoGameHolder->SetActive(true);
  if (board.canvas) board.canvas->SetActive(true);
  co_await ps::WaitSeconds(0.5);
  InstantiatePins();
}

void ClientManager::InstantiatePins() {
  // Cleared before the early returns, so the fixed start count ends even on a device without a
  // board.
  seating_ = false;
  if (!board.canvas || !board.game) {
    Trace("InstantiatePins: no board on this device");
    return;
  }
  Trace("Ludo Canvas Name : " + board.canvas->name());
  // From here SeatedSender can accept calls, provided the sender's seat is on the active list.
  gameScriptRef = ps::Ref<Game>(board.game);
  const int own = board.player ? board.player->pl_ID : 0;
  if (!IsValidSeat(own)) {
    Trace("InstantiatePins: the local seat is unknown; no pins built");
    return;
  }
  Trace("Mine Player " + std::to_string(own));
  for (const auto& active : activePlayerList) {
    if (!IsValidSeat(active.activePlID)) continue;
    ps::GameObject* set = PlacePinSet(board, active.activePlID);
    // Every active seat gets a pin set, but only the local one is remembered in playerPinsObj.
    if (active.activePlID == own)
      playerPinsObj = ps::Ref<ps::GameObject>(set);
    else
      Trace("Opponent Player " + std::to_string(active.activePlID));
  }
  board.game->StartSequence("SetPlayerPinsBtnReferences");
}

// ---- departed players ---------------------------------------------------------

int ClientManager::MasterActor() const {
  ps::net::RoomClient* r = room();
  return r && r->CurrentRoom() ? r->CurrentRoom()->masterClientId : 0;
}

void ClientManager::ResendToNewMaster() {
  const int master = MasterActor();
  // Without a known master there is nobody to send to. The stored actors stay as they are, so the
  // change is still noticed once a master appears.
  if (master == 0) return;
  // Once the session has ended the old master had every record it was to
  // get and has started the report: a new master gets nothing again, so
  // that it does not start a second one.
  if (gameScriptRef && gameScriptRef->endGameSession) {
    finishMaster_ = recordMaster_ = master;
    return;
  }
  // The finishing order and the final records live on the master: a master
  // that left took what it had not passed on with it.
  if (finishSent_ && master != finishMaster_) {
    // Updated before sending, so this per-frame check sends at most once for each change. If actor
    // 2 had the finish and actor 3 takes over, the next frame finds them equal again.
    finishMaster_ = master;
    const int own = board.player ? board.player->pl_ID : 0;
    bool listed = false;
    for (const auto& e : winPlayerFinishList.playerData)
      if (e.playerID == own) listed = true;
    // If this device's copy of the order already lists the local seat, the finish has been passed
    // on and need not be repeated.
    if (!listed) {
      Trace("The master changed before the finish was in the order: sent again");
      Send(Call::PlayerGameFinish, finishJson_);
    }
  }
  if (recordSent_ && master != recordMaster_) {
    recordMaster_ = master;
    Trace("The master changed after the final record was sent: sent again to the new master");
    Send(Call::FinalScore, recordJson_);
  }
}

// Runs every two seconds, compares the active list with the room, removes who is gone and then
// decides whether the match can still go on.
void ClientManager::CheckActivePlayerCount() {
  Game* game = gameScriptRef.get();
  ps::net::RoomClient* r = room();
  if (!game || !game->isGamePlayStarted || game->sessionTimeOut || !r || !r->InRoom()) return;
  const auto& players = r->PlayerList();
  // Seats, not members: a member without a seat is no player of the match.
  const int seated = SeatedInRoom();
  // With equal counts nobody has left since the last run, so everything below happens only after a
  // departure.
  if (static_cast<int>(activePlayerList.size()) == seated) return;
  std::vector<ActivePlayerData> gone;
  for (const auto& active : activePlayerList) {
    const std::string& user = SeatUser(active.activePlID);
    bool present = false;
    for (const auto& p : players)
      if (p.userId == user && active.activePlName == p.nickName) present = true;
    if (!present) {
      Trace("Couldn't Found Player : " + active.activePlName.value_or("") +
            "\tID : " + std::to_string(active.activePlID));
      // Collected first and erased afterwards, because erasing from activePlayerList inside the
      // loop over it would invalidate the iteration.
      gone.push_back(active);
    }
  }
  for (const auto& seat : gone) {
    std::erase_if(activePlayerList,
                  [&](const ActivePlayerData& a) { return a.activePlID == seat.activePlID; });
    RemoveGameLeftPlayerData(seat);
  }
  // Counted anew, since a departed player may have been among the finishers. Only finishers still
  // active count.
  playerFinishedCount = 0;
  for (const auto& active : activePlayerList)
    for (const auto& e : winPlayerFinishList.playerData)
      if (active.activePlName == e.playerName) ++playerFinishedCount;
  Win* win = game->win.get();
  if (seated == 1) {
    if (!game->isMyGameOver) {
      if (win) win->CallMyGameEnded(false);
    } else if (r->IsMasterClient()) {
      // Alone and finished: the order is as long as the room now, so the
      // session ends without a second entry for this seat.
      winPlayerFinishList.IsGameSessionEnded =
          static_cast<int>(winPlayerFinishList.playerData.size()) >= 1;
      Send(Call::FinishPlayerPositionList, ps::json::Write(winPlayerFinishList));
    }
  } else if (playerFinishedCount == static_cast<int>(activePlayerList.size()) - 1) {
    Trace(
        "************************** Only 1 player left so leave the game here!!!! "
        "**************************");
    if (!game->isMyGameOver) {
      Trace("************************** Last player was me **************************");
      if (win) win->CallMyGameEnded(false);
    }
  }
  // Comes after the removals, so the turn check sees the shortened active list.
  if (game->manager) game->manager->CheckPlayerDisconnectedTurn();
  if (ServerManager* server = ServerManager::Instance(device())) server->PostReportWhenComplete();
}

// Shows the seat's "left" image and takes its pins off the board. The seat number indexes arrays
// below, so anything outside 1 to 4 is turned away first.
void ClientManager::RemoveGameLeftPlayerData(const ActivePlayerData& seat) {
  Trace("Inside -> RemoveGameLeftPlayerData()");
  if (seat.activePlID > 4 || seat.activePlID < 1) return;
  Trace("Left Player Data Received -> Name : " + seat.activePlName.value_or("") +
        "\t ID : " + std::to_string(seat.activePlID));
  Game* game = gameScriptRef.get();
  if (!game) return;
  const auto index = static_cast<std::size_t>(seat.activePlID - 1);
  if (index < game->gameLeftImgList.size() && game->gameLeftImgList[index])
    game->gameLeftImgList[index]->SetActive(true);
  else
    Trace("!!!leftActivePlayerID is out of range!!!");
  Trace("Destroying Moving Pins " + std::to_string(seat.activePlID));
  for (auto& pin : game->pins(seat.activePlID)) {
    if (pin) device().Destroy(pin.get());
    // The reference is emptied along with the destroyed object, so later loops over the pins find
    // nothing instead of a destroyed pin.
    pin = {};
  }
  Trace("Destroying Scaling Pins " + std::to_string(seat.activePlID));
  for (auto& pin : game->scal(seat.activePlID)) {
    if (pin) device().Destroy(pin.get());
    pin = {};
  }
}

}  // namespace pawnstride
