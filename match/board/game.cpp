/*
 * Runs one device's board: a dice tap starts a timed roll, and its result either publishes a
 * question request or passes the turn. Local moves and moves replayed from other devices both end
 * in PlacePin, which puts a pin on a square of its colour's path. Seats count from 1 while colours
 * and array slots count from 0, so seat 3 is colour 2. Waits run as sequences, and state such as
 * canBounceDice, verif, facedice and the turn serial is read again after them because it can
 * change meanwhile. Update watches the end flags and starts the closing steps once.
 */
#include "match/board/game.h"

#include <algorithm>
#include <cassert>

#include "match/audio/sfx_manager.h"
#include "match/board/board_rules.h"
#include "match/board/countdowns.h"
#include "match/board/finish_rules.h"
#include "match/board/kill.h"
#include "match/board/links.h"
#include "match/board/turn_engine.h"
#include "match/board/win.h"
#include "match/bus/rx_msg.h"
#include "platform/scene/device.h"
#include "platform/scene/object.h"
#include "platform/ui/animator.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/selectable.h"

namespace pawnstride {

namespace {

// Null in gives null out, so callers test a single pointer for both a missing object and a missing
// RectTransform.
ps::ui::RectTransform* RT(ps::GameObject* object) {
  return object ? object->GetComponent<ps::ui::RectTransform>() : nullptr;
}

// Copies the position only; parent, scale and rotation of the moved object stay as they are. With
// either side missing nothing moves.
void PutAt(ps::GameObject* object, ps::GameObject* place) {
  auto* from = RT(place);
  auto* to = RT(object);
  if (from && to) to->SetPosition(from->position());
}

}  // namespace

// StartSequence and Invoke find their target by these strings, so a name here must match the one
// used at the call. Sequences that take arguments are registered by name alone, because the caller
// builds them and passes them in, as delaijump(x, pin, w) is.
Game::Game() {
  RegisterSequence("delai", &Game::delai);
  RegisterSequence("wait", &Game::wait);
  RegisterSequence("SetPlayerPinsBtnReferences", &Game::SetPlayerPinsBtnReferences);
  RegisterSequenceName("ShuffleDiceFaceImage");
  RegisterSequenceName("delaijump");
  RegisterSequenceName("MyDelayJumpMove");
  RegisterSequenceName("VisualizeOpponentDiceFace");
  RegisterMethod("StartTimer", &Game::StartTimer);
  RegisterSequence("ShowSessionEndPanel", &Game::ShowSessionEndPanel);
  RegisterSequenceName("DisconnectAndLoad");
}

Game* Game::instance(const ps::Device& device) {
  return device.Instance<Game>();
}

namespace {
// Field `seat` (1 to 4) of four fields named after the seats.
template <class T>
T& OfSeat(int seat, T& s1, T& s2, T& s3, T& s4) {
  // Callers check IsValidSeat first. The assert vanishes in builds with NDEBUG, and the chain
  // below would then give the fourth field for a number such as 0 or 5.
  assert(IsValidSeat(seat));
  return seat == 1 ? s1 : seat == 2 ? s2 : seat == 3 ? s3 : s4;
}
}  // namespace

std::vector<std::int32_t>& Game::pp(int seat) {
  return OfSeat(seat, pp1, pp2, pp3, pp4);
}
Game::PinSet& Game::pins(int seat) {
  return OfSeat(seat, p1, p2, p3, p4);
}
Game::PinSet& Game::scal(int seat) {
  return OfSeat(seat, scal1, scal2, scal3, scal4);
}

// Everything goes out at error level, ordinary progress lines included, so the level of a line
// from this class does not say that something failed.
void Game::Trace(std::string_view text) const {
  log().Error(text);
}

void Game::Awake() {
  if (!device().Instance<Game>()) device().SetInstance(this);
}

void Game::OnDestroy() {
  device().ClearInstance(this);
}

// FindLocalSeat has to run before pl_ID is read, since the local seat taken here decides whose
// pins are recorded. A seat that is not valid leaves pinsID untouched, and the board starts all
// the same.
void Game::Start() {
  if (player) player->FindLocalSeat();
  const int local = player ? player->pl_ID : 0;
  initial = false;
  if (Dice) {
    PutAt(Dice.get(), postour[0].get());
    face = Dice->GetComponent<ps::ui::Image>();
  }
  // Needs `face`, which was fetched from the dice just above; without it ShowFace returns without
  // effect. The index counts from 0, so the default 3 is the fourth picture in `im`.
  ShowFace(startingDiceFaceID);
  currentPlayerPinsIndex.playerID = local;
  if (IsValidSeat(local)) currentPlayerPinsIndex.pinsID = pp(local);
  gameStartSeconds = time().time();
  // The quiz gets the very value stored in gameStartSeconds, so both measure play time from the
  // same origin.
  if (auto* quiz = device().Instance<QuizLink>()) quiz->SetGameStartTime(gameStartSeconds);
  isGamePlayStarted = true;
  ShowHideRules(true);
  Invoke("StartTimer", 1.0);
}

// The end flags are handled before the early return, so the final record still goes out in the
// frame where the session has ended. The rest of the method only keeps the dice beside the seat
// whose turn it is.
void Game::Update() {
  if (endGameSession) {
    if (endSessionOnce) {
      // Cleared before the sequence starts, because endGameSession stays set and this branch is
      // entered again on the following frames.
      endSessionOnce = false;
      StartSequence("ShowSessionEndPanel");
    }
    // Checked on every frame of an ended session, so a dice object that something shows again is
    // hidden again.
    if (Dice && Dice->activeSelf()) Dice->SetActive(false);
  }
  if (isMyGameOver && overOnce) {
    overOnce = false;
    SendUserDataToClientManager();
  }
  if (endGameSession || !manager || !Dice) return;
  const int T = manager->playerTurnID;
  // The image list is a vector filled from outside and may hold fewer than four entries; a turn
  // seat beyond its end leaves the dice where it is.
  if (!IsValidSeat(T) || static_cast<std::size_t>(T - 1) >= gameLeftImgList.size()) return;
  const auto& left = gameLeftImgList[static_cast<std::size_t>(T - 1)];
  // While this seat's image in gameLeftImgList is showing, the dice does not move to that seat.
  if (left && left->activeSelf()) return;
  PutAt(Dice.get(), postour[static_cast<std::size_t>(T - 1)].get());
}

void Game::ShowHideRules(bool show) {
  if (rulesTutorialHolder) rulesTutorialHolder->SetActive(show);
}

void Game::StartTimer() {
  if (auto* timer = PlayerTurnTimer::Instance(device())) {
    timer->StartPlayerTurnTimer();
  } else {
    Trace("StartTimer: no per-turn countdown on this device");
  }
}

// `index` is the face minus one: face 6 is index 5. An index out of range or an empty picture slot
// keeps the picture already shown.
void Game::ShowFace(int index) {
  if (!face || index < 0 || index >= static_cast<int>(im.size())) return;
  if (im[static_cast<std::size_t>(index)]) face->sprite = im[static_cast<std::size_t>(index)];
}

// canBounceDice is the gate: it is cleared here, so a second tap during the roll is ignored, and
// it opens again only where a move grants another roll or other code sets it.
void Game::buttondice() {
  if (!canBounceDice) return;
  if (Dice)
    if (auto* animator = Dice->GetComponent<ps::ui::Animator>())
      animator->SetTrigger("DiceFaceTrigger");
  verif = false;
  canBounceDice = false;
  // Remembers the turn in which the tap was made; delai compares it after its waits to see whether
  // the roll still counts.
  rollTurn_ = manager ? manager->turnSerial() : 0;
  ++stats_.rolls;
  StartSequence("delai");
  StartFlickers(false);
}

// Starts six overlapping flickers with x from 0.15 to 0.9. Each shows a face twice, the second
// time after half of x, so the last change comes at 0.45 s. That is before the 0.9 s wait in delai
// and the 0.6 s wait in VisualizeOpponentDice, so neither final face is overwritten. The sign of x
// tells ShuffleDiceFaceImage whose roll it is.
void Game::StartFlickers(bool ordinaryRange) {
  for (int k = 1; k <= 6; ++k) {
    const float x = 0.15f * static_cast<float>(k);
    if (ordinaryRange) {
      StartSequence("VisualizeOpponentDiceFace", ShuffleDiceFaceImage(-x));
    } else {
      StartSequence("ShuffleDiceFaceImage", ShuffleDiceFaceImage(x));
    }
  }
}

// x > 0: a flicker of the local roll, which sets the face it shows; x < 0: a
// flicker of another device's roll, which only shows faces 1 to 6.
ps::Seq Game::ShuffleDiceFaceImage(float x) {
  const bool local = x > 0.0f;
  const double delay = static_cast<double>(std::abs(x)) * 0.5;
  for (int shot = 0; shot < 2; ++shot) {
    if (local) {
      // The upper bound is exclusive. During the first turn the draw is 3 to 5, which delai raises
      // to faces 4 to 6; later it is 0 to 5, giving 1 to 6. Each local flicker overwrites
      // facedice, so the last one to fire decides the roll.
      facedice = device().random().Range(firstTurnTime ? homeDiceRange : normalDiceRange, 6);
      ShowFace(facedice);
    } else {
      ShowFace(device().random().Range(0, 6));
    }
    if (shot == 0) co_await ps::WaitSeconds(delay);
  }
}

// Settles a roll in three steps: wait out the flickers, fix the face, then after a short pause
// check that the turn still stands and decide between a question and a pass.
ps::Seq Game::delai() {
  if (audioDICE) audioDICE->Play();
  co_await ps::WaitSeconds(0.9);
  if (audioDICE) audioDICE->Pause();
  // Until here facedice is the 0-based picture index left by the last flicker; from here on it is
  // the face. A draw of 5 becomes face 6.
  facedice += 1;
  const int local = player ? player->pl_ID : 0;
  Trace("Number Got Before !!! " + std::to_string(facedice) +
        "\tPlayer id : " + std::to_string(local));
  if (IsValidSeat(local)) {
    // The sympathy rule sees the face, the position of the local seat's pin 0 and the running
    // counter, and may return another face. The counter is stored even when the face stays, as the
    // next roll builds on it.
    const SympathyResult s = ApplySympathy(facedice, pp(local)[0], homeTurnCounter);
    homeTurnCounter = s.counter;
    if (s.face != facedice) {
      facedice = s.face;
      // The flickers left the drawn face on the dice, so a changed one must be shown again, as
      // index face minus one.
      ShowFace(facedice - 1);
    }
    for (const auto& line : s.logs) Trace(line);
  }
  co_await ps::WaitSeconds(0.2);
  // The roll waits 1.1 s in all, and the turn can pass in that time. A changed serial means
  // another turn has begun, and turnPassing covers a pass still under way. Going on would ask a
  // question or pass a second time for a turn that is over.
  if (!manager || manager->turnSerial() != rollTurn_ || manager->turnPassing()) {
    Trace("Roll completed after its turn passed -> no question, no pass");
    co_return;
  }
  verif = true;
  RXMsg::Publish(device(), RXMsg::Create(this, MSG_ID::CC_SEND_DICEFACE_NUMBER, facedice));
  // Read before startMatch may set playerTurnID to 1, so the decision rests on the seat that held
  // the turn during the roll. currentPin0 belongs to that seat, while localAllHome looks at the
  // local seat's pins.
  const int T = manager->playerTurnID;
  RollInput in;
  in.face = facedice;
  in.currentPin0 = IsValidSeat(T) ? pp(T)[0] : 0;
  in.initial = initial;
  in.firstTurnTime = firstTurnTime;
  if (IsValidSeat(local)) {
    const auto& mine = pp(local);
    in.localAllHome = std::all_of(mine.begin(), mine.end(), [](int p) { return p == 0; });
  }
  const RollDecision d = DecideRoll(in);
  if (d.startMatch) {
    manager->playerTurnID = 1;
    initial = true;
  }
  if (d.clearFirstTurn) firstTurnTime = false;
  for (const auto& line : d.logs) Trace(line);
  if (d.action == RollAction::Ask) {
    SendMessageToAskQuestion();
  } else {
    StartSequence("wait");
  }
}

// Passes the turn without a move. When BeginTurnPass refuses, the sequence ends before any flag or
// counter changes, so one turn is not passed twice.
ps::Seq Game::wait() {
  if (!manager || !manager->BeginTurnPass("Game -> wait()")) co_return;
  canBounceDice = false;
  verif = false;
  ++stats_.passesWithoutMove;
  co_await ps::WaitSeconds(0.5);
  // The turn is advanced locally first, and the other devices are told afterwards.
  manager->tour();
  manager->SendMessageToAllClientToUpdateTurn();
}

void Game::SendMessageToAskQuestion() {
  auto* quiz = device().Instance<QuizLink>();
  std::vector<int>* order = quiz ? quiz->shuffledID() : nullptr;
  if (!quiz || quiz->categoryCount() == 0 || !order || order->empty()) {
    // Without a question no answer can be judged, so no pin may move.
    verif = false;
    Trace("No question categories loaded -> no question, no move");
    return;
  }
  Trace("Inside SendMessageToAskQuestion");
  ShuffleItems();
  // The draw picks a slot of the shuffled list, and the value in that slot is the category index,
  // not yet the category number. With the list holding 2, 0, 1, a draw of 0 gives index 2.
  const int k = (*order)[static_cast<std::size_t>(
      device().random().Range(0, static_cast<int>(order->size())))];
  QuestionRecvFormat request;
  request.categoryID = k;
  // Asked by the category's own number: numbers may have gaps. An index
  // without a category asks number 0, which the round closes as a wrong
  // answer.
  const std::optional<int> number = quiz->categoryNumberAt(k);
  if (!number) Trace("No category at draw index " + std::to_string(k));
  request.categoryCode = number.value_or(0);
  // The turn countdown stops before the request goes out, so it does not run on while the player
  // is answering.
  if (auto* timer = PlayerTurnTimer::Instance(device())) timer->StopTurnTimer();
  // Set before the messages are published, so a receiver that reacts at once already finds pin
  // taps blocked.
  questionOpen = true;
  ++stats_.asks;
  RXMsg::Publish(device(), RXMsg::Create(this, MSG_ID::CC_SEND_USER_ANSWERING_A_QUESTION_STATUS));
  if (auto* sfx = device().Instance<SFXManager>())
    sfx->PlayOneShotSound(SFXManager::SoundTrack::ImageScan);
  RXMsg::Publish(device(), RXMsg::Create(this, MSG_ID::SEND_SELECTED_QUESTION_DETAILS, request));
}

// Shuffles the quiz's own list in place from the end, swapping each slot with a randomly drawn one
// before it. The loop stops at 1, so lists of zero or one entry are left alone.
void Game::ShuffleItems() {
  auto* quiz = device().Instance<QuizLink>();
  std::vector<int>* order = quiz ? quiz->shuffledID() : nullptr;
  if (!order) return;
  for (int i = static_cast<int>(order->size()) - 1; i >= 1; --i) {
    const int j = device().random().Range(0, i);
    std::swap((*order)[static_cast<std::size_t>(i)], (*order)[static_cast<std::size_t>(j)]);
  }
}

// A correct answer leaves verif as the roll set it, so the move stays open; a wrong one closes it.
void Game::QuestionClosed(bool correct) {
  questionOpen = false;
  if (!correct) verif = false;
}

// Returns where the pin will end, before the hops are shown. From x = 10 with face 4 it returns 14
// at once, while delaijump needs 0.6 s to walk squares 11 to 14.
int Game::moveplayer(int x, ps::GameObject* pin, int w) {
  playerNumInList = w;
  canBounceDice = false;
  verif = false;
  ++stats_.localMoves;
  if (kill) kill->StopWalkHome(pin);
  // A pin at home goes straight to square 1 whatever the face, without hops, and the dice is free
  // again at once. VerifyKill and verifwin are not called on this path.
  if (x == 0) {
    if (audioJump1) audioJump1->Play();
    canBounceDice = true;
    ++stats_.sixesKept;
    PlacePin(pin, w, 1, 0);
    return 1;
  }
  StartSequence("delaijump", delaijump(x, ps::Ref<ps::GameObject>(pin), w));
  return x + facedice;
}

ps::Seq Game::delaijump(int x, ps::Ref<ps::GameObject> pin, int w) {
  // Copied because the loop suspends between hops and its bound must not follow a later change of
  // facedice.
  const int steps = facedice;
  for (int i = x; i < x + steps; ++i) {
    if (audioJump) audioJump->Play();
    canBounceDice = false;
    co_await ps::WaitSeconds(0.15);
    // The pin is held by a Ref and may be destroyed during the wait. The walk then ends without
    // the capture and win checks.
    if (!pin) co_return;
    PlacePin(pin.get(), w, i + 1, 0);
  }
  verif = false;
  // A countdown that ran out during the hops has passed the turn already.
  canBounceDice = steps == 6 && !(manager && manager->turnPassing());
  if (canBounceDice) ++stats_.sixesKept;
  if (audioJump) audioJump->Pause();
  Trace("-------------- Calling VerifyKill --------------");
  // Runs after the last hop, when the pin stands on its landing square; the capture check comes
  // before the win check.
  if (kill) kill->VerifyKill(pin.get(), w);
  if (win) win->verifwin(w);
}

// A pin leaving home lands on square 1 and newPosition is ignored, the same rule as in moveplayer.
// Otherwise the hops start and newPosition is returned at once, ahead of the picture.
int Game::MoveOtherPlayersPin(int oldPosition, ps::GameObject* pin, int colour, int newPosition) {
  if (kill) kill->StopWalkHome(pin);
  if (oldPosition == 0) {
    Trace("Inside Initial Position");
    PlacePin(pin, colour, 1, 0);
    return 1;
  }
  Trace("Inside Game Block Position");
  StartSequence("MyDelayJumpMove",
                MyDelayJumpMove(oldPosition, ps::Ref<ps::GameObject>(pin), colour, newPosition));
  return newPosition;
}

ps::Seq Game::MyDelayJumpMove(int oldPosition, ps::Ref<ps::GameObject> pin, int colour,
                              int newPosition) {
  Trace(
      "------------------------------------ Started Moving Others PIN "
      "------------------------------------");
  Trace("Moving Pin : " + std::to_string(colour) + "\tFrom Index : " + std::to_string(oldPosition) +
        "\tTo Index : " + std::to_string(newPosition));
  // Places the pin on every square after the old one up to the new one: 10 to 13 gives hops to 11,
  // 12 and 13, 0.45 s in all.
  for (int i = oldPosition; i < newPosition; ++i) {
    co_await ps::WaitSeconds(0.15);
    if (!pin) co_return;
    PlacePin(pin.get(), colour, i + 1, 0);
  }
}

// Without a manager the turn is recorded as 0.
void Game::NoteMove(int seat, int pin, int position) {
  lastMove = {seat, pin, position, manager ? manager->turnSerial() : 0};
}

// The tests build on each other: the seat must be known before its pins are looked up, and the pin
// number must be in range before it indexes the arrays. The first failing test supplies the
// reason.
std::optional<std::string> Game::RefuseMove(const PlayerMove& move) const {
  const int seat = SeatOfPinLetter(move.playerPinColor.value_or(""));
  if (seat == 0) return "unknown pin colour \"" + move.playerPinColor.value_or("") + "\"";
  if (move.playerID != seat)
    return "seat " + std::to_string(move.playerID) + " does not own colour " + *move.playerPinColor;
  // Moves are sent to the other devices only: one naming this device's seat
  // would rewrite its own pins.
  if (player && seat == player->pl_ID)
    return "seat " + std::to_string(seat) + " is this device's own";
  if (!IsValidPin(move.pinID)) return "pin " + std::to_string(move.pinID) + " out of range";
  if (move.startMoveIndex < 1 || move.startMoveIndex > kPathLength)
    return "position " + std::to_string(move.startMoveIndex) + " out of range";
  // pins() and pp() exist only as non-const members. The cast is there to call them; nothing is
  // written through it.
  Game& self = const_cast<Game&>(*this);
  if (!self.pins(seat)[static_cast<std::size_t>(move.pinID)])
    return "pin " + *move.playerPinColor + std::to_string(move.pinID) + " is gone";
  const int old = self.pp(seat)[static_cast<std::size_t>(move.pinID)];
  // A pin on 12 refuses 12 and accepts 13. A pin at home (0) skips this test, as any square on the
  // path is ahead of it.
  if (old != 0 && move.startMoveIndex <= old)
    return "position " + std::to_string(move.startMoveIndex) + " is not ahead of " +
           std::to_string(old);
  return std::nullopt;
}

bool Game::ReplayPlayerMove(const PlayerMove& move) {
  if (const auto why = RefuseMove(move)) {
    Trace("Dropped pin move from another device: " + *why);
    return false;
  }
  const int seat = SeatOfPinLetter(*move.playerPinColor);
  ps::GameObject* pin = pins(seat)[static_cast<std::size_t>(move.pinID)].get();
  auto& positions = pp(seat);
  const int old = positions[static_cast<std::size_t>(move.pinID)];
  // The returned position is stored rather than startMoveIndex, because a pin leaving home ends on
  // square 1. NoteMove then records that stored value, so the array and lastMove agree.
  positions[static_cast<std::size_t>(move.pinID)] =
      MoveOtherPlayersPin(old, pin, seat - 1, move.startMoveIndex);
  NoteMove(seat, move.pinID, positions[static_cast<std::size_t>(move.pinID)]);
  ++stats_.replays;
  return true;
}

bool Game::VisualizeOpponentDiceFace(int f) {
  if (!IsValidFace(f)) {
    Trace("Dropped dice face from another device: " + std::to_string(f) + " is not 1 to 6");
    return false;
  }
  StartSequence("VisualizeOpponentDiceFace", VisualizeOpponentDice(f));
  return true;
}

ps::Seq Game::VisualizeOpponentDice(int f) {
  Trace("Opponent Dice Face : " + std::to_string(f));
  StartFlickers(true);
  // Outlasts the final flicker at 0.45 s, so the real face is the one that stays.
  co_await ps::WaitSeconds(0.6);
  ShowFace(f - 1);
}

void Game::SetPinScale(ps::GameObject* pin, ps::ui::Vec3 scale) {
  if (auto* rt = RT(pin)) rt->localScale = scale;
}

// Marks the seat whose turn it is: its pins grow and all others return to normal size. The
// highlighter is shown only when that seat is the local one. An invalid T returns before any scale
// changes.
void Game::automatiquescale(int T) {
  Trace("Automatic Scalling");
  if (player && T == player->pl_ID) {
    EnableHighLighter(T);
  } else {
    DisablePinHighlighter();
  }
  if (!IsValidSeat(T)) return;
  for (int seat = 1; seat <= kSeats; ++seat)
    for (auto& pin : scal(seat))
      if (pin) SetPinScale(pin.get(), seat == T ? pinSelectedScale : pinNormalScale);
}

// The highlighter is found by position: it must remain the first child of the seat's pin 0.
void Game::SetHighlighter(ps::GameObject* pin0, bool show) {
  if (pin0 && pin0->childCount() > 0) pin0->GetChild(0)->SetActive(show);
}

void Game::EnableHighLighter(int T) {
  if (!IsValidSeat(T)) return;
  for (int seat = 1; seat <= kSeats; ++seat) SetHighlighter(scal(seat)[0].get(), seat == T);
}

// Also hides the hand pointer, which EnableHighLighter leaves alone. The parameter is unused; all
// four seats are cleared whatever is passed.
void Game::DisablePinHighlighter(int) {
  for (int seat = 1; seat <= kSeats; ++seat) {
    ps::GameObject* pin0 = scal(seat)[0].get();
    if (!pin0) continue;
    SetHighlighter(pin0, false);
    if (auto* hand = pin0->Find("handPointer")) hand->SetActive(false);
  }
}

void Game::EnableHandAnim(int T) {
  if (!IsValidSeat(T)) return;
  if (ps::GameObject* pin0 = scal(T)[0].get())
    if (auto* hand = pin0->Find("handPointer")) hand->SetActive(true);
}

ps::Seq Game::SetPlayerPinsBtnReferences() {
  co_await ps::WaitSeconds(0.5);
  const int local = player ? player->pl_ID : 0;
  if (!IsValidSeat(local)) {
    Trace("SetPlayerPinsBtnReferences: the local seat is unknown");
    co_return;
  }
  for (auto& pin : pins(local)) {
    if (!pin) continue;
    auto* button = pin->GetComponent<ps::ui::Button>();
    if (!button) continue;
    // The name is captured by value, so the listener does not depend on the loop variable.
    // `player` is read at the click, not when the button is wired.
    button->onClick.AddListener(this, [this, name = pin->name()] {
      if (player) player->buttonmov(name);
    });
  }
}

// Position 0 uses pinIndex to choose a home slot; from 1 on pinIndex is ignored and square n is
// child n - 1 of the colour's path. A missing slot or square leaves the pin where it is.
void Game::PlacePin(ps::GameObject* pin, int colour, int position, int pinIndex) {
  if (!pin || colour < 0 || colour >= kSeats) return;
  if (position == 0) {
    ps::GameObject* slots =
        kill ? kill->playerInitialPosition[static_cast<std::size_t>(colour)].get() : nullptr;
    // Falls back to a lookup by name when Kill supplies no home slots. The names count from 1, so
    // colour 0 uses initPos_1.
    if (!slots)
      slots = gameObject().Find("Board_Holder/BoardImg/initPos_" + std::to_string(colour + 1));
    if (slots && static_cast<std::size_t>(pinIndex) < slots->childCount())
      PutAt(pin, slots->GetChild(static_cast<std::size_t>(pinIndex)));
    return;
  }
  ps::GameObject* path = wayPointList[static_cast<std::size_t>(colour)].get();
  if (path && static_cast<std::size_t>(position - 1) < path->childCount())
    PutAt(pin, path->GetChild(static_cast<std::size_t>(position - 1)));
}

std::optional<ps::ui::Vec2> Game::SquarePoint(int colour, int position) const {
  if (colour < 0 || colour >= kSeats || position < 1 || position > kPathLength) return std::nullopt;
  ps::GameObject* path = wayPointList[static_cast<std::size_t>(colour)].get();
  if (!path || static_cast<std::size_t>(position - 1) >= path->childCount()) return std::nullopt;
  auto* rt = RT(path->GetChild(static_cast<std::size_t>(position - 1)));
  if (!rt) return std::nullopt;
  return rt->position();
}

}  // namespace pawnstride

