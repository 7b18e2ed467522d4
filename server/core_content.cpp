/*
 * Builds the word table, the daily word list with its modification time, and the catalogue's
 * levels from loaded content. The functions keep no state between calls. The console's schedule
 * affects both the daily rows and their time stamp, so pass the same one to both.
 */
#include "server/core_content.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace server {

std::string DayText(int64_t day) {
  const auto tt = static_cast<time_t>(day * 86400);
  std::tm tm{};
  gmtime_r(&tt, &tm);
  char buf[48];
  std::snprintf(buf, sizeof buf, "%02d.%02d.%04d", tm.tm_mday, tm.tm_mon + 1, tm.tm_year + 1900);
  return buf;
}

std::vector<CsvRow> WordRows(const Content& content, const Language* only) {
  std::vector<CsvRow> rows;
  for (const auto& r : content.WordsRows()) {
    if (!only) {
      rows.push_back(r);
      continue;
    }
    CsvRow x{r.empty() ? std::string() : r[0]};
    // A language without a column gives rows of column 0 alone; a row too short for the column
    // gets an empty cell.
    if (only->word_column >= 0) {
      const auto column = static_cast<size_t>(only->word_column);
      x.push_back(column < r.size() ? r[column] : "");
    }
    rows.push_back(std::move(x));
  }
  return rows;
}

std::vector<CsvRow> DailyWordRows(const Content& content, const DailySchedule& schedule,
                                  const std::vector<const Language*>& languages, bool one_language, int64_t today) {
  std::vector<CsvRow> rows;
  CsvRow header{"date"};
  for (const auto* l : languages) header.push_back(one_language ? std::string("word") : l->code);
  rows.push_back(std::move(header));
  for (int64_t d = today - 3; d <= today + 3; ++d) {
    CsvRow r{DayText(d)};
    for (const auto* l : languages) {
      const auto* w = content.FindDailyWord(*l, d, schedule);
      // A day without a word still gets a cell, which keeps the columns under their headers.
      r.push_back(w ? w->word : std::string());
    }
    rows.push_back(std::move(r));
  }
  return rows;
}

int64_t DailyListModified(const std::vector<const Language*>& languages, const DailySchedule& schedule, int64_t now) {
  // Rounds down for times before 1970 too: -1 gives day -1, where plain division would give 0.
  const int64_t today = now >= 0 ? now / 86400 : -((-now + 86399) / 86400);
  int64_t modified = today * 86400;
  for (const auto* l : languages) {
    // A later stamp than now is passed over, so the result stays between the start of today and
    // now.
    if (l->daily_pool_mtime <= now) modified = std::max(modified, l->daily_pool_mtime);
  }
  if (schedule.saved_at <= now) modified = std::max(modified, schedule.saved_at);
  return modified;
}

std::vector<CatalogueLevel> CatalogueLevels(const Content& content, const Language& language, int64_t start,
                                            int64_t count) {
  std::vector<CatalogueLevel> out;
  for (int64_t level = start; level < start + count; ++level) {
    const int n = static_cast<int>(level);
    // Levels without a word or with a missing picture are skipped, so the result may hold fewer
    // than count entries.
    if (content.LevelWord(language, n).empty()) continue;
    auto it = language.level_pictures.find(n);
    if (it == language.level_pictures.end()) continue;
    CatalogueLevel entry{n, {}};
    bool complete = true;
    for (size_t i = 0; i < 4 && complete; ++i) {
      complete = it->second[i].has_value();
      // Points into the language's own map, so the entries are valid only while that content
      // lives.
      if (complete) entry.pictures[i] = &*it->second[i];
    }
    if (complete) out.push_back(entry);
  }
  return out;
}

}  // namespace server
