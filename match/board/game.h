#pragma once
// Game: the board of one match as this device runs it. It keeps the
// positions of every pin of every seat (pp1..pp4, 0 home to 57 finished, in
// the pin's own colour), rolls the dice with the first-turn and sympathy
// rules, decides whether a roll asks a question or passes, moves the local
// pins square by square and replays the moves and dice faces of the other
// devices. It lives on the board canvas "MyLudoCanvas"; the turn engine is
// Manager, the local player Player, captures Kill (same folder).
//
// Time: every wait is a step sequence on the device's logical time (roll
// 0.9 s + 0.2 s, hops 0.15 s each, pass without a move 0.5 s).
// Outside input: the replay entry points (ReplayPlayerMove,
// VisualizeOpponentDiceFace) take values from other devices and drop any
// value out of range with a log line; so do the medals and the session-end
// board for finishing-order entries whose seat or place is not 1 to 4.
//
// The end of the match: once the local game is over the final User record
// goes on the bus once (SEND_ADDED_USER_FINAL_DATA, a copy of the record);
// the relay's finishing order shows the seats' medals, and when it says the
// session has ended the session-end board opens (1 s of stars first). Its
// two buttons leave: voice chat shut down, room and lobby left (at most 5 s
// of waiting for the room service), text chat disconnected, then the active
// scene reloads or the app quits. Room, chat and voice are reached through
// links.h; a missing one is logged and its step skipped.
// Thread: main thread only.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "match/records/records.h"
#include "platform/image/texture.h"
#include "platform/scene/component.h"
#include "platform/sound/sound.h"
#include "platform/ui/geometry.h"
#include "platform/ui/graphic.h"
#include "platform/ui/text.h"

namespace pawnstride {

class Kill;
class Manager;
class Player;
class Win;

class Game : public ps::Component {
 public:
  using PinSet = std::array<ps::Ref<ps::GameObject>, 4>;

  Game();

  // The first Game made on `device` (a later one does not replace it).
  static Game* instance(const ps::Device& device);

  std::vector<std::int32_t> pp1{0, 0, 0, 0}, pp2{0, 0, 0, 0}, pp3{0, 0, 0, 0}, pp4{0, 0, 0, 0};
  bool canBounceDice = true;
  bool initial = false;
  bool verif = false;
  bool firstTurnTime = true;
  std::array<ps::Ref<ps::GameObject>, 4> postour;
  ps::Ref<ps::GameObject> Dice;
  ps::Ref<ps::ui::Image> face;
  std::array<std::optional<ps::Sprite>, 6> im;
  int facedice = 1;
  int playerNumInList = 0;
  std::array<ps::Ref<ps::GameObject>, 4> wayPointList;
  PinSet p1, p2, p3, p4;
  PinSet scal1, scal2, scal3, scal4;
  int showAdAtTurn = 5;
  int turnCounterForAds = 0;
  ps::Ref<Win> win;
  ps::Ref<Kill> kill;
  ps::Ref<Manager> manager;
  ps::Ref<Player> player;
  PlayerPinsData currentPlayerPinsIndex;
  ps::Ref<ps::SoundSource> audioDICE, audioJump, audioJump1, gameWinAudio;
  std::vector<ps::Ref<ps::GameObject>> gameLeftImgList;
  std::array<ps::Ref<ps::ui::Text>, 4> playernamesTextbox;
  int startingDiceFaceID = 3;
  bool isMyGameOver = false;
  bool isGamePlayStarted = false;
  bool endGameSession = false;
  bool sessionTimeOut = false;
  std::array<bool, 4> pinAddedUnderChild{};
  ps::Ref<ps::GameObject> rulesTutorialHolder;
  ps::ui::Vec3 pinNormalScale{1.0f, 1.0f, 1.0f};
  ps::ui::Vec3 pinSelectedScale{1.25f, 1.25f, 1.25f};
  static constexpr int normalDiceRange = 0;
  static constexpr int homeDiceRange = 3;
  int homeTurnCounter = 0;
  // A question request is out and its answer not yet judged: pin taps do
  // not reach the board meanwhile. Cleared by QuestionClosed, by the
  // wrong-answer message and by the next advance.
  bool questionOpen = false;
  // Logical time at the board's start (seconds), the play time's origin.
  double gameStartSeconds = 0.0;
  // The last pin move on this board, local or replayed: the mover's seat,
  // the pin, where it landed and the turn (Manager::turnSerial) it was made
  // in. A capture is only taken for the pins on that landing square.
  struct LastMove {
    int seat = 0;
    int pin = 0;
    int position = 0;
    std::uint64_t turn = 0;
  };
  LastMove lastMove;
  void NoteMove(int seat, int pin, int position);

