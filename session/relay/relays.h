#pragma once
// The match relays. Every device runs the whole match; what one device does
// to its board goes to the others as remote calls of the room service:
//
//   ServerManager  takes the board's bus messages 36, 38, 42, 44, 46, 48 and
//                  sends them to the ClientManager of the others (of all for
//                  captures and countdown restarts); on the master it also
//                  runs the finishing order, the last-player request, the
//                  report trigger and the match start.
//   ClientManager  takes bus 19, 33, 35, 40 and sends them to the master;
//                  replays the calls it receives (bus 37, 39, 45 or straight
//                  into the board), builds the seats at the match start and
//                  removes departed players. It is the board's MatchRoster.
//
// The sixteen calls are a fixed table (kRelayCalls): method name, receiving
// relay, target and argument kind. A call runs only the handler its table
// row names; nothing is looked up by name beyond that row.
//
// Sender checks: every call is checked against the actor number the server
// stamped on it. Calls that name a seat come only from the member bound to
// that seat at the match start (by user id: the nickname ends in "_" and the
// member's user id); a member without such a nickname gets no seat and is
// not counted as a player (the session end and the report count seats).
// Master-only calls come only from the current master; a finish and a final
// record at most once per seat. Turn calls come from the player whose turn
// it is on this board: the answering notice and the pin moves from the
// current seat only, the turn update from the current seat or from the
// master passing the turn of a seat whose player has left, and a capture
// only after the sender's own move of this turn (or of the turn that move
// has just passed) and only of a pin standing on the named square of that
// move's landing. A call from anyone else, with the wrong argument kind, a
// value out of range, a payload that does not parse or one the board
// refuses is dropped with one log line naming the method and the sender
// ("Dropped remote call <method> from actor <n>: <why>") and changes nothing.
//
// Time: the device's logical time. Thread: main thread only.

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "match/board/board_scene.h"
#include "match/board/links.h"
#include "match/bus/rx_msg.h"
#include "match/records/user.h"
#include "platform/net/room_client.h"
#include "platform/scene/component.h"

namespace pawnstride {

class SessionNet;
class ClientManager;
class ServerManager;

// The session report, started once on the master when every current member
// of the room has sent its final record (implemented by the report).
class SessionReportLink : public ps::Component {
 public:
  virtual void StartReport(const std::vector<User>& records) = 0;
};

enum class RelayReceiver { Client, Server };
enum class RelayArgs { None, Int, Text, TwoTexts };

struct RelayCall {
  std::string_view method;
  RelayReceiver receiver;
  ps::net::RpcTarget target;
  RelayArgs args;
};

// The sixteen remote calls, in their numbered order (1 .. 16).
inline constexpr std::array<RelayCall, 16> kRelayCalls = {{
    {"ReceiveRestartTurnTimerRequest", RelayReceiver::Client, ps::net::RpcTarget::All,
     RelayArgs::None},
    {"ReceiveOpponentDiceFaceData", RelayReceiver::Client, ps::net::RpcTarget::Others,
     RelayArgs::Text},
    {"ReceiveOpponentAnsweringQuestionStatus", RelayReceiver::Client, ps::net::RpcTarget::Others,
     RelayArgs::None},
    {"ReceivePlayerMovedRequest", RelayReceiver::Client, ps::net::RpcTarget::Others,
     RelayArgs::Text},
    {"ReceiveKillPlayerData", RelayReceiver::Client, ps::net::RpcTarget::All, RelayArgs::Text},
    {"ReceiveUpdateTurn", RelayReceiver::Client, ps::net::RpcTarget::Others, RelayArgs::Text},
    // Carries the room's player count at the start (the two-player layout
    // depends on it).
    {"LoadLudoGameData", RelayReceiver::Client, ps::net::RpcTarget::All, RelayArgs::Int},
    {"StartTimerAtNewJoinedUser", RelayReceiver::Client, ps::net::RpcTarget::Others,
     RelayArgs::Int},
    {"ReceiveRoomName", RelayReceiver::Client, ps::net::RpcTarget::Others, RelayArgs::TwoTexts},
    {"ReceiveLastPlayerFinishRequest", RelayReceiver::Client, ps::net::RpcTarget::All,
     RelayArgs::None},
    {"ReceiveFinishPlayerPositionList", RelayReceiver::Client, ps::net::RpcTarget::All,
     RelayArgs::Text},
    {"SendClientRemainingTime", RelayReceiver::Server, ps::net::RpcTarget::MasterClient,
     RelayArgs::None},
    {"SendClientRoomName", RelayReceiver::Server, ps::net::RpcTarget::MasterClient,
     RelayArgs::Text},
    {"ReceivePlayerGameFinishData", RelayReceiver::Server, ps::net::RpcTarget::MasterClient,
     RelayArgs::Text},
    {"ReceiveFinalScoreFromClient", RelayReceiver::Server, ps::net::RpcTarget::MasterClient,
     RelayArgs::Text},
    {"ReceiveLudoLoadFromClient", RelayReceiver::Server, ps::net::RpcTarget::MasterClient,
     RelayArgs::None},
}};

// Index of each call in kRelayCalls.
enum class Call : int {
  RestartTurnTimer = 0,
  DiceFace,
  AnsweringStatus,
  PlayerMoved,
  KillPlayer,
  UpdateTurn,
  LoadLudoGame,
  StartTimerAtNewJoinedUser,
  RoomName,
  LastPlayerFinishRequest,
  FinishPlayerPositionList,
  ClientRemainingTime,
  ClientRoomName,
  PlayerGameFinish,
  FinalScore,
  LudoLoadFromClient,
};
const RelayCall& CallOf(Call call);

// A nickname bound to its member: the entered name, "_" and the member's
// user id. Only such a member gets a seat.
bool NicknameOfUser(const std::string& nick, const std::string& userId);
// The members of the current room that would get a seat (at most 4).
int SeatableMembers(const ps::net::RoomClient& room);

// Longest final record the room service carries (its remote-call text limit).
inline constexpr std::size_t kMaxRecordBytes = 256 * 1024;

// The e-mail shown in logs: its first character and its domain
// ("a***@example.org"); "***" when there is no "@".
std::string MaskedEmail(std::string_view email);

// What both relays share: the room client, the sending and the drop line.
// A part of the relay component `owner`.
class RelayBase {
 public:
  explicit RelayBase(ps::Component& owner) : owner_(owner) {}
  virtual ~RelayBase() = default;
  // Sends call `call` with `args`; false when not in a room.
  bool Send(Call call, ps::net::RpcArgs args = {});
  // Logs the drop of `call` from `sender`.
  void Drop(const ps::net::RpcCall& call, std::string_view why) const;

