#pragma once
// The daily features' rules as plain functions: which chest day today is,
// how each of the seven day cells looks, the countdown text, the day's
// word from the daily word list and the word form after a hint amount.
// They know nothing of scenes or requests, so tables of cases test them.
#include <optional>
#include <string>
#include <string_view>

#include "game/core/date_time.h"
#include "game/core/language.h"

namespace game::daily {

// The whole seconds of a bare decimal Unix-seconds text ("1709683190" or
// "1709683190.5"); none for anything else.
[[nodiscard]] std::optional<double> ParseUnixSeconds(std::string_view text);

// UTC calendar date of a backend time; the earliest date for 0.
DateTime UtcDateOf(long long unixSeconds);

// Seconds from `unixSeconds` to the next 00:00 UTC (86400 at midnight itself).
double SecondsToNextUtcMidnight(long long unixSeconds);

// "HH:MM:SS" of a non-negative count of seconds (whole seconds, rounded
// down; more than a day shows its hours past 24).
std::string FormatCountdown(double seconds);

// "dd.MM.yyyy" of the UTC date of a backend time given as seconds text;
// empty when the text is not a time.
std::string DailyDayText(std::string_view secondsText);

// The daily word list's word for `dayText`: blank lines are dropped, row 0
// is a header, and the last row whose first column is the day wins.
std::optional<std::string> DailyAnswerForDay(std::string_view csvText, std::string_view dayText);

// Today's chest day (1 to 7): `lastCollectingDay` is the UTC date of the
// last claim (the earliest date when there was none), `lastDayNumber` the
// chest day of that claim.
int DefineCurrentDay(const DateTime& lastCollectingDay, const DateTime& today, int lastDayNumber);

// How day cell `day` (1 to 7) looks when today's chest day is `current`
// and today's chest `collected` is claimed.
struct DayCellLook {
  float headerAlpha = 0.5f;
  bool decor = false;
  bool armature = false;  // the idle animation of days 1 to 6
  bool chest = true;
  float chestAlpha = 0.5f;
  bool claimedMark = false;
  bool bottom = true;
  bool bottomCountdown = false;  // the bottom label shows the countdown
  std::string bottomKey;         // else its localization key
  bool collectButton = false;
};
DayCellLook DayCell(int day, int current, bool collected);

// The cell (1 to 7) whose bottom label carries the countdown once today's
// chest is claimed: the next day's, day 1 after day 7.
int CountdownCell(int current);

// The localization key of the word after an amount of free hints, by the
// plural category of the amount in `language` (the language's plural rules):
// "hint_button" for "one" (1; in Russian also 21, 31, ...), "hints_2" for
// "few" (2 to 4, 22 to 24, ... where the language has it), "hints" else.
std::string HintAmountKey(int amount, Language language);

}  // namespace game::daily
