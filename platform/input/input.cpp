/*
 * Turns queued events into the key and pointer state of one frame. Polled sources and the
 * synthetic calls both go through Push, which checks an event and appends it to pending_. Input
 * then polls the sources, moves the queue into frame_ and replays it in order, rebuilding the down
 * and up flags and updating the held ones. The getters only read that result, so their answers
 * change only when Input runs.
 */
#include "platform/input/input.h"

#include <algorithm>
#include <cmath>

#include "platform/text/utf8.h"

namespace ps {
namespace {

bool ValidUtf8(std::string_view s) {
  for (char32_t c : DecodeUtf8(s))
    if (c == 0xFFFD) return false;
  return true;
}

// Must not exceed the length of pointerHeld_ in the header: Push and pointerPressed use it as the
// bound for indexing that array.
constexpr int kMaxPointers = 10;
constexpr std::size_t kMaxTextBytes = 4096;

}  // namespace

InputSystem::InputSystem(Device& device) : PerDeviceSystem(device) {}

void InputSystem::RemoveSource(InputSource* source) {
  std::erase(sources_, source);
}

void InputSystem::Push(InputEvent event) {
  const bool pointer = event.type == InputEvent::Type::PointerDown ||
                       event.type == InputEvent::Type::PointerUp ||
                       event.type == InputEvent::Type::PointerMove;
  // Input indexes pointerHeld_ without a check of its own, so a bad pointer id has to be stopped
  // here.
  if (pointer && (!std::isfinite(event.x) || !std::isfinite(event.y) || event.pointer < 0 ||
                  event.pointer >= kMaxPointers)) {
    device_.log().Warning("Input: pointer event dropped (bad coordinates or pointer id)");
    return;
  }
  // The size is tested first, so an overlong text is never decoded.
  if (event.type == InputEvent::Type::Text &&
      (event.text.size() > kMaxTextBytes || !ValidUtf8(event.text))) {
    device_.log().Warning("Input: text event dropped (not UTF-8 or too long)");
    return;
  }
  // Same reason as for pointers: the key becomes an array index in Input. Key::Unknown is 0 and
  // passes.
  if ((event.type == InputEvent::Type::KeyDown || event.type == InputEvent::Type::KeyUp) &&
      (static_cast<int>(event.key) < 0 || static_cast<int>(event.key) >= kKeyCount)) {
    device_.log().Warning("Input: key event dropped (unknown key)");
    return;
  }
  pending_.push_back(std::move(event));
}

void InputSystem::PointerDown(float x, float y, int pointer) {
  Push({InputEvent::Type::PointerDown, pointer, x, y, Key::Unknown, {}});
}
void InputSystem::PointerUp(float x, float y, int pointer) {
  Push({InputEvent::Type::PointerUp, pointer, x, y, Key::Unknown, {}});
}
void InputSystem::PointerMove(float x, float y, int pointer) {
  Push({InputEvent::Type::PointerMove, pointer, x, y, Key::Unknown, {}});
}
void InputSystem::Tap(float x, float y, int pointer) {
  PointerDown(x, y, pointer);
  PointerUp(x, y, pointer);
}
void InputSystem::KeyDown(Key key) {
  Push({InputEvent::Type::KeyDown, 0, 0, 0, key, {}});
}
void InputSystem::KeyUp(Key key) {
  Push({InputEvent::Type::KeyUp, 0, 0, 0, key, {}});
}
void InputSystem::PressKey(Key key) {
  KeyDown(key);
  KeyUp(key);
}
void InputSystem::TypeText(std::string utf8) {
  Push({InputEvent::Type::Text, 0, 0, 0, Key::Unknown, std::move(utf8)});
}

void InputSystem::Input() {
  // Sources push into pending_, so polling before the swap puts their events into this frame;
  // anything pushed after it waits for the next.
  for (auto* s : sources_) s->Poll(*this);
  // Swapping and then clearing drops last frame's events while both vectors keep their capacity.
  frame_.swap(pending_);
  pending_.clear();
  std::fill(std::begin(down_), std::end(down_), false);
  std::fill(std::begin(up_), std::end(up_), false);
  for (const auto& e : frame_) {
    const auto k = static_cast<std::size_t>(e.key);
    switch (e.type) {
      case InputEvent::Type::KeyDown:
        // A second KeyDown without a KeyUp between them is not a new press, so down_ stays as it
        // was.
        if (!held_[k]) down_[k] = true;
        held_[k] = true;
        break;
      case InputEvent::Type::KeyUp:
        up_[k] = true;
        held_[k] = false;
        break;
      case InputEvent::Type::PointerDown:
      case InputEvent::Type::PointerUp:
      case InputEvent::Type::PointerMove:
        // A move keeps the current state: a drag stays held, a hover stays not held.
        pointerHeld_[e.pointer] =
            e.type == InputEvent::Type::PointerDown ||
            (e.type == InputEvent::Type::PointerMove && pointerHeld_[e.pointer]);
        if (e.pointer == 0) {
          pointerX_ = e.x;
          pointerY_ = e.y;
        }
        break;
      case InputEvent::Type::Quit:
        quit_ = true;
        break;
      case InputEvent::Type::Text:
        break;
    }
  }
}

bool InputSystem::GetKey(Key key) const {
  const auto k = static_cast<std::size_t>(key);
  // down_ covers a key pressed and released in one frame: the replay ends with held_ false but
  // down_ true, so the key still reads as down.
  return held_[k] || down_[k];
}
bool InputSystem::GetKeyDown(Key key) const {
  return down_[static_cast<std::size_t>(key)];
}
bool InputSystem::GetKeyUp(Key key) const {
  return up_[static_cast<std::size_t>(key)];
}
bool InputSystem::anyKeyDown() const {
  return std::any_of(std::begin(down_), std::end(down_), [](bool b) { return b; });
}
// A tap whose down and up fall in one frame ends as not held and reads false here; it shows only
// in frameEvents.
bool InputSystem::pointerPressed(int pointer) const {
  return pointer >= 0 && pointer < kMaxPointers && pointerHeld_[pointer];
}

}  // namespace ps
