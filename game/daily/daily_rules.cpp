/*
 * Turns backend times, the daily word list and the claim history into plain values for the daily
 * screens. Nothing is kept between calls: each result rests on the arguments alone.
 * DefineCurrentDay gives today's place in the run of seven, and DayCell takes that number to
 * decide how one cell looks. A default DateTime stands for "never claimed" throughout.
 */
#include "game/daily/daily_rules.h"

#include <cmath>
#include <cstdio>
#include <utility>

#include "game/content/csv_reader.h"
#include "game/core/text_rules.h"
#include "platform/number_text.h"

namespace game::daily {

namespace {
constexpr long long kSecondsPerDay = 86'400;

bool IsBlank(std::string_view line) {
  for (char c : line)
    if (c != ' ' && c != '\t' && c != '\r') return false;
  return true;
}
}  // namespace

std::optional<double> ParseUnixSeconds(std::string_view text) {
  const auto value = platform::ParseDouble(text);
  if (!value || !std::isfinite(*value)) return std::nullopt;
  return value;
}

DateTime UtcDateOf(long long unixSeconds) {
  // 0 means no time at all, so it becomes the default DateTime that DefineCurrentDay checks for,
  // not 1 January 1970.
  if (unixSeconds == 0) return DateTime();
  return TimeUtil::UnixTimestampToDateTime(static_cast<double>(unixSeconds)).Date();
}

double SecondsToNextUtcMidnight(long long unixSeconds) {
  long long intoDay = unixSeconds % kSecondsPerDay;
  // The remainder takes the sign of the time: -1 gives -1, which becomes 86399 and leaves 1 second
  // to midnight.
  if (intoDay < 0) intoDay += kSecondsPerDay;
  return static_cast<double>(kSecondsPerDay - intoDay);
}

std::string FormatCountdown(double seconds) {
  // Negative values and NaN fail the comparison and show as 00:00:00. 3725.9 becomes 3725, shown
  // as 01:02:05.
  const long long whole = seconds > 0 ? static_cast<long long>(std::floor(seconds)) : 0;
  char text[32];
  std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", whole / 3600, whole / 60 % 60, whole % 60);
  return text;
}

std::string DailyDayText(std::string_view secondsText) {
  const auto seconds = ParseUnixSeconds(secondsText);
  if (!seconds) return {};
  return TimeUtil::UnixTimestampToDateTime(*seconds).ToString("dd.MM.yyyy");
}

std::optional<std::string> DailyAnswerForDay(std::string_view csvText, std::string_view dayText) {
  // Lines of white space only go with their line break, then trailing white
  // space, so that blank lines never shift a row.
  std::string cleaned;
  size_t start = 0;
  // The bound includes the size itself, so empty text and text ending in a line break get one last
  // empty pass that leaves through the break.
  while (start <= csvText.size()) {
    size_t end = csvText.find('\n', start);
    const bool last = end == std::string_view::npos;
    std::string_view line = csvText.substr(start, last ? std::string_view::npos : end - start);
    if (!IsBlank(line)) {
      cleaned.append(line);
      if (!last) cleaned.push_back('\n');
    }
    if (last) break;
    start = end + 1;
  }
  while (!cleaned.empty() && std::isspace(static_cast<unsigned char>(cleaned.back()))) cleaned.pop_back();

  std::optional<std::string> answer;
  const CsvGrid grid = CSVReader::SplitCsvGrid(cleaned);
  for (int row = 1; row < grid.Rows(); ++row) {
    const std::string* day = grid.Cell(0, row);
    const std::string* word = grid.Cell(1, row);
    // Skipping empty days also means that an empty dayText, as DailyDayText returns for a bad
    // time, matches no row.
    if (!day || !word || day->empty()) continue;
    if (*day == dayText) answer = *word;
  }
  return answer;
}

int DefineCurrentDay(const DateTime& lastCollectingDay, const DateTime& today, int lastDayNumber) {
  if (lastCollectingDay == DateTime()) return 1;
  // With day 3 claimed on the 10th, the 11th gives 4 and the 12th gives 1. A negative gap also
  // restarts the run.
  const double days = std::floor(today.Date().DaysSince(lastCollectingDay.Date()));
  if (days == 0) return lastDayNumber;
  if (days == 1) return lastDayNumber == 7 ? 1 : lastDayNumber + 1;
  return 1;
}

DayCellLook DayCell(int day, int current, bool collected) {
  DayCellLook look;
  const bool isCurrent = day == current;
  const bool open = isCurrent && !collected;  // today's chest, still closed
  look.headerAlpha = open ? 1.f : 0.5f;
  look.decor = open;
  look.armature = open && day != 7;
  // On days 1 to 6 the armature replaces the picture of the open chest. Day 7 has no armature, so
  // its picture stays.
  look.chest = !open || (day == 7 && current == 7);
  look.chestAlpha = open ? 1.f : 0.5f;
  look.claimedMark = day < current || (isCurrent && collected);
  look.bottom = !open;
  // Tested before the day 7 case: once day 6 is claimed, cell 7 shows the countdown and not its
  // own label.
  if (collected && day == CountdownCell(current)) {
    look.bottomCountdown = true;
  } else if (day == 7) {
    look.bottomKey = current == 7 ? "completed_button" : "best_reward_button";
  } else {
    look.bottomKey = day > current ? "comming_soon_button" : "completed_button";
  }
  look.collectButton = open;
  return look;
}

// 6 gives 6 + 1 = 7, and 7 gives 0 + 1 = 1.
int CountdownCell(int current) { return current % 7 + 1; }

std::string HintAmountKey(int amount, Language language) {
  switch (text::PluralCategoryOf(language, text::PluralOperands::Integer(amount))) {
    case text::PluralCategory::One:
      return "hint_button";
    case text::PluralCategory::Few:
      return "hints_2";
    default:
      return "hints";
  }
}

}  // namespace game::daily
