#pragma once
// The headless driver's player: plays the local seat of a device's board as
// a person would, by taps: the dice when it is this device's turn, the
// question's right answer (a wrong one one time in four, from the device's
// seeded random source), closes the answer's explanation once it has read it
// for a moment, then taps a pin that the rolled face can move.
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
  bool CloseExplanation();
  // Seconds of the device's time an explanation is read before it is closed.
  static constexpr double kExplanationReadSeconds = 2.0;
  ps::Device& device_;
  ps::ui::UiSystem& ui_;
  std::uint64_t turn_ = ~0ull;
  int pinTaps_ = 0;
  double explanationSeenAt_ = -1.0;  // when the open explanation was first seen
};

}  // namespace pawnstride::app
