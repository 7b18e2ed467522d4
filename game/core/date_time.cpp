/*
 * Converts between tick counts and calendar dates, reads the clock, and formats the result. The
 * constructor goes from date to ticks through DaysFromCivil, and Civil goes back for the year,
 * month, day and text methods. Both count years from March in 400-year eras, so a change to one
 * needs the matching change in the other. UtcNow adds a shared clock offset, and Now builds on
 * UtcNow, so SetDeviceClock shifts both.
 */
#include "game/core/date_time.h"

#include <chrono>
#include <cmath>
#include <cstdio>

#include "platform/device.h"

namespace game {

namespace {

// Days from 0001-01-01 to the given proleptic Gregorian date.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // January and February count as the end of the previous year, which puts the leap day last and
  // keeps it out of the month arithmetic.
  y -= m <= 2;
  // Subtracting 399 from a negative year makes the division round down, so yoe stays within 0 to
  // 399.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Day of the year from 1 March, counted from 0. For 1 January, m + 9 is 10, and (153 * 10 + 2) /
  // 5 gives 306.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era has 146097 days. For 1970-01-01 the year is 1969, so era is 4 and doe 135080; 584388 +
  // 135080 - 719468 is 0.
  const int64_t fromUnix = era * 146097 + static_cast<int64_t>(doe) - 719468;
  return fromUnix + 719162;  // 719162 days from 0001-01-01 to 1970-01-01
}

int DaysInMonth(int y, int m) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return m == 2 && leap ? 29 : days[m - 1];
}

int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Rounds to whole ticks. NaN becomes 0 and large values are cut to the limit first, because
// converting them straight to an integer would have no defined result.
int64_t RoundTicks(double ticks) {
  if (std::isnan(ticks)) return 0;
  constexpr double limit = static_cast<double>(DateTime::MaxTicks);
  if (ticks > limit) return DateTime::MaxTicks;
  if (ticks < -limit) return -DateTime::MaxTicks;
  return static_cast<int64_t>(std::llround(ticks));
}

}  // namespace

DateTime::DateTime(int year, int month, int day, int hour, int minute, int second, DateTimeKind kind) : _kind(kind) {
  year = Clamp(year, 1, 9999);
  month = Clamp(month, 1, 12);
  // Must follow the clamps of year and month, which DaysInMonth relies on for its table index. 31
  // February 2023 becomes the 28th, and in 2024 the 29th.
  day = Clamp(day, 1, DaysInMonth(year, month));
  hour = Clamp(hour, 0, 23);
  minute = Clamp(minute, 0, 59);
  second = Clamp(second, 0, 59);
  _ticks = DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * TicksPerDay +
           (static_cast<int64_t>(hour) * 3600 + minute * 60 + second) * TicksPerSecond;
}

namespace {
// Ticks added to the system clock (SetDeviceClock).
int64_t& ClockOffsetTicks() {
  // A local static is set up on first use, so the clock can be read even during static
  // initialisation.
  static int64_t offset = 0;
  return offset;
}
}  // namespace

DateTime DateTime::UtcNow() {
  using namespace std::chrono;
  const auto since = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
  // One microsecond is 10 ticks.
  return DateTime(UnixEpochTicks + since * 10 + ClockOffsetTicks(), DateTimeKind::Utc);
}

void DateTime::SetDeviceClock(std::optional<DateTime> localNow) {
  // Cleared first because Now() includes the offset; otherwise the difference would be measured
  // against an already shifted clock.
  ClockOffsetTicks() = 0;
  if (localNow) ClockOffsetTicks() = localNow->Ticks() - Now().Ticks();
}

DateTime DateTime::Now() {
  const DateTime utc = UtcNow();
  const int64_t offset = static_cast<int64_t>(platform::Device::TimeZoneOffsetMinutes()) * 60 * TicksPerSecond;
  return DateTime(utc.Ticks() + offset, DateTimeKind::Local);
}

