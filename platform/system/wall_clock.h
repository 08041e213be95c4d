#pragma once
// The device's local wall clock for dates and file names. It is anchored
// once at start (the real time and the local UTC offset are read there, by
// the executable's main) and then advances with the loop's clock, so that
// nothing else reads the real clock and tests get a fixed, stepped time.
// The UTC offset stays the one read at the anchor for the whole run.
//
// Thread: any (the elapsed-time source must be safe to call there; the
// loop's Time is read on the main thread).

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/core/clock.h"

namespace ps {

// A civil date and time: month 1..12, day 1..31, hour 0..23.
struct LocalDateTime {
  int year = 1970;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;
  // "2026-03-05 09:07:04": the default text form used in log lines.
  std::string Text() const;
  bool operator==(const LocalDateTime&) const = default;
};

using WallTime = std::chrono::system_clock::time_point;

class WallClock {
 public:
  // `elapsed` gives the time since the anchor (e.g. the loop's unscaled
  // time); a null function means a clock that stands still.
  WallClock(WallTime anchor, std::chrono::seconds utcOffset, std::function<Micros()> elapsed);

  // Reads the real clock and the local time zone now; for main only.
  static WallClock AnchorNow(std::function<Micros()> elapsed);
  // A clock standing at the given local time (UTC offset 0) plus `elapsed`.
  static WallClock Fixed(const LocalDateTime& local, std::function<Micros()> elapsed = {});

  WallTime Now() const;
  LocalDateTime LocalNow() const { return ToLocal(Now()); }
  // Any wall time in this clock's local zone.
  LocalDateTime ToLocal(WallTime time) const;
  std::chrono::seconds utcOffset() const { return utcOffset_; }

 private:
  WallTime anchor_;
  std::chrono::seconds utcOffset_;
  std::function<Micros()> elapsed_;
};

}  // namespace ps