 protected:
  SessionNet* net() const;
  ps::net::RoomClient* room() const;
  const ps::net::Player* Sender(const ps::net::RpcCall& call) const;
  bool FromMaster(const ps::net::RpcCall& call) const;
  // Registers the handlers of every table row of `receiver`; `handle` gets
  // the row's index after its argument kind was checked.
  void Register(RelayReceiver receiver, void (*handle)(RelayBase&, Call, const ps::net::RpcCall&));
  void Trace(std::string_view text) const;

 private:
  ps::Component& owner_;
};

class ServerManager : public ps::Component, public RelayBase {
 public:
  ServerManager() : RelayBase(static_cast<ps::Component&>(*this)) {}
  static ServerManager* Instance(const ps::Device& device);

  int m_TotalFinalPlayersScoreSubmitted = 0;
  std::vector<User> AllUsersDataList;
  int playerFinishedDataMatched = 0;
  // The report started for this match.
  bool reportStarted = false;

  void Awake() override;
  void Start() override;
  void OnDestroy() override;

  // Call 8 to the others with the whole seconds of `seconds`.
  void ForwardClientRemainingTime(float seconds);
  void LoadLudoGameForClients();
  void PostReportData();
  // On the master: starts the report once every seated player still in the
  // room has sent its final record (tested at each record and again when a
  // player leaves, whose record may be the one still missing).
  void PostReportWhenComplete();

  void Handle(Call call, const ps::net::RpcCall& rpc);

 private:
  void OnBus(const RXMsg& msg);
  void SendClientRemainingTime(const ps::net::RpcCall& rpc);
  void SendClientRoomName(const ps::net::RpcCall& rpc);
  void ReceivePlayerGameFinishData(const ps::net::RpcCall& rpc);
  void ReceiveFinalScoreFromClient(const ps::net::RpcCall& rpc);
  void ReceiveLudoLoadFromClient(const ps::net::RpcCall& rpc);
  ClientManager* client() const;

  std::set<std::string> recordsFrom_;  // user ids that sent a final record
};

class ClientManager : public MatchRoster, public RelayBase {
 public:
  ClientManager();
  static ClientManager* Instance(const ps::Device& device);

  // ---- scene set-up
  BoardScene board;  // the board this relay opens (its canvas carries Game)
  ps::Ref<ps::GameObject> ludoGameHolder;
  ps::Ref<ps::GameObject> askStartGameGO;
  std::array<ps::Ref<ps::ui::Text>, 2> lpTexts;  // V1, v2

  // ---- state
  std::shared_ptr<User> m_Player = std::make_shared<User>();
  bool m_IsGameStarted = false;
  int playersWaitTimeInRoom = 90;
  int playerFinishedCount = 0;
  ps::Ref<Game> gameScriptRef;
  ps::Ref<ps::GameObject> playerPinsObj;
  std::array<std::string, 2> lp;