void DateTime::Civil(int& year, int& month, int& day) const {
  // Taking off the time of day first makes the division exact, also for negative ticks. The two
  // constants move day 0 from 0001-01-01 to the 1 March that starts an era.
  int64_t z = (_ticks - TimeOfDayTicks()) / TicksPerDay - 719162 + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Removes the leap days from the day count so that dividing by 365 gives the year of the era, 0
  // to 399.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t y = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Month counted from March as 0. Day 306 gives 1532 / 153 = 10, which becomes January, and the
  // day is 306 - 306 + 1 = 1. January and February then add one to the year.
  const unsigned mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(y + (month <= 2));
}

int DateTime::Year() const {
  int y, m, d;
  Civil(y, m, d);
  return y;
}
int DateTime::Month() const {
  int y, m, d;
  Civil(y, m, d);
  return m;
}
int DateTime::Day() const {
  int y, m, d;
  Civil(y, m, d);
  return d;
}

DateTime DateTime::AddSeconds(double seconds) const {
  // The cap in RoundTicks keeps the sum within 64 bits when this time is itself in range.
  return DateTime(_ticks + RoundTicks(seconds * TicksPerSecond), _kind);
}

DateTime DateTime::AddDays(double days) const {
  return DateTime(_ticks + RoundTicks(days * static_cast<double>(TicksPerDay)), _kind);
}

std::string DateTime::ToString(std::string_view format) const {
  int y, m, d;
  Civil(y, m, d);
  std::string out;
  char buf[8];
  auto two = [&](int v) {
    std::snprintf(buf, sizeof buf, "%02d", v);
    out += buf;
  };
  // Tokens are matched by case, so MM is the month and mm the minute. An incomplete token such as
  // a single d is copied as it stands.
  for (size_t i = 0; i < format.size();) {
    auto at = [&](std::string_view token) { return format.substr(i, token.size()) == token; };
    if (at("yyyy")) {
      std::snprintf(buf, sizeof buf, "%04d", y);
      out += buf;
      i += 4;
    } else if (at("dd")) {
      two(d);
      i += 2;
    } else if (at("MM")) {
      two(m);
      i += 2;
    } else if (at("HH")) {
      two(Hour());
      i += 2;
    } else if (at("mm")) {
      two(Minute());
      i += 2;
    } else if (at("ss")) {
      two(Second());
      i += 2;
    } else {
      out += format[i];
      ++i;
    }
  }
  return out;
}

DateTime TimeUtil::UnixTimestampToDateTime(double seconds) {
  // Truncation toward zero of the tick count, as the backend's clients do.
  double ticks = std::trunc(seconds * static_cast<double>(DateTime::TicksPerSecond));
  // Out-of-range or non-numeric input is held to the calendar's range
  // rather than overflowing.
  constexpr double lowest = -static_cast<double>(DateTime::UnixEpochTicks);
  constexpr double highest = static_cast<double>(DateTime::MaxTicks - DateTime::UnixEpochTicks);
  // NaN gives the epoch itself. This must precede the clamp, whose comparisons are false for NaN
  // and would let it through to the integer cast.
  if (std::isnan(ticks)) ticks = 0;
  ticks = ticks < lowest ? lowest : (ticks > highest ? highest : ticks);
  int64_t total = DateTime::UnixEpochTicks + static_cast<int64_t>(ticks);
  if (total > DateTime::MaxTicks) total = DateTime::MaxTicks;  // rounding of the double bound
  return DateTime(total, DateTimeKind::Utc);
}

double TimeConverter::DateTimeToDouble(const DateTime& time) {
  return static_cast<double>(time.Ticks() - DateTime::UnixEpochTicks) / DateTime::TicksPerSecond;
}

DateTime TimeConverter::SecondsToDateTime(double seconds) {
  return DateTime::UnixEpoch(DateTimeKind::Unspecified).AddSeconds(seconds);
}

}  // namespace game
