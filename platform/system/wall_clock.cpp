/*
 * Derives wall time from a fixed anchor plus an elapsed-time function, and splits it into civil
 * fields. AnchorNow() and Fixed() choose the anchor and offset; Now() adds the elapsed
 * microseconds, and ToLocal() applies the offset.
 */
#include "platform/system/wall_clock.h"

#include <cstdio>
#include <ctime>

namespace ps {

std::string LocalDateTime::Text() const {
  char text[48];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", year, month, day, hour, minute,
                second);
  return text;
}

WallClock::WallClock(WallTime anchor, std::chrono::seconds utcOffset,
                     std::function<Micros()> elapsed)
    : anchor_(anchor), utcOffset_(utcOffset), elapsed_(std::move(elapsed)) {}

WallClock WallClock::AnchorNow(std::function<Micros()> elapsed) {
  const WallTime now = std::chrono::system_clock::now();
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&t, &local);
  // tm_gmtoff is the local zone's offset in seconds east of UTC, daylight saving included.
  return WallClock(now, std::chrono::seconds(local.tm_gmtoff), std::move(elapsed));
}

WallClock WallClock::Fixed(const LocalDateTime& local, std::function<Micros()> elapsed) {
  using namespace std::chrono;
  const sys_days date{year{local.year} / month{static_cast<unsigned>(local.month)} /
                      day{static_cast<unsigned>(local.day)}};
  const WallTime anchor = WallTime(date) + hours(local.hour) + minutes(local.minute) +
                          seconds(local.second) + milliseconds(local.millisecond);
  // The local fields were turned into a time point as if they were UTC, so offset 0 makes
  // ToLocal() return the same fields.
  return WallClock(anchor, std::chrono::seconds(0), std::move(elapsed));
}

WallTime WallClock::Now() const {
  const Micros since = elapsed_ ? elapsed_() : 0;
  return anchor_ + std::chrono::duration_cast<WallTime::duration>(std::chrono::microseconds(since));
}

LocalDateTime WallClock::ToLocal(WallTime time) const {
  using namespace std::chrono;
  const auto local = time + duration_cast<WallTime::duration>(utcOffset_);
  // Rounds down, not toward zero, so times before 1970 work: one second before the epoch falls on
  // 1969-12-31, leaving 23:59:59 as the time of day.
  const auto dayPoint = floor<days>(local);
  const year_month_day ymd{dayPoint};
  const hh_mm_ss hms{floor<milliseconds>(local - dayPoint)};
  LocalDateTime out;
  out.year = static_cast<int>(ymd.year());
  out.month = static_cast<int>(static_cast<unsigned>(ymd.month()));
  out.day = static_cast<int>(static_cast<unsigned>(ymd.day()));
  out.hour = static_cast<int>(hms.hours().count());
  out.minute = static_cast<int>(hms.minutes().count());
  out.second = static_cast<int>(hms.seconds().count());
  out.millisecond = static_cast<int>(hms.subseconds().count());
  return out;
}

}  // namespace ps
