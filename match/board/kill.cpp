/*
 * Removes captured pins in two halves joined by the bus. VerifyKill gathers the pins of the
 * complete colours, asks FindCaptures for hits and publishes a request for each, leaving the board
 * untouched. A received capture enters through KillOwnPin, which checks it with RefuseTarget,
 * starts the DelayJumpMove sequence and clears the position. Update has to find gameRef first,
 * since without it neither half changes anything. Seats count from 1 and colours from 0, so colour
 * is seat - 1 throughout.
 */
#include "match/board/kill.h"

#include <algorithm>

#include "match/board/game.h"
#include "match/board/turn_engine.h"
#include "match/bus/rx_msg.h"
#include "platform/scene/device.h"
#include "platform/scene/object.h"
#include "platform/ui/rect_transform.h"

namespace pawnstride {

namespace {

BoardPoint PointOf(ps::GameObject* object) {
  auto* rt = object ? object->GetComponent<ps::ui::RectTransform>() : nullptr;
  if (!rt) return {};
  const ps::ui::Vec2 p = rt->position();
  return {p.x, p.y};
}

constexpr std::array<const char*, 4> kColourNames = {"Green", "Yellow", "Blue", "Red"};

}  // namespace

// KillPinMove starts its sequence under this same name, so the two strings have to stay equal.
Kill::Kill() {
  RegisterSequenceName("DelayJumpMove");
}

void Kill::Trace(std::string_view text) const {
  log().Error(text);
}

void Kill::Start() {
  Subscribe<RXMsg>([this](const RXMsg& msg) {
    if (msg.msgID() != MSG_ID::CC_RECEIVE_MESSAGE_TO_GET_KILLED) return;
    Trace("Inside Kill Own Pin");
    if (const auto* data = msg.data().As<KillPinData>()) KillOwnPin(*data);
  });
}

void Kill::Update() {
  if (!gameRef)
    if (auto* canvas = device().Find("MyLudoCanvas")) gameRef = canvas->GetComponent<Game>();
  if (!canUpdateInitial || !gameRef) return;
  if (std::all_of(playerInitialPosition.begin(), playerInitialPosition.end(),
                  [](const auto& r) { return static_cast<bool>(r); }))
    return;
  // Holder names count from 1: index 0 takes initPos_1 and index 3 takes initPos_4. The search is
  // made once, as the flag is cleared whatever it finds; a holder that stays null later gives a
  // null home slot.
  for (int i = 0; i < kSeats; ++i)
    playerInitialPosition[static_cast<std::size_t>(i)] =
        gameRef->gameObject().Find("Board_Holder/BoardImg/initPos_" + std::to_string(i + 1));
  canUpdateInitial = false;
}

// `w` is the mover's colour (seat - 1) and `m` the pin that has just moved. Only requests are sent
// from here; positions change when KillOwnPin handles the returning message.
void Kill::VerifyKill(ps::GameObject* m, int w) {
  if (!gameRef || !m || w < 0 || w >= kSeats) return;
  std::array<ColourPins, kSeats> colours{};
  for (int c = 0; c < kSeats; ++c) {
    auto& colour = colours[static_cast<std::size_t>(c)];
    const auto& pins = gameRef->pins(c + 1);
    // A colour with even one pin object missing stays marked as not present, and its points and
    // positions keep their defaults.
    colour.present = std::all_of(pins.begin(), pins.end(), [](const auto& p) { return bool(p); });
    if (!colour.present) continue;
    const auto& positions = gameRef->pp(c + 1);
    for (std::size_t i = 0; i < kPinsPerSeat; ++i) {
      colour.points[i] = PointOf(pins[i].get());
      colour.positions[i] = positions[i];
    }
  }
  for (const CaptureHit& hit : FindCaptures(w, PointOf(m), colours)) {
    ps::GameObject* slots = playerInitialPosition[static_cast<std::size_t>(hit.colour)].get();
    // Home slots are matched to pins by child index, so pin 2 goes to the third child of its
    // colour's holder. The childCount test keeps a short holder from being read past its end.
    ps::GameObject* slot = slots && static_cast<std::size_t>(hit.pin) < slots->childCount()
                               ? slots->GetChild(static_cast<std::size_t>(hit.pin))
                               : nullptr;
    SendMessageToKillOtherPlayer(
        hit.position, gameRef->pins(hit.colour + 1)[static_cast<std::size_t>(hit.pin)].get(),
        hit.colour, slot, hit.colour + 1);
  }
}

void Kill::SendMessageToKillOtherPlayer(int position, ps::GameObject* pin, int colour,
                                        ps::GameObject* homeSlot, int seat) {
  const int local = gameRef && gameRef->player ? gameRef->player->pl_ID : 0;
  const std::string pinName = pin ? pin->name() : std::string();
  const std::string slotName = homeSlot ? homeSlot->name() : std::string();
  Trace("Sending Kill Message");
  Trace("Current Player ID : " + std::to_string(local));
  Trace("X : " + std::to_string(position));
  Trace("Y : " + pinName);
  Trace("Player WaypointIndex : " + std::to_string(colour));
  Trace("Init : " + slotName);
  Trace("Player Killed ID : " + std::to_string(seat));
  // The pin travels by name, not by pointer, because each receiver has to find its own object;
  // RefuseTarget decodes the name again.
  KillPinData data;
  data.playerIDToKill = seat;
  data.pinKilledIndex = position;
  data.killedPinName = pinName;
  data.killedPinWayPointIndex = colour;
  data.killedPinInitPosHolderName = slotName;
  RXMsg::Publish(device(), RXMsg::Create(this, MSG_ID::CC_SEND_MESSAGE_TO_KILL, data));
}

// The order of the tests matters: seat and pin index are proved valid before they index the
// board's arrays. Once this returns empty, callers may dereference gameRef and killedPinName and
// use the seat without further tests.
std::optional<std::string> Kill::RefuseTarget(const KillPinData& data, bool* gone) const {
  if (!gameRef) return "no board on this device";
  const std::string name = data.killedPinName.value_or("");
  // A pin name is one colour letter and one digit. If the letter belongs to seat 3 and the digit
  // is 2, the pin index is 2, the path has to be 2 and the seat to kill 3.
  const int seat = name.size() == 2 ? SeatOfPinLetter(name.substr(0, 1)) : 0;
  const int pinIndex = name.size() == 2 ? name[1] - '0' : -1;
  if (seat == 0 || !IsValidPin(pinIndex)) return "\"" + name + "\" is not a pin name";
  if (data.killedPinWayPointIndex != seat - 1)
    return "path " + std::to_string(data.killedPinWayPointIndex) + " is not the path of " + name;
  if (data.playerIDToKill != seat)
    return "seat " + std::to_string(data.playerIDToKill) + " does not own " + name;
  if (data.pinKilledIndex < 1 || data.pinKilledIndex > kPathLength)
    return "position " + std::to_string(data.pinKilledIndex) + " out of range";
  const int position = gameRef->pp(seat)[static_cast<std::size_t>(pinIndex)];
  // Separated from the other refusals because a repeated capture ends here: the first one has
  // already set the position to 0.
  if (!gameRef->pins(seat)[static_cast<std::size_t>(pinIndex)] || position == 0) {
    if (gone) *gone = true;
    return "pin " + name + " is already gone";
  }
  if (position != data.pinKilledIndex)
    return "pin " + name + " stands on " + std::to_string(position) + ", not on " +
           std::to_string(data.pinKilledIndex);
  if (IsSafeSquare(position))
    return "pin " + name + " stands on the safe square " + std::to_string(position);
  return std::nullopt;
}

std::optional<std::string> Kill::RefuseCapture(const KillPinData& data, int fromSeat) const {
  if (const auto why = RefuseTarget(data)) return why;
  if (data.playerIDToKill == fromSeat)
    return "seat " + std::to_string(fromSeat) + " cannot capture its own pin";
  const Game::LastMove& last = gameRef->lastMove;
  const std::uint64_t turn = gameRef->manager ? gameRef->manager->turnSerial() : 0;
  // A move noted in turn 7 is accepted while the serial is 7 or 8 and refused from 9 on. Without a
  // manager the serial counts as 0 and the age test refuses nothing.
  if (last.seat != fromSeat || last.turn + 1 < turn)
    return "seat " + std::to_string(fromSeat) + " made no move this turn";
  if (!SameSquare(fromSeat - 1, last.position, data.playerIDToKill - 1, data.pinKilledIndex))
    return "the pin does not stand where seat " + std::to_string(fromSeat) + "'s move landed";
  return std::nullopt;
}

void Kill::KillOwnPin(const KillPinData& data) {
  Trace("Killing Pins");
  if (!gameRef) return;
  bool gone = false;
  if (const auto why = RefuseTarget(data, &gone)) {
    if (gone) {
      Trace("Capture skipped: " + *why);
    } else {
      Trace("Dropped capture from another device: " + *why);
    }
    return;
  }
  const std::string name = *data.killedPinName;
  const int seat = data.playerIDToKill;
  const int colour = seat - 1;
  const int pinIndex = name[1] - '0';
  ps::GameObject* pin = gameRef->pins(seat)[static_cast<std::size_t>(pinIndex)].get();
  auto& position = gameRef->pp(seat)[static_cast<std::size_t>(pinIndex)];
  Trace(std::string(kColourNames[static_cast<std::size_t>(colour)]) + " Color Got Killed " + name);
  if (audioKill) audioKill->Play();
  ps::GameObject* slots = playerInitialPosition[static_cast<std::size_t>(colour)].get();
  // The walk gets the square from the message by value, so clearing the board position below does
  // not shorten it.
  KillPinMove(data.pinKilledIndex, pin, colour,
              slots && static_cast<std::size_t>(pinIndex) < slots->childCount()
                  ? slots->GetChild(static_cast<std::size_t>(pinIndex))
                  : nullptr);
  // Cleared now and not at the end of the walk, so that rules reading the board meanwhile see the
  // pin at home.
  position = 0;
  ++captures_;
  if (gameRef->player && data.playerIDToKill == gameRef->player->pl_ID)
    gameRef->firstTurnTime = true;
}

void Kill::KillPinMove(int x, ps::GameObject* pin, int colour, ps::GameObject* homeSlot) {
  // An earlier walk of the same pin is ended first; otherwise two sequences would place one object
  // on different squares.
  StopWalkHome(pin);
  const ps::SequenceId id = StartSequence(
      "DelayJumpMove",
      DelayJumpMove(x, ps::Ref<ps::GameObject>(pin), colour, ps::Ref<ps::GameObject>(homeSlot)));
  if (pin && id != 0) walks_.emplace_back(pin->id(), id);
}

void Kill::StopWalkHome(ps::GameObject* pin) {
  if (!pin) return;
  // Walks are matched by object id, and the entry is dropped together with its sequence, so a
  // stopped walk leaves nothing behind in the list.
  std::erase_if(walks_, [&](const auto& walk) {
    if (walk.first != pin->id()) return false;
    StopSequence(walk.second);
    return true;
  });
}

ps::Seq Kill::DelayJumpMove(int x, ps::Ref<ps::GameObject> pin, int colour,
                            ps::Ref<ps::GameObject> homeSlot) {
  // With x = 4 the pin is placed on squares 4, 3, 2 and 1, one every 0.05 s, 0.2 s in all. No wait
  // follows square 1, so the move onto the home slot comes in the same step.
  for (int i = x - 1; i >= 0; --i) {
    co_await ps::WaitSeconds(0.05);
    // The pin or the board may be destroyed during the wait, which is why the sequence holds Refs
    // and tests them after each one.
    if (!pin || !gameRef) co_return;
    gameRef->PlacePin(pin.get(), colour, i + 1, 0);
  }
  auto* to = pin ? pin->GetComponent<ps::ui::RectTransform>() : nullptr;
  auto* slot = homeSlot ? homeSlot->GetComponent<ps::ui::RectTransform>() : nullptr;
  if (to && slot) to->SetPosition(slot->position());
  const std::uint64_t pinId = pin ? pin->id() : 0;
  // A finished walk takes itself off the list, so a later StopWalkHome does not try to stop a
  // sequence that has ended.
  std::erase_if(walks_, [&](const auto& walk) { return walk.first == pinId; });
}

}  // namespace pawnstride
