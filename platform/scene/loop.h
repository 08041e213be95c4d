#pragma once
// The main loop: reads the clock once per frame, computes the frame's
// logical time and fixed steps, and runs every device's frame in turn (see
// device.h for the order within a frame). All devices of a loop share its
// time, so tests step two to four devices in lockstep on one manual clock.

#include <vector>

#include "platform/core/clock.h"

namespace ps {

class Device;

class Loop {
 public:
  // Longest logical frame: a slower frame advances logical time by this
  // much only (unscaled time still follows the clock).
  static constexpr Micros kMaxDelta = 333'333;
  // Fixed steps per frame at most; a longer backlog is dropped.
  static constexpr int kMaxFixedStepsPerFrame = 10;

  // Time starts at the clock's reading when the loop is made.
  explicit Loop(Clock& clock) : clock_(clock), origin_(clock.Now()), last_(origin_) {}

  void Add(Device& device) { devices_.push_back(&device); }
  void Remove(Device& device);
  const Time& time() const { return time_; }
  Time& time() { return time_; }

  // One frame of every device.
  void Frame();
  // Before the first frame, after a long set-up (a window, a sound device):
  // the first frame's delta counts from now, so the set-up is not played as
  // logical time (a first frame with fixed steps and scene loads in it).
  // Unscaled time still counts from the loop's making.
  void StartFramesNow() { last_ = clock_.Now(); }
  bool quitRequested() const;

 private:
  Clock& clock_;
  Time time_;
  std::vector<Device*> devices_;
  Micros origin_ = 0;
  Micros last_ = 0;
};

}  // namespace ps