  // ---- end of the match ----
  ps::Ref<ps::GameObject> starSheetObj, endSessionUIObj;
  // Children j: the name and the score of the j-th finisher.
  ps::Ref<ps::GameObject> miniLeaderboardNamesHolder, miniLeaderboardScoresHolder;
  // The podium: slot j shows the j-th finisher, medal j beside it.
  std::vector<ps::Ref<ps::GameObject>> miniLeadereboardStagePlayerScores;
  std::vector<ps::Ref<ps::GameObject>> miniLeadereboardStageMedalsObj;
  ps::Ref<ps::GameObject> shareBtn, gameQuitBtn;
  // The medal pictures of places 1 to 4 and the medal image of each seat.
  std::array<std::optional<ps::Sprite>, 4> winPosMedalSprite;
  std::array<ps::Ref<ps::ui::Image>, 4> winMedalPosObj;
  // How long leaving waits for the room service to confirm.
  static constexpr double kLeaveRoomWaitSeconds = 5.0;

  // Seat 1 to 4 (asserted by the callers' range checks).
  std::vector<std::int32_t>& pp(int seat);
  PinSet& pins(int seat);
  PinSet& scal(int seat);

  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;

  // The dice button.
  void buttondice();
  void ShowHideRules(bool show);
  // Starts the per-turn countdown (1 s after the board starts).
  void StartTimer();
  void SendMessageToAskQuestion();
  void ShuffleItems();
  // The quiz round calls this when its question screen closes, before it
  // publishes the countdown restart (correct) or the wrong-answer message.
  // Pin taps reach the board again; a wrong answer leaves no move open.
  void QuestionClosed(bool correct);

  // Starts the local move of `pin` (colour w) from x; returns the new position.
  int moveplayer(int x, ps::GameObject* pin, int w);
  // Replays another device's move; returns the pin's new position.
  int MoveOtherPlayersPin(int oldPosition, ps::GameObject* pin, int colour, int newPosition);
  // Why another device's move record cannot be replayed on this board
  // (seat, colour, pin, position, the pin's presence, forward only); empty
  // when it can.
  std::optional<std::string> RefuseMove(const PlayerMove& move) const;
  // The receiving relay's entry for a move record: checks it (RefuseMove),
  // then replays it and stores the returned position. False (logged) when
  // dropped.
  bool ReplayPlayerMove(const PlayerMove& move);
  // Shows another device's roll; false (logged) for a face outside 1 to 6.
  bool VisualizeOpponentDiceFace(int f);

  void automatiquescale(int T);
  void EnableHighLighter(int T);
  void DisablePinHighlighter(int T = 0);
  void EnableHandAnim(int T);

  // Wires the local seat's pin buttons 0.5 s after it starts.
  ps::Seq SetPlayerPinsBtnReferences();
  // Puts `pin` where position `position` of colour c stands (its home slot
  // `pinIndex` for 0).
  void PlacePin(ps::GameObject* pin, int colour, int position, int pinIndex);
  // The world point of square `position` (1 to 57) of colour c, if laid out.
  std::optional<ps::ui::Vec2> SquarePoint(int colour, int position) const;

  // Shows the medals of the relay's finishing order; each seat's medal is
  // set once. With the session ended, the local game is over too.
  void VisualizePlayerPositions();
  void SendUserDataToClientManager();
  ps::Seq ShowSessionEndPanel();
  // The two leave buttons; only the first press of either counts.
  void GoBackToRegistration();
  void QuitApplicationBtnClick();
  ps::Seq DisconnectAndLoad(bool quit);

  // Counters for tests and benchmarks.
  struct Stats {
    int rolls = 0, asks = 0, passesWithoutMove = 0, localMoves = 0, replays = 0, sixesKept = 0;
  };
  const Stats& stats() const { return stats_; }

 private:
  ps::Seq delai();
  ps::Seq ShuffleDiceFaceImage(float x);
  ps::Seq wait();
  ps::Seq delaijump(int x, ps::Ref<ps::GameObject> pin, int w);
  ps::Seq MyDelayJumpMove(int oldPosition, ps::Ref<ps::GameObject> pin, int colour,
                          int newPosition);
  ps::Seq VisualizeOpponentDice(int f);
  void StartFlickers(bool ordinaryRange);
  void ShowFace(int index);
  void SetHighlighter(ps::GameObject* pin0, bool show);
  void SetPinScale(ps::GameObject* pin, ps::ui::Vec3 scale);
  void Trace(std::string_view text) const;

  bool overOnce = true;
  bool endSessionOnce = true;
  bool quitOnce = true;
  Stats stats_;
  std::uint64_t rollTurn_ = 0;  // the turn serial at the tap of the running roll
};

}  // namespace pawnstride
