#pragma once
// Input of one device: an event queue fed by backends (SDL, see sdl/) or by
// code (synthetic taps, keys and text for tests and the headless driver),
// and the per-frame key and pointer state that game code reads.
//
// Events pushed during frame N are taken at the start of frame N + 1 (the
// Input frame hook), in push order; then frameEvents() lists them, and
// GetKeyDown / GetKeyUp tell which keys went down or up in this frame. A key
// pressed and released within one frame (PressKey) reads as down in that
// frame. The UiSystem (platform/ui) turns the frame's pointer and text
// events into taps, selection and typing.
//
// Coordinates are frame pixels: origin top-left, y down, the renderer's
// frame (a window backend maps window pixels to frame pixels).
// Thread: main thread only.

#include <string>
#include <vector>

#include "platform/scene/device.h"

namespace ps {

enum class Key {
  Unknown,
  Tab,
  Return,
  KeypadEnter,
  Backspace,
  Delete,
  Escape,
  Space,
  Left,
  Right,
  Up,
  Down,
  Home,
  End,
  LeftShift,
  RightShift,
  LeftControl,
  RightControl,
  A,
  B,
  C,
  D,
  E,
  F,
  G,
  H,
  I,
  J,
  K,
  L,
  M,
  N,
  O,
  P,
  Q,
  R,
  S,
  T,
  U,
  V,
  W,
  X,
  Y,
  Z,
  Alpha0,
  Alpha1,
  Alpha2,
  Alpha3,
  Alpha4,
  Alpha5,
  Alpha6,
  Alpha7,
  Alpha8,
  Alpha9,
  F1,
  F2,
  F3,
  F4,
  F5,
  F6,
  F7,
  F8,
  F9,
  F10,
  F11,
  F12,
};
inline constexpr int kKeyCount = static_cast<int>(Key::F12) + 1;

struct InputEvent {
  enum class Type { PointerDown, PointerUp, PointerMove, KeyDown, KeyUp, Text, Quit };
  Type type = Type::PointerMove;
  int pointer = 0;  // 0: the mouse or the first finger
  float x = 0.0f;   // frame pixels
  float y = 0.0f;
  Key key = Key::Unknown;
  std::string text;  // UTF-8, for Text
};

class InputSystem;

// A backend that pushes its events when polled at the start of a frame.
class InputSource {
 public:
  virtual ~InputSource() = default;
  virtual void Poll(InputSystem& input) = 0;
};

class InputSystem final : public PerDeviceSystem<InputSystem> {
 public:
  // Registers itself as a frame system of `device` and as its input; add it
  // before the UiSystem so that the UI sees this frame's events.
  explicit InputSystem(Device& device);

  void AddSource(InputSource* source) { sources_.push_back(source); }
  void RemoveSource(InputSource* source);

  // Queued for the next frame. Malformed values (a non-finite coordinate, a
  // negative pointer, a text event with invalid UTF-8 or over 4096 bytes) are
  // dropped with a log line.
  void Push(InputEvent event);

  // Synthetic input.
  void PointerDown(float x, float y, int pointer = 0);
  void PointerUp(float x, float y, int pointer = 0);
  void PointerMove(float x, float y, int pointer = 0);
  void Tap(float x, float y, int pointer = 0);  // down and up at one point
  void KeyDown(Key key);
  void KeyUp(Key key);
  void PressKey(Key key);  // down and up
  void TypeText(std::string utf8);

  // This frame's state.
  const std::vector<InputEvent>& frameEvents() const { return frame_; }
  bool GetKey(Key key) const;
  bool GetKeyDown(Key key) const;
  bool GetKeyUp(Key key) const;
  bool anyKeyDown() const;
  bool pointerPressed(int pointer = 0) const;
  float pointerX() const { return pointerX_; }
  float pointerY() const { return pointerY_; }
  bool quitRequested() const { return quit_; }

  void Input() override;

 private:
  std::vector<InputSource*> sources_;
  std::vector<InputEvent> pending_;
  std::vector<InputEvent> frame_;
  bool held_[kKeyCount] = {};
  bool down_[kKeyCount] = {};
  bool up_[kKeyCount] = {};
  bool pointerHeld_[10] = {};
  float pointerX_ = 0.0f;
  float pointerY_ = 0.0f;
  bool quit_ = false;
};

}  // namespace ps
