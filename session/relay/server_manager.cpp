/*
 * Turns the board's bus messages into remote calls and, on the master, answers the calls clients
 * send to it. Outgoing messages go from OnBus straight to Send, with their payload written as JSON
 * or plain text. Incoming calls pass through Handle to a handler that makes its checks first and
 * changes state after they pass. Finishes extend the ordered list held by the ClientManager, while
 * final records gather here until the seated players still present have all sent one, which starts
 * the report. Seats must be bound in the ClientManager before a finish or a record can be
 * accepted.
 */
#include "match/board/game.h"
#include "match/board/win.h"
#include "platform/json/json.h"
#include "session/chat/chat_manager.h"
#include "session/net/session_net.h"
#include "session/relay/relays.h"

namespace pawnstride {

ServerManager* ServerManager::Instance(const ps::Device& device) {
  return device.Instance<ServerManager>();
}

void ServerManager::Awake() {
  // A second manager removes itself and returns before SetInstance, so the registered one keeps
  // its collected records.
  if (Instance(device())) {
    device().Destroy(this);
    return;
  }
  device().SetInstance<ServerManager>(this);
}

void ServerManager::OnDestroy() {
  device().ClearInstance<ServerManager>(this);
}

void ServerManager::Start() {
  Subscribe<RXMsg>([this](const RXMsg& msg) { OnBus(msg); });
  // Register takes a plain function pointer, so the lambda captures nothing and gets the relay as
  // an argument. The downcast holds because this relay registers the handler for itself.
  Register(RelayReceiver::Server, [](RelayBase& self, Call call, const ps::net::RpcCall& rpc) {
    static_cast<ServerManager&>(self).Handle(call, rpc);
  });
}

ClientManager* ServerManager::client() const {
  return ClientManager::Instance(device());
}

void ServerManager::OnBus(const RXMsg& msg) {
  switch (msg.msgID()) {
    case MSG_ID::CC_SEND_UPDATE_TURN_WAIT:
      // As gives null when the message carries another type, and then nothing is sent; the
      // capture, move and dice messages below are guarded the same way.
      if (const auto* pins = msg.data().As<PlayerPinsData>()) {
        Trace("Inside Turn Update Server");
        Trace("Sending Message to update the turn For all the Clients : PlayerPinsData");
        Send(Call::UpdateTurn, ps::json::Write(*pins));
      }
      break;
    case MSG_ID::CC_SEND_MESSAGE_TO_KILL:
      if (const auto* kill = msg.data().As<KillPinData>()) {
        Trace("Inside Server -> Sending message to other client to kill player");
        Send(Call::KillPlayer, ps::json::Write(*kill));
      }
      break;
    case MSG_ID::CC_SEND_MESSAGE_TO_MOVE_PIN_ONOTHERS_DEVICES:
      if (const auto* move = msg.data().As<PlayerMove>()) {
        Trace("Inside SendIMove()");
        Trace("Sending Message to all clients to update the position of a player in their view");
        Send(Call::PlayerMoved, ps::json::Write(*move));
      }
      break;
    case MSG_ID::CC_SEND_USER_ANSWERING_A_QUESTION_STATUS:
      Trace("Inside SendQuestionAskedStatus()");
      Send(Call::AnsweringStatus);
      break;
    case MSG_ID::CC_SEND_DICEFACE_NUMBER:
      if (const int* face = msg.data().As<int>()) {
        Trace("Inside SendMyDiceFaceID()");
        Trace("Sending Message to all clients to update the dice face in their view");
        // The table row of this call takes text, so the face goes as a decimal string: 5 is sent
        // as "5".
        Send(Call::DiceFace, std::to_string(*face));
      }
      break;
    case MSG_ID::CC_SEND_MESSAGE_TO_RESTART_TURN_TIMER:
      Trace("Inside Server -> SendRestartTurnTimer()");
      Send(Call::RestartTurnTimer);
      break;
    default:
      break;
  }
}

void ServerManager::Handle(Call call, const ps::net::RpcCall& rpc) {
  switch (call) {
    case Call::ClientRemainingTime:
      return SendClientRemainingTime(rpc);
    case Call::ClientRoomName:
      return SendClientRoomName(rpc);
    case Call::PlayerGameFinish:
      return ReceivePlayerGameFinishData(rpc);
    case Call::FinalScore:
      return ReceiveFinalScoreFromClient(rpc);
    case Call::LudoLoadFromClient:
      return ReceiveLudoLoadFromClient(rpc);
    default:
      return Drop(rpc, "not a call of this relay");
  }
}

void ServerManager::ForwardClientRemainingTime(float seconds) {
  Trace("ForwardClientRemainingTime");
  // Whole seconds, truncated towards zero (37.9 s goes as 37).
  const float clamped = std::clamp(seconds, 0.0f, 86400.0f);
  // The clamp keeps the cast within the integer's range: -2.5 goes as 0, and anything above 86400
  // goes as 86400.
  Send(Call::StartTimerAtNewJoinedUser, static_cast<std::int32_t>(clamped));
}

void ServerManager::LoadLudoGameForClients() {
  Trace("Starting Ludo game for all clients");
  // The players who get a seat: a member whose nickname is not its own is
  // in the room but not in the match.
  ps::net::RoomClient* r = room();
  const int count = r ? SeatableMembers(*r) : 0;
  Send(Call::LoadLudoGame, static_cast<std::int32_t>(count));
}

void ServerManager::SendClientRemainingTime(const ps::net::RpcCall& rpc) {
  // Tested on arrival, since the master may have changed between the sending and the handling of
  // the call.
  if (!room() || !room()->IsMasterClient()) return Drop(rpc, "this device is not the master");
  if (!Sender(rpc)) return Drop(rpc, "the sender is not in the room");
  const Timer* timer = Timer::Instance(device());
  ForwardClientRemainingTime(timer ? timer->remaingTime : 0.0f);
}

void ServerManager::SendClientRoomName(const ps::net::RpcCall& rpc) {
  if (!room() || !room()->IsMasterClient()) return Drop(rpc, "this device is not the master");
  const ps::net::Player* sender = Sender(rpc);
  // Reading the argument as a string relies on Register having checked the argument kind; std::get
  // throws on any other kind.
  const auto& nick = std::get<std::string>(rpc.args);
  if (!sender) return Drop(rpc, "the sender is not in the room");
  if (nick.empty() || nick != sender->nickName)
    return Drop(rpc, "the nickname is not the sender's");
  const std::string roomName = room()->CurrentRoom()->name;
  Send(Call::RoomName, ps::net::TwoTexts{roomName, nick});
  if (ChatManager* chat = ChatManager::Instance(device())) chat->UpdateChannelName(roomName);
}

void ServerManager::ReceivePlayerGameFinishData(const ps::net::RpcCall& rpc) {
  ClientManager* c = client();
  if (!room() || !room()->IsMasterClient()) return Drop(rpc, "this device is not the master");
  if (!c || !c->m_IsGameStarted) return Drop(rpc, "no match is running");
  const auto& text = std::get<std::string>(rpc.args);
  if (text.empty()) return Drop(rpc, "empty finish record");
  auto read = ps::json::Read<WinPlayerData>(text);
  if (!read.ok()) return Drop(rpc, "finish record does not parse: " + read.error);
  const WinPlayerData& won = read.value;
  const ps::net::Player* sender = Sender(rpc);
  const int seat = sender ? c->SeatOfUser(sender->userId) : 0;
  if (seat == 0) return Drop(rpc, "the sender holds no seat");
  // The record names a seat itself, so that number must equal the seat bound to the sender; a
  // member cannot report a finish for somebody else.
  if (won.winnnerID != seat)
    return Drop(rpc, "seat " + std::to_string(won.winnnerID) + " is not the sender's");
  if (won.winnerName.value_or("") != c->SeatNickname(seat))
    return Drop(rpc, "the name is not the seat's");
  auto& order = c->winPlayerFinishList.playerData;
  for (const auto& e : order)
    if (e.playerID == seat) return Drop(rpc, "seat " + std::to_string(seat) + " finished already");
  PlayerPosData entry;
  entry.playerID = won.winnnerID;
  entry.playerName = won.winnerName;
  // Places follow the order in which the master accepts the finishes: with two entries in the
  // list, the next one gets place 3.
  entry.playerPos = static_cast<int>(order.size()) + 1;
  entry.playerScores = won.scores;
  order.push_back(entry);
  const int roomCount = c->RoomPlayerCount();
  // The test is >= rather than == because the list can be longer than the number of seated players
  // still in the room, for example after a finished player has left.
  c->winPlayerFinishList.IsGameSessionEnded = static_cast<int>(order.size()) >= roomCount;
  Trace("Sending Player Finish List to -> SendPlayerFinishListToAllClients()");
  Trace("Sending Player Finish List to All Clients");
  // Copied: the call to all runs here first and replaces the list.
  const std::string json = ps::json::Write(c->winPlayerFinishList);
  // This count, the name matches and the active seats are all taken before the send, because the
  // send replaces the list they are computed from.
  const int entries = static_cast<int>(order.size());
  playerFinishedDataMatched = 0;
  for (const auto& active : c->activePlayerList)
    for (const auto& e : c->winPlayerFinishList.playerData)
      if (active.activePlName == e.playerName) ++playerFinishedDataMatched;
  const int activeSeats = static_cast<int>(c->activePlayerList.size());
  Send(Call::FinishPlayerPositionList, json);
  // Either test finds that one player is left. With 3 seated players in the room and 2 entries, 3
  // == 2 + 1; with 4 active seats and 3 matched names, 3 >= 4 - 1. The second also holds once all
  // have finished, so the request can go out again with the last finish.
  if (roomCount == entries + 1 || playerFinishedDataMatched >= activeSeats - 1) {
    Trace("****************** Calling Last Player to send his final data ******************");
    Send(Call::LastPlayerFinishRequest);
  }
}

void ServerManager::ReceiveFinalScoreFromClient(const ps::net::RpcCall& rpc) {
  ClientManager* c = client();
  if (!room() || !room()->IsMasterClient()) return Drop(rpc, "this device is not the master");
  if (!c || !c->m_IsGameStarted) return Drop(rpc, "no match is running");
  const ps::net::Player* sender = Sender(rpc);
  const int seat = sender ? c->SeatOfUser(sender->userId) : 0;
  if (seat == 0) return Drop(rpc, "the sender holds no seat");
  // Keyed by user id and not by actor number, so a member seen under another actor number still
  // counts as having sent its record.
  if (recordsFrom_.count(sender->userId)) return Drop(rpc, "a final record came already");
  auto read = ps::json::Read<User>(std::get<std::string>(rpc.args));
  if (!read.ok()) return Drop(rpc, "final record does not parse: " + read.error);
  User user = std::move(read.value);
  if (user.username.value_or("") != c->SeatNickname(seat))
    return Drop(rpc, "the record's name is not the seat's");
  // The sender is noted only after the record has parsed and its name matched, so a dropped record
  // does not use up the seat's one chance.
  recordsFrom_.insert(sender->userId);
  ++m_TotalFinalPlayersScoreSubmitted;
  Trace("Email received form client -------- " + MaskedEmail(user.userEmail.value_or("")) +
        " ----------------");
  // username holds a value here: it has just matched the nickname of a bound seat, which is not
  // empty.
  const std::string name = *user.username;
  // Cuts the user id off for the report: "Ann_u17" becomes "Ann".
  user.username = name.substr(0, name.find('_'));
  if (user.scores < 0) user.scores = 0;
  AllUsersDataList.push_back(std::move(user));
  // A late record still joins the list, but it must not start a second report.
  if (reportStarted) {
    Trace("Final record kept; the report has started already");
    return;
  }
  PostReportWhenComplete();
}

void ServerManager::PostReportWhenComplete() {
  ClientManager* c = client();
  // The test for an empty list matters when no seat is present: the loop below would then find
  // nobody missing and let a report without records start.
  if (reportStarted || AllUsersDataList.empty() || !c || !room() || !room()->IsMasterClient())
    return;
  // Every seated player still in the room has sent its record (a member
  // without a seat sends none).
  for (int s = 1; s <= 4; ++s)
    if (c->SeatPresent(s) && !recordsFrom_.count(c->SeatUser(s))) return;
  Trace("<---------------- Posting Report ----------------> ");
  PostReportData();
}

void ServerManager::PostReportData() {
  Trace("POSTREPORTDATA 0000");
  // Set before the report is looked up, so a device without one does not try again at the next
  // record or departure.
  reportStarted = true;
  auto* report = device().Instance<SessionReportLink>();
  if (!report) {
    Trace("No session report on this device: the report is not started");
    return;
  }
  // The list goes by reference and can still grow through late records, so an implementation that
  // works on after returning needs its own copy.
  report->StartReport(AllUsersDataList);
}

void ServerManager::ReceiveLudoLoadFromClient(const ps::net::RpcCall& rpc) {
  ps::net::RoomClient* r = room();
  ClientManager* c = client();
  if (!r || !r->IsMasterClient()) return Drop(rpc, "this device is not the master");
  const ps::net::Player* self = r->LocalPlayer();
  // Being the master is not enough: the call must also have been sent by this device itself, so a
  // client cannot make the master start the match.
  if (!self || rpc.senderActor != self->actorNumber)
    return Drop(rpc, "only the master starts the match");
  if (c && c->m_IsGameStarted) return Drop(rpc, "the match has started already");
  if (SeatableMembers(*r) < 2) return Drop(rpc, "fewer than two members would get a seat");
  // The room is closed before LoadLudoGameForClients counts the members, so the count sent is not
  // overtaken by someone joining.
  if (r->CurrentRoom()->isOpen) r->SetRoomOpen(false);
  LoadLudoGameForClients();
}

}  // namespace pawnstride
