#pragma once
// Time is an input: only an executable's main constructs a RealClock; tests
// drive a ManualClock. Internally time is counted in whole microseconds so
// that stepping 0.1 s nine times lands exactly on 0.9 s.

#include <cstdint>

namespace ps {

using Micros = std::int64_t;

Micros ToMicros(double seconds);
inline double ToSeconds(Micros us) {
  return static_cast<double>(us) / 1e6;
}

class Clock {
 public:
  virtual ~Clock() = default;
  // Monotonic time since an arbitrary origin.
  virtual Micros Now() = 0;
};

class RealClock : public Clock {
 public:
  Micros Now() override;
};

class ManualClock : public Clock {
 public:
  Micros Now() override { return now_; }
  void Advance(double seconds) { now_ += ToMicros(seconds); }
  void AdvanceMicros(Micros us) { now_ += us; }

 private:
  Micros now_ = 0;
};

// The loop's view of time, read by every device of the loop.
struct Time {
  static constexpr Micros kFixedDelta = 20'000;  // 0.02 s

  Micros now = 0;          // logical time (frame deltas capped)
  Micros delta = 0;        // logical duration of the current frame
  Micros unscaledNow = 0;  // clock time since the loop started, never capped
  Micros unscaledDelta = 0;
  Micros fixedNow = 0;  // logical time of the last fixed step
  std::int64_t frameCount = 0;
  bool inFixedStep = false;

  double time() const { return ToSeconds(inFixedStep ? fixedNow : now); }
  double deltaTime() const { return ToSeconds(inFixedStep ? kFixedDelta : delta); }
  double fixedDeltaTime() const { return ToSeconds(kFixedDelta); }
  double fixedTime() const { return ToSeconds(fixedNow); }
  double unscaledTime() const { return ToSeconds(unscaledNow); }
  double unscaledDeltaTime() const { return ToSeconds(unscaledDelta); }
};

}  // namespace ps
