#pragma once
// Content rules: the rows of the word table and of the daily word list, the
// list's modification stamp, and which levels a catalogue request gets.
// Knows nothing of requests.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "server/content.h"
#include "server/csv.h"

namespace server {

// "dd.MM.yyyy" of a UTC day number.
std::string DayText(int64_t day);

// The word table: every column, or column 0 and the language's column.
std::vector<CsvRow> WordRows(const Content& content, const Language* only);

// The daily words of the days from today - 3 to today + 3, a header row
// first ("date", then "word" for one language or each language's code).
std::vector<CsvRow> DailyWordRows(const Content& content, const DailySchedule& schedule,
                                  const std::vector<const Language*>& languages, bool one_language, int64_t today);

// The daily list changes with the day, with the pools and with a save of the
// schedule (a pool file or a save dated after the service's clock, as under
// the test clock, counts as today's).
int64_t DailyListModified(const std::vector<const Language*>& languages, const DailySchedule& schedule, int64_t now);

// A level of the catalogue with its four pictures.
struct CatalogueLevel {
  int level = 0;
  std::array<const Picture*, 4> pictures{};
};

// The levels from `start` on, `count` of them, that have a word in the
// language and all four pictures (levels beyond the table are left out).
std::vector<CatalogueLevel> CatalogueLevels(const Content& content, const Language& language, int64_t start,
                                            int64_t count);

}  // namespace server
