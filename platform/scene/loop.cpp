/*
 * Turns each clock reading into a capped logical delta and a whole number of fixed steps, then
 * hands both to the devices in the order they were added.
 */
#include "platform/scene/loop.h"

#include <algorithm>

#include "platform/scene/device.h"

namespace ps {

void Loop::Remove(Device& device) {
  std::erase(devices_, &device);
}

bool Loop::quitRequested() const {
  return std::any_of(devices_.begin(), devices_.end(),
                     [](const Device* d) { return d->quitRequested(); });
}

void Loop::Frame() {
  const Micros now = clock_.Now();
  time_.unscaledDelta = now - last_;
  time_.unscaledNow = now - origin_;
  last_ = now;
  time_.delta = std::min(time_.unscaledDelta, kMaxDelta);
  time_.now += time_.delta;
  ++time_.frameCount;

  Micros backlog = (time_.now - time_.fixedNow) / Time::kFixedDelta;
  if (backlog > kMaxFixedStepsPerFrame) {
    // With 14 steps due, fixedNow skips 4 and 10 run, so the excess never carries into later
    // frames.
    time_.fixedNow += (backlog - kMaxFixedStepsPerFrame) * Time::kFixedDelta;
    backlog = kMaxFixedStepsPerFrame;
  }
  const int steps = static_cast<int>(backlog);
  const Micros fixedBase = time_.fixedNow;
  for (Device* d : devices_) d->RunFrame(time_, steps, fixedBase);
  // Counts from the saved base, since RunFrame can write to time_.
  time_.fixedNow = fixedBase + steps * Time::kFixedDelta;
  time_.inFixedStep = false;
}

}  // namespace ps
