/*
 * Rounds seconds to the nearest microsecond instead of truncating, and reads real time from the
 * steady clock, which changes to the system's date do not move.
 */
#include "platform/core/clock.h"

#include <chrono>
#include <cmath>

namespace ps {

Micros ToMicros(double seconds) {
  return static_cast<Micros>(std::llround(seconds * 1e6));
}

Micros RealClock::Now() {
  using namespace std::chrono;
  return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace ps
