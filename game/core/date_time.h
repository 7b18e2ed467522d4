#pragma once
// A calendar date-time in ticks of 100 ns since 0001-01-01 00:00:00, with a
// kind (UTC, local or unspecified) that says which clock it was read from.
// Arithmetic never converts between kinds.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace game {

enum class DateTimeKind { Unspecified, Utc, Local };

class DateTime {
 public:
  static constexpr int64_t TicksPerSecond = 10'000'000;
  static constexpr int64_t TicksPerDay = 86'400 * TicksPerSecond;
  // Ticks of 1970-01-01 00:00:00.
  static constexpr int64_t UnixEpochTicks = 621'355'968'000'000'000;
  // Ticks of 9999-12-31 23:59:59.9999999.
  static constexpr int64_t MaxTicks = 3'155'378'975'999'999'999;

  constexpr DateTime() = default;
  constexpr explicit DateTime(int64_t ticks, DateTimeKind kind = DateTimeKind::Unspecified)
      : _ticks(ticks), _kind(kind) {}
  // Out-of-range parts are clamped into range.
  DateTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
           DateTimeKind kind = DateTimeKind::Unspecified);

  static DateTime UnixEpoch(DateTimeKind kind = DateTimeKind::Unspecified) { return DateTime(UnixEpochTicks, kind); }
  static DateTime UtcNow();
  // The device's local wall clock (UTC plus the time-zone offset).
  static DateTime Now();
  // Sets the device's clock so that Now() reads `localNow` at this moment
  // and runs on from there (the program's --device-time); none restores
  // the system clock.
  static void SetDeviceClock(std::optional<DateTime> localNow);

  constexpr int64_t Ticks() const { return _ticks; }
  constexpr DateTimeKind Kind() const { return _kind; }
  int Year() const;
  int Month() const;
  int Day() const;
  int Hour() const { return static_cast<int>(TimeOfDayTicks() / (3600 * TicksPerSecond)); }
  int Minute() const { return static_cast<int>(TimeOfDayTicks() / (60 * TicksPerSecond) % 60); }
  int Second() const { return static_cast<int>(TimeOfDayTicks() / TicksPerSecond % 60); }
  int Millisecond() const { return static_cast<int>(TimeOfDayTicks() / 10'000 % 1000); }
  DateTime Date() const { return DateTime(_ticks - TimeOfDayTicks(), _kind); }

  // Whole ticks added; fractions of a tick are rounded to the nearest.
  DateTime AddSeconds(double seconds) const;
  DateTime AddDays(double days) const;
  DateTime AddTicks(int64_t ticks) const { return DateTime(_ticks + ticks, _kind); }

  // Seconds from `other` to this, ignoring kinds.
  double SecondsSince(const DateTime& other) const {
    return static_cast<double>(_ticks - other._ticks) / TicksPerSecond;
  }
  double DaysSince(const DateTime& other) const { return static_cast<double>(_ticks - other._ticks) / TicksPerDay; }

  // Tokens: dd, MM, yyyy, HH, mm, ss; everything else is copied.
  std::string ToString(std::string_view format = "dd.MM.yyyy HH:mm:ss") const;

  constexpr bool operator==(const DateTime& o) const { return _ticks == o._ticks; }
  constexpr auto operator<=>(const DateTime& o) const { return _ticks <=> o._ticks; }

 private:
  int64_t TimeOfDayTicks() const {
    int64_t t = _ticks % TicksPerDay;
    return t < 0 ? t + TicksPerDay : t;
  }
  void Civil(int& year, int& month, int& day) const;

  int64_t _ticks = 0;
  DateTimeKind _kind = DateTimeKind::Unspecified;
};

struct TimeUtil {
  // 1970-01-01 00:00:00 UTC plus the seconds, kept to 100-ns ticks (the
  // product of seconds and 10,000,000 truncated toward zero), kind UTC.
  static DateTime UnixTimestampToDateTime(double seconds);
};

struct TimeConverter {
  // Seconds (with fraction) from 1970-01-01 00:00:00 to the given time,
  // without any time-zone conversion.
  static double DateTimeToDouble(const DateTime& time);
  // 1970-01-01 00:00:00 (no time zone) plus the seconds.
  static DateTime SecondsToDateTime(double seconds);
};

}  // namespace game
