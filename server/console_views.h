#pragma once
// The console's views of play: the level funnel, difficulty per level, a
// level's own figures, retention, the coin economy and the daily features,
// each built from the roll-ups (core_analytics.h) as tables (shown on the
// page and downloaded as CSV) and a chart (its Chart.js configuration as
// JSON, which the served script draws; no script is inline).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/csv.h"
#include "server/storage.h"

namespace server {

struct ViewTable {
  std::string id;  // the CSV's name: /views/<view>.csv?table=<id>
  std::string title;
  CsvRow columns;
  std::vector<CsvRow> rows;
  std::vector<std::string> first_links;  // per row, a link for its first cell ("" none); may be empty
};

struct View {
  std::string name;  // its address: /views/<name>
  std::string title;
  std::string intro;                                         // what the figures count, in a sentence or two
  std::vector<std::pair<std::string, std::string>> choices;  // (text, link) above the tables, e.g. languages
  std::string chart;                                         // Chart.js configuration (JSON), "" for none
  std::vector<ViewTable> tables;
};

// The views the index lists, in order (the level view is reached from the
// others).
inline constexpr std::string_view kViewNames[] = {"funnel", "difficulty", "retention", "economy", "daily-features"};

// The query a view reads: a language for the funnel, a level for the level view.
struct ViewQuery {
  std::string language;  // "" = every language
  std::optional<int64_t> level;
};

// The view `name` as of `today` (UTC day); nullopt for no such view.
// Throws ApiError 400 for a level view without a level.
std::optional<View> BuildView(std::string_view name, Storage& db, int64_t today, const ViewQuery& query);

// The link to a view with its query.
std::string ViewLink(std::string_view name, const ViewQuery& query, std::string_view suffix = "");

// A level is flagged when its median time is more than this many times the
// median of its neighbours' medians (the levels up to kNeighbours before and
// after it that were finished; at least two).
inline constexpr int64_t kFlagFactor = 2;
inline constexpr int64_t kNeighbours = 3;

// Level time distributions: per level, (bucket, finishes) sorted.
struct LevelTime {
  int64_t level = 0;
  int64_t finishes = 0;
  int64_t median = 0;
  int64_t p90 = 0;
  bool flagged = false;
};
// Median, 90th percentile and flag of each level, from the level_time totals.
std::vector<LevelTime> LevelTimes(const std::vector<CountRow>& totals);

// The served files of the views: the chart library and the script that draws
// each page's charts.
extern const unsigned char kChartJs[];
extern const size_t kChartJs_size;
extern const char* const kViewsScript;

}  // namespace server