// ---- end of the match ------------------------------------------------------------

namespace pawnstride {

namespace {

// The pointer leads into the roster's own list and is null without a roster. Fetch it again after
// a wait instead of keeping it across one.
const FinishPlayerData* FinishingOrder(ps::Device& device) {
  auto* roster = device.Instance<MatchRoster>();
  return roster ? &roster->winPlayerFinishList : nullptr;
}

bool IsValidPlace(int place) {
  return place >= 1 && place <= kSeats;
}

ps::ui::Text* TextOf(ps::GameObject* object) {
  return object ? object->GetComponent<ps::ui::Text>() : nullptr;
}

}  // namespace

void Game::VisualizePlayerPositions() {
  const FinishPlayerData* order = FinishingOrder(device());
  if (!order) {
    Trace("VisualizePlayerPositions: no finishing order on this device");
    return;
  }
  for (std::size_t j = 0; j < order->playerData.size() && j < winPosMedalSprite.size(); ++j) {
    const PlayerPosData& entry = order->playerData[j];
    if (!IsValidSeat(entry.playerID) || !IsValidPlace(entry.playerPos)) {
      Trace("Dropped finishing-order entry " + std::to_string(j) + ": seat " +
            std::to_string(entry.playerID) + ", place " + std::to_string(entry.playerPos) +
            " (1 to 4 expected)");
      continue;
    }
    ps::ui::Image* medal = winMedalPosObj[static_cast<std::size_t>(entry.playerID - 1)].get();
    // An active medal object means that this seat's medal is already set, so repeated calls leave
    // it alone.
    if (!medal || medal->gameObject().activeSelf()) continue;
    // The image slot is chosen by seat and the picture by place: seat 3 finishing first gets
    // picture 0 on image 2.
    medal->sprite = winPosMedalSprite[static_cast<std::size_t>(entry.playerPos - 1)];
    medal->gameObject().SetActive(true);
  }
  if (endGameSession) {
    Trace("Ending The Game in Visualizer ");
    // Makes the next Update send the final record, even if the local player had not finished.
    isMyGameOver = true;
  }
}

void Game::SendUserDataToClientManager() {
  Trace("Inside SendUserDataToClientManager -> Game");
  auto* quiz = device().Instance<QuizLink>();
  const std::shared_ptr<User> user = quiz ? quiz->userInGameDetails() : nullptr;
  if (!user) {
    Trace("SendUserDataToClientManager: no player record on this device; nothing sent");
    return;
  }
  RXMsg::Publish(device(), RXMsg::Create(this, MSG_ID::SEND_ADDED_USER_FINAL_DATA, User(*user)));
}

ps::Seq Game::ShowSessionEndPanel() {
  Trace("!!! GAMEOVER !!!");
  if (starSheetObj) starSheetObj->SetActive(true);
  if (gameWinAudio) gameWinAudio->Play();
  co_await ps::WaitSeconds(1.0);
  if (auto* chat = device().Instance<ChatLink>()) {
    chat->HideChatCanvas();
  } else {
    Trace("ShowSessionEndPanel: no text chat on this device; nothing to hide");
  }
  if (endSessionUIObj) endSessionUIObj->SetActive(true);
  if (starSheetObj) starSheetObj->SetActive(false);
  if (gameQuitBtn) gameQuitBtn->SetActive(true);
  if (shareBtn) shareBtn->SetActive(true);

  // Fetched after the one-second wait, so the board shows the order as it stands when it opens.
  const FinishPlayerData* order = FinishingOrder(device());
  if (!order) {
    Trace("ShowSessionEndPanel: no finishing order on this device; the board stays empty");
    co_return;
  }
  for (std::size_t j = 0; j < order->playerData.size(); ++j) {
    const PlayerPosData& entry = order->playerData[j];
    const std::string name = ShownName(entry.playerName.value_or(""));
    const std::string score = std::to_string(ShownScore(entry.playerScores));
    // The same row handling serves both columns. Finisher j fills child j of each holder; a
    // finisher beyond the last child is left out of that column, while the other column is still
    // filled.
    for (auto [holder, text] : {std::pair{miniLeaderboardNamesHolder.get(), name},
                                std::pair{miniLeaderboardScoresHolder.get(), score}}) {
      if (!holder || j >= holder->childCount()) continue;
      ps::GameObject* row = holder->GetChild(j);
      row->SetActive(true);
      if (auto* t = TextOf(row)) t->text = text;
    }
    if (j < miniLeadereboardStagePlayerScores.size()) {
      if (ps::GameObject* slot = miniLeadereboardStagePlayerScores[j].get()) {
        slot->SetActive(true);
        // The podium puts both values in one text: "Ana" with 120 reads "ANA", then 120 on the
        // next line.
        if (auto* t = TextOf(slot)) t->text = UpperCase(name) + "\n" + score;
      }
      if (j < miniLeadereboardStageMedalsObj.size())
        if (ps::GameObject* medal = miniLeadereboardStageMedalsObj[j].get()) medal->SetActive(true);
    }
  }
}

// Shares quitOnce with QuitApplicationBtnClick, so once one way of leaving has begun the other
// button does nothing.
void Game::GoBackToRegistration() {
  if (!quitOnce) return;
  quitOnce = false;
  StartSequence("DisconnectAndLoad", DisconnectAndLoad(false));
}

void Game::QuitApplicationBtnClick() {
  if (!quitOnce) return;
  quitOnce = false;
  StartSequence("DisconnectAndLoad", DisconnectAndLoad(true));
}

// Leaves the services in a fixed order: voice, room and lobby, a bounded wait, then text chat.
// Only after that does it quit or reload, so the scene stays up while the room is being left.
ps::Seq Game::DisconnectAndLoad(bool quit) {
  Trace(
      "---------------------------------- Trying to Leave the room "
      "----------------------------------");
  if (auto* voice = device().Instance<VoiceLink>()) {
    voice->UninitializeVivoxClient();
    voice->DestroyVivoxInstance();
  } else {
    Trace("DisconnectAndLoad: no voice chat on this device; nothing to shut down");
  }
  if (auto* room = device().Instance<RoomLink>()) {
    if (room->InRoom()) room->LeaveRoom(true);
    if (room->InLobby()) room->LeaveLobby();
  } else {
    Trace("DisconnectAndLoad: no room service on this device; no room to leave");
  }
  // A room service that never confirms must not keep the player on the board.
  const double deadline = time().time() + kLeaveRoomWaitSeconds;
  // The room link is looked up again on each check, as it may disappear during the wait. Its
  // absence ends the wait just as a confirmed leave or the deadline does.
  co_await ps::WaitUntil([this, deadline] {
    auto* room = device().Instance<RoomLink>();
    return !room || !room->InRoom() || time().time() >= deadline;
  });
  if (auto* room = device().Instance<RoomLink>(); room && room->InRoom())
    Trace("DisconnectAndLoad: the room service did not confirm leaving within 5 s; going on");
  if (auto* chat = device().Instance<ChatLink>()) {
    chat->DisconnectChat();
  } else {
    Trace("DisconnectAndLoad: no text chat on this device; nothing to disconnect");
  }
  if (quit) {
    Trace(
        "---------------------------------- Quiting Application "
        "----------------------------------");
    device().Quit();
    // Keeps the quit path from going on to load the scene below.
    co_return;
  }
  Trace(
      "---------------------------------- Loading Registration Scene "
      "----------------------------------");
  if (const ps::Scene* scene = device().activeScene()) {
    device().LoadScene(scene->buildIndex());
  } else {
    Trace("DisconnectAndLoad: no active scene to load again");
  }
}

}  // namespace pawnstride
