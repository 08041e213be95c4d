#pragma once
// The headless driver's player: plays the local seat of a device's board as
// a person would, by taps: the dice when it is this device's turn, the
// question's right answer (a wrong one one time in four, from the device's
// seeded random source), then a pin that the rolled face can move.
// Thread: main thread only.

#include <cstdint>

#include "platform/scene/device.h"

namespace ps::ui {
class UiSystem;
}

namespace pawnstride::app {

class AutoPlayer {
 public:
  explicit AutoPlayer(ps::Device& device, ps::ui::UiSystem& ui) : device_(device), ui_(ui) {}
  // One frame's decision; at most one tap.
  void Step();

 private:
  bool Answer();
  ps::Device& device_;
  ps::ui::UiSystem& ui_;
  std::uint64_t turn_ = ~0ull;
  int pinTaps_ = 0;
};

}  // namespace pawnstride::app