  // MatchRoster. During the match the room's player count is the number of
  // seats whose players are still in the room: a member without a seat
  // neither holds up the session end nor the report.
  int RoomPlayerCount() const override;
  // Seats bound at the start whose players are in the room now.
  int SeatedInRoom() const;
  // The player of seat N is still in the room (and the seat in the match).
  bool SeatPresent(int seat) const;
  bool IsMasterClient() const override;

  void Awake() override;
  void Start() override;
  // Hands the calls held during this device's turn change back to their
  // handlers once it is done.
  void Update() override;
  void OnDestroy() override;
  void OnEnable() override;
  void OnDisable() override;

  // Lobby hooks.
  void StartTimerOnClient(int seconds);
  void StopTimerOnClient();
  void TimerFinish();
  void WaitMoreOnContinue(bool wait);
  void AskMasterClientTimerStatus();
  void AskMasterClientToGiveRoomName();
  // Empties the seat list (a room joined or left).
  void ClearSeats();

  // The match start on this device with the room's player count.
  void SetupLudoGameData(int count);
  ps::Seq EnableLudoUI();
  void InstantiatePins();
  void CheckActivePlayerCount();
  void RemoveGameLeftPlayerData(const ActivePlayerData& seat);

  // The seat bound to the member with `userId` at the start (0: none).
  int SeatOfUser(const std::string& userId) const;
  const std::string& SeatUser(int seat) const;
  // The full nickname seat N was given at the start ("" for none).
  std::string SeatNickname(int seat) const;
  bool SeatActive(int seat) const;

  void Handle(Call call, const ps::net::RpcCall& rpc);
  // The lobby's start call: the master's own call 16.
  void SendServerToLoadLudoGame();

  // Set by the lobby: plays the start of the match (StartGamePlay).
  std::function<void()> startGamePlay;

 private:
  void OnBus(const RXMsg& msg);
  int SenderSeat(const ps::net::RpcCall& rpc) const;
  int MasterActor() const;
  // The finish and the final record again, when the master has changed
  // since they were sent (every frame).
  void ResendToNewMaster();
  // The current seat of this board (0 without a turn engine).
  int CurrentSeat() const;
  bool SeatedSender(const ps::net::RpcCall& rpc, int& seat);
  template <class T>
  bool ParseText(const ps::net::RpcCall& rpc, T& out);
  void ReceiveRestartTurnTimerRequest(const ps::net::RpcCall& rpc);
  void ReceiveOpponentDiceFaceData(const ps::net::RpcCall& rpc);
  void ReceiveOpponentAnsweringQuestionStatus(const ps::net::RpcCall& rpc);
  void ReceivePlayerMovedRequest(const ps::net::RpcCall& rpc);
  void ReceiveKillPlayerData(const ps::net::RpcCall& rpc);
  void ReceiveUpdateTurn(const ps::net::RpcCall& rpc);
  void LoadLudoGameData(const ps::net::RpcCall& rpc);
  void StartTimerAtNewJoinedUser(const ps::net::RpcCall& rpc);
  void ReceiveRoomName(const ps::net::RpcCall& rpc);
  void ReceiveLastPlayerFinishRequest(const ps::net::RpcCall& rpc);
  void ReceiveFinishPlayerPositionList(const ps::net::RpcCall& rpc);
  // A turn call (answering, move, capture, turn update) from a seat that is
  // not current here may come from a device whose turn change ran ahead of
  // this one's (1 s late, or at once on a device whose game is over): while
  // a turn change is pending here it is held, in order with the turn calls
  // after it, and checked again once the change is done; then it is taken
  // or dropped. True when `rpc` was held.
  bool HoldDuringTurnChange(Call call, const ps::net::RpcCall& rpc, bool outOfTurn);
  bool TurnChangePending() const;
  struct Held {
    Call call;
    ps::net::RpcCall rpc;
  };
  std::vector<Held> held_;
  bool rechecking_ = false;  // a held call is being handled again

  ps::ui::ListenerId timerListener_{};
  bool timerListening_ = false;
  // Seat N-1: the user id bound to seat N at the start ("" for none).
  std::array<std::string, 4> seatUsers_;
  std::array<std::string, 4> seatNicks_;
  int startCount_ = 0;    // the count of the start call
  bool seating_ = false;  // between the start call and the pins
  bool finishSent_ = false;
  bool recordSent_ = false;
  // What went to the master at the finish and at the game's end, and the
  // master's actor then: a new master gets both again.
  std::string finishJson_, recordJson_;
  int finishMaster_ = 0, recordMaster_ = 0;
};

}  // namespace pawnstride
