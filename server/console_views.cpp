/*
 * Builds the console's views of play out of counted analytics rows. BuildView picks a function by
 * name; that function reads its series from Storage, sums the rows into maps by level, day or
 * variant, and fills a View with tables, links and in most cases a chart configuration as JSON.
 * Levels and days without rows are read from the maps as zeros, which keeps the tables and the
 * chart's axis without gaps where a whole range is shown. Nothing here escapes text for HTML, so
 * whoever renders a View has to. The script at the end draws the charts in the browser.
 */
#include "server/console_views.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "server/api_common.h"
#include "server/core_analytics.h"

namespace server {

namespace {

// The days the daily tables and charts cover, today included.
constexpr int64_t kDays = 90;
// Cohorts are shown for the days whose day-30 return can still be read.
constexpr int64_t kCohortDays = 120;
constexpr size_t kSteepestDrops = 10;
// The order of the economy's columns: coins earned per source, then spent.
constexpr const char* kSources[] = {"levels", "daily", "chest", "achievements", "videos"};

// `day` counts days since 1970-01-01, so day 1 gives "1970-01-02". gmtime_r keeps the result in
// UTC whatever the server's time zone, and fills the caller's own struct instead of a shared one.
std::string DayText(int64_t day) {
  const time_t t = static_cast<time_t>(day * 86400);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d", &tm);
  return text;
}

// An empty whole gives an empty cell rather than a division by zero. 1 of 8 gives "12.5%".
std::string Share(int64_t part, int64_t whole) {
  if (whole <= 0) return "";
  char text[16];
  std::snprintf(text, sizeof text, "%.1f%%", 100.0 * static_cast<double>(part) / static_cast<double>(whole));
  return text;
}

// As Share, but a plain quotient: 7 sessions by 3 players give "2.33".
std::string Ratio(int64_t part, int64_t whole) {
  if (whole <= 0) return "";
  char text[16];
  std::snprintf(text, sizeof text, "%.2f", static_cast<double>(part) / static_cast<double>(whole));
  return text;
}

std::string Num(int64_t n) { return std::to_string(n); }

// The console's own page of a level (its word and pictures in every language).
std::string LevelPageLink(int64_t level) { return "/levels?q=" + std::to_string(level); }

// Works byte by byte, so a letter of two UTF-8 bytes becomes two escapes; "a b" becomes "a%20b".
// The cast to unsigned matters: with a signed char, a byte above 127 would shift to a negative
// index into kHex.
std::string UrlEncode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if ((u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '-' || u == '_' ||
        u == '.') {
      out += c;
    } else {
      out += '%';
      out += kHex[u >> 4];
      out += kHex[u & 15];
    }
  }
  return out;
}
// A text a device sent (a language, a reward variant), as a table cell: one
// that a spreadsheet would take for a formula gets an apostrophe first, so
// that opening a downloaded CSV runs nothing a device put there.
std::string DeviceText(const std::string& text) {
  // The first character alone decides: "=1+1" gets the apostrophe, "en-US" stays as it is.
  if (!text.empty() && std::string_view("=+-@\t\r").find(text[0]) != std::string_view::npos) return "'" + text;
  return text;
}

std::string VariantText(const std::string& v) { return v.empty() ? "(unknown)" : DeviceText(v); }

// A Chart.js configuration: one dataset per series over `labels`.
struct Chart {
  std::string type;
  std::vector<std::string> labels;
  nlohmann::json datasets = nlohmann::json::array();
  bool stacked = false;

  // `data` must have one value per entry of `labels`, in the same order, since the two are matched
  // by position. `as` gives this dataset a type of its own in place of the chart's.
  void Add(const std::string& label, const std::vector<int64_t>& data, const char* colour, const char* as = nullptr) {
    nlohmann::json set{{"label", label}, {"data", data}, {"backgroundColor", colour}, {"borderColor", colour}};
    if (as) set["type"] = as;
    datasets.push_back(std::move(set));
  }
  std::string Json() const {
    nlohmann::json scales = nlohmann::json::object();
    // Stacking is set on both axes, so that the series of one label share a bar and their values
    // add up.
    if (stacked) scales = {{"x", {{"stacked", true}}}, {"y", {{"stacked", true}}}};
    const nlohmann::json config{{"type", type},
                                {"data", {{"labels", labels}, {"datasets", datasets}}},
                                {"options",
                                 {{"animation", false},
                                  {"maintainAspectRatio", false},
                                  {"scales", scales},
                                  {"plugins", {{"legend", {{"position", "bottom"}}}}}}}};
    // With the replace handler, bytes that are not valid UTF-8 become a replacement character; by
    // default dump would throw and the whole view would fail.
    return config.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  }
};

constexpr const char* kBlue = "#2f6fbd";
constexpr const char* kRed = "#c8453a";
constexpr const char* kGreen = "#3b8f4f";
constexpr const char* kAmber = "#d28a1c";
constexpr const char* kPurple = "#7a4fb0";
constexpr const char* kGrey = "#6b7280";

// Players on each level now and those of them stopped there, per level.
struct AtLevel {
  int64_t on = 0;
  int64_t stopped = 0;
};
struct Funnel {
  // The order of the map matters: Reached starts from lower_bound, and the views take the lowest
  // and highest level from its ends.
  std::map<int64_t, AtLevel> levels;
  std::set<std::string> languages;
  // Players who reached `level`: those on it or on a later one.
  int64_t Reached(int64_t level) const {
    // With 3 players on level 1, 2 on level 2 and 1 on level 4, Reached(2) is 3 and Reached(3) is
    // 1, though nobody is on level 3. Beyond the last level it is 0.
    int64_t n = 0;
    for (auto it = levels.lower_bound(level); it != levels.end(); ++it) n += it->second.on;
    return n;
  }
};

// The players on each level now, and those of them who reached it in the
// last 7 days (the rest stopped there).
constexpr int64_t kStoppedAfterDays = 7;
// The rows are kept apart from the Funnel so that several funnels, one per language, can be made
// from a single read.
struct FunnelRows {
  std::vector<CountRow> now;
  std::vector<CountRow> recent;
};

FunnelRows FunnelCounts(Storage& db, int64_t today) {
  // The range 0 to 0 asks for day 0, where the current totals are kept, not the count of a
  // calendar day. The recent rows start six days before today: with today 100 they begin at day
  // 94, which makes seven days.
  return {db.AnalyticsCounts(series::kFunnel, 0, 0),
          // A day after today (a device's clock ahead) is recent as well.
          db.AnalyticsCounts(series::kFunnelDay, today - kStoppedAfterDays + 1, INT64_MAX)};
}

// The funnel of `language` ("" = all).
Funnel FunnelOf(const FunnelRows& rows, const std::string& language) {
  Funnel f;
  for (const auto& r : rows.now) {
    // The language is noted before the filter, so that choosing one language still leaves links to
    // all the others.
    f.languages.insert(r.label);
    if (!language.empty() && r.label != language) continue;
    f.levels[r.num].on += r.n;
    // Everyone on a level starts out as stopped, and the loop below takes away those who arrived
    // lately: 10 on the level with 4 recent leaves 6.
    f.levels[r.num].stopped += r.n;
  }
  for (const auto& r : rows.recent) {
    if (!language.empty() && r.label != language) continue;
    f.levels[r.num].stopped -= r.n;
  }
  return f;
}

View FunnelView(Storage& db, int64_t today, const ViewQuery& q) {
  const FunnelRows totals = FunnelCounts(db, today);
  const Funnel f = FunnelOf(totals, q.language);
  View v{"funnel",
         "Level funnel",
         "Players who reached each level (their sessions show them on it or further) and those who stopped there: "
         "on it with no progress for 7 days." +
             std::string(q.language.empty() ? " All languages." : " Language: " + q.language + "."),
         {},
         "",
         {}};
  v.choices.emplace_back("All languages", ViewLink("funnel", {}));
  for (const auto& lang : f.languages) v.choices.emplace_back(lang, ViewLink("funnel", {lang, std::nullopt}));
  ViewTable levels{"levels", "Per level", {"Level", "Reached", "On it now", "Stopped there", "Stopped share"}, {}, {}};
  ViewTable drops{"drops", "Steepest drops", {"Level", "Reached", "Stopped there", "Stopped share"}, {}, {}};
  Chart chart{"bar", {}};
  std::vector<int64_t> reached_data, stopped_data;
  struct Drop {
    int64_t level, reached, stopped;
  };
  std::vector<Drop> all;
  // The ends of the map may be read only when it has an entry. With no players the tables and the
  // chart stay empty.
  if (!f.levels.empty()) {
    // From the first level on: every player reached the levels below the
    // lowest one anybody is on now.
    for (int64_t level = std::min<int64_t>(-1, f.levels.begin()->first); level <= f.levels.rbegin()->first; ++level) {
      // The loop runs over numbers, not over the map, so a level that nobody is on gets a row as
      // well, with zeros for those on it and stopped.
      const auto it = f.levels.find(level);
      const AtLevel at = it == f.levels.end() ? AtLevel{} : it->second;
      const int64_t reached = f.Reached(level);
      levels.rows.push_back({Num(level), Num(reached), Num(at.on), Num(at.stopped), Share(at.stopped, reached)});
      // The links match the rows by position, so each row pushed needs exactly one.
      levels.first_links.push_back(ViewLink("level", {"", level}));
      chart.labels.push_back(Num(level));
      reached_data.push_back(reached);
      stopped_data.push_back(at.stopped);
      if (at.stopped > 0) all.push_back({level, reached, at.stopped});
    }
  }
  // Steepest: the largest share of those who reached the level stopped
  // there; more players first on equal shares.
  std::sort(all.begin(), all.end(), [](const Drop& a, const Drop& b) {
    // Compares the two shares by cross-multiplying, without rounding: for 3 of 10 against 2 of 5,
    // 15 is less than 20, so the second goes first. This needs positive values of `reached`, which
    // hold because a level with stopped players was reached by at least those. The 128-bit product
    // cannot overflow.
    const auto lhs = static_cast<__int128>(a.stopped) * b.reached;
    const auto rhs = static_cast<__int128>(b.stopped) * a.reached;
    if (lhs != rhs) return lhs > rhs;
    if (a.stopped != b.stopped) return a.stopped > b.stopped;
    // The level settles the remaining ties, so the same data gives the same order and the same
    // cut.
    return a.level < b.level;
  });
  // Cut after sorting, or the steepest ones might be lost.
  if (all.size() > kSteepestDrops) all.resize(kSteepestDrops);
  for (const auto& d : all) {
    drops.rows.push_back({Num(d.level), Num(d.reached), Num(d.stopped), Share(d.stopped, d.reached)});
    drops.first_links.push_back(LevelPageLink(d.level));
  }
  chart.Add("Reached", reached_data, kBlue);
  chart.Add("Stopped there", stopped_data, kRed);
  v.chart = chart.Json();
  v.tables.push_back(std::move(drops));
  v.tables.push_back(std::move(levels));
  return v;
}

// Players who used each hint kind per level.
std::map<int64_t, std::map<std::string, int64_t>> HintPlayers(Storage& db) {
  std::map<int64_t, std::map<std::string, int64_t>> out;
  // The outer key is the level and the inner one the hint kind; rows that share both are added up.
  for (const auto& r : db.AnalyticsCounts(series::kHintPlayers, 0, 0)) out[r.num][r.label] += r.n;
  return out;
}

View DifficultyView(Storage& db, int64_t today) {
  const Funnel f = FunnelOf(FunnelCounts(db, today), "");
  const auto times = LevelTimes(db.AnalyticsCounts(series::kLevelTime, 0, 0));
  const auto hints = HintPlayers(db);
  View v{"difficulty",
         "Difficulty per level",
         "Time on the level from its first finishes (the level-finish events), in seconds: median and 90th "
         "percentile. Hint shares: players who used the hint kind on the level, of those who reached it. Flagged: "
         "a median more than twice that of the neighbouring levels.",
         {},
         "",
         {}};
  // Points into `times`, which therefore must not change while this map is in use.
  std::map<int64_t, const LevelTime*> by_level;
  for (const auto& t : times) by_level[t.level] = &t;
  // Levels come from both sources. One where hints were used but that nobody has finished gets a
  // row too, with 0 finishes and no times.
  std::set<int64_t> levels;
  for (const auto& t : times) levels.insert(t.level);
  for (const auto& [level, _] : hints) levels.insert(level);
  ViewTable table{"levels",
                  "Per level",
                  {"Level", "Reached", "Finishes", "Median s", "90th percentile s", "Reveal hint share",
                   "Remove hint share", "Flag"},
                  {},
                  {}};
  Chart chart{"line", {}};
  std::vector<int64_t> medians, p90s;
  for (const int64_t level : levels) {
    // count is asked first because operator[] would add a null entry for a level without times.
    const LevelTime* t = by_level.count(level) ? by_level[level] : nullptr;
    const int64_t reached = f.Reached(level);
    const auto h = hints.find(level);
    const auto used = [&](const char* kind) {
      if (h == hints.end()) return int64_t{0};
      const auto k = h->second.find(kind);
      return k == h->second.end() ? int64_t{0} : k->second;
    };
    table.rows.push_back({Num(level), Num(reached), t ? Num(t->finishes) : "0", t ? Num(t->median) : "",
                          t ? Num(t->p90) : "", Share(used("reveal"), reached), Share(used("remove"), reached),
                          t && t->flagged ? "far above its neighbours" : ""});
    table.first_links.push_back(ViewLink("level", {"", level}));
    // The chart leaves out levels without finishes, as a zero there would look like a level solved
    // at once. The label and both values are pushed together to stay aligned.
    if (t) {
      chart.labels.push_back(Num(level));
      medians.push_back(t->median);
      p90s.push_back(t->p90);
    }
  }
  chart.Add("Median s", medians, kBlue);
  chart.Add("90th percentile s", p90s, kAmber);
  v.chart = chart.Json();
  v.tables.push_back(std::move(table));
  return v;
}

View LevelView(Storage& db, int64_t today, int64_t level) {
  const FunnelRows totals = FunnelCounts(db, today);
  const Funnel all = FunnelOf(totals, "");
  View v{"level",
         "Level " + Num(level),
         "The level's place in the funnel, its time and its hints; its word and pictures are on the level's page.",
         {},
         "",
         {}};
  v.choices.emplace_back("The level's page", LevelPageLink(level));
  v.choices.emplace_back("Funnel", ViewLink("funnel", {}));
  v.choices.emplace_back("Difficulty", ViewLink("difficulty", {}));
  ViewTable langs{
      "languages", "Players per language", {"Language", "Reached", "Stopped there", "Stopped share"}, {}, {}};
  for (const auto& lang : all.languages) {
    // A language in which nobody is on this level still gets its row: `reached` then counts its
    // players on later levels, and `stopped` is 0.
    const Funnel f = FunnelOf(totals, lang);
    const auto it = f.levels.find(level);
    const int64_t stopped = it == f.levels.end() ? 0 : it->second.stopped;
    langs.rows.push_back({DeviceText(lang), Num(f.Reached(level)), Num(stopped), Share(stopped, f.Reached(level))});
  }
  const auto it = all.levels.find(level);
  const int64_t stopped = it == all.levels.end() ? 0 : it->second.stopped;
  const int64_t reached = all.Reached(level);
  langs.rows.push_back({"All languages", Num(reached), Num(stopped), Share(stopped, reached)});
  ViewTable figures{"figures", "Figures", {"Figure", "Value"}, {}, {}};
  // Keeps its defaults when the level has no finishes; the times are then left blank below. The
  // full list is computed even for this one level, because the flag depends on the medians of the
  // neighbours.
  LevelTime time;
  for (const auto& t : LevelTimes(db.AnalyticsCounts(series::kLevelTime, 0, 0))) {
    if (t.level == level) time = t;
  }
  const auto hints = HintPlayers(db);
  const auto h = hints.find(level);
  const auto used = [&](const char* kind) {
    if (h == hints.end()) return int64_t{0};
    const auto k = h->second.find(kind);
    return k == h->second.end() ? int64_t{0} : k->second;
  };
  figures.rows = {{"Finishes", Num(time.finishes)},
                  {"Median s", time.finishes ? Num(time.median) : ""},
                  {"90th percentile s", time.finishes ? Num(time.p90) : ""},
                  {"Players who used the reveal hint", Num(used("reveal"))},
                  {"Reveal hint share", Share(used("reveal"), reached)},
                  {"Players who used the remove hint", Num(used("remove"))},
                  {"Remove hint share", Share(used("remove"), reached)},
                  {"Flag", time.flagged ? "far above its neighbours" : ""}};
  // The tables are pushed in the order they are meant to be listed in, the level's own figures
  // first.
  v.tables.push_back(std::move(figures));
  v.tables.push_back(std::move(langs));
  return v;
}

// Each day's value of `series` from `from` to `to` (one number per day).
std::map<int64_t, int64_t> PerDay(Storage& db, const char* name, int64_t from, int64_t to) {
  std::map<int64_t, int64_t> out;
  for (const auto& r : db.AnalyticsCounts(name, from, to)) out[r.day] += r.n;
  return out;
}

// find leaves the map as it is, and a key that is missing counts as 0.
int64_t At(const std::map<int64_t, int64_t>& m, int64_t key) {
  const auto it = m.find(key);
  return it == m.end() ? 0 : it->second;
}

View RetentionView(Storage& db, int64_t today) {
  // The + 1 makes today one of the 90 days: with today 100 the range is 11 to 100.
  const int64_t from = today - kDays + 1;
  const auto active = PerDay(db, series::kActive, from, today);
  const auto sessions = PerDay(db, series::kSessions, from, today);
  View v{"retention",
         "Retention",
         "Daily active players (a session or an event that day, by the device's UTC day) over 90 days; returns on "
         "day 1, 7 and 30 after each player's first active day, by that day's cohort.",
         {},
         "",
         {}};
  ViewTable daily{
      "daily", "Active players per day", {"Day", "Active players", "Sessions", "Sessions per player"}, {}, {}};
  Chart chart{"line", {}};
  std::vector<int64_t> dau;
  // Every day of the range gets a row and a chart point, days without activity included. The ratio
  // is blank on a day with no active players.
  for (int64_t d = from; d <= today; ++d) {
    daily.rows.push_back({DayText(d), Num(At(active, d)), Num(At(sessions, d)), Ratio(At(sessions, d), At(active, d))});
    chart.labels.push_back(DayText(d));
    dau.push_back(At(active, d));
  }
  chart.Add("Active players", dau, kBlue);
  std::reverse(daily.rows.begin(), daily.rows.end());     // newest first; the chart runs left to right
  std::map<int64_t, std::map<int64_t, int64_t>> cohorts;  // first day -> days later -> players
  for (const auto& r : db.AnalyticsCounts(series::kCohort, today - kCohortDays + 1, today)) {
    cohorts[r.day][r.num] += r.n;
  }
  // The headings and the cells of each row are made by the same loop over kReturnDays, so a return
  // day added there appears in both.
  CsvRow columns{"Install day", "Players"};
  for (const int k : kReturnDays) {
    columns.push_back("Day " + Num(k) + " returned");
    columns.push_back("Day " + Num(k) + " share");
  }
  ViewTable cohort_table{"cohorts", "Returns by install-day cohort", columns, {}, {}};
  for (auto it = cohorts.rbegin(); it != cohorts.rend(); ++it) {
    const auto& [first, returns] = *it;
    // The entry for 0 days later is the size of the cohort. Without it there is nothing to take a
    // share of, and the cohort is skipped.
    const int64_t size = At(returns, 0);
    if (size <= 0) continue;
    CsvRow row{DayText(first), Num(size)};
    for (const int k : kReturnDays) {
      // A return day still to come is left blank, since 0 would say that nobody returned. With
      // today 100, the cohort of day 95 shows day 1 (96) but not day 7 (102).
      const bool due = first + k <= today;
      row.push_back(due ? Num(At(returns, k)) : "");
      row.push_back(due ? Share(At(returns, k), size) : "");
    }
    cohort_table.rows.push_back(std::move(row));
  }
  v.chart = chart.Json();
  v.tables.push_back(std::move(cohort_table));
  v.tables.push_back(std::move(daily));
  return v;
}

// The economy's columns of one day or one variant.
struct Economy {
  std::map<std::string, int64_t> earned;
  int64_t spent = 0;
  int64_t granted = 0;
  int64_t used = 0;
  // The order of the cells must be that of EconomyColumns: the sources, then coins spent, hints
  // granted, hints used.
  CsvRow Row(std::string first) const {
    CsvRow row{std::move(first)};
    for (const char* s : kSources) row.push_back(Num(At(earned, s)));
    row.push_back(Num(spent));
    row.push_back(Num(granted));
    row.push_back(Num(used));
    return row;
  }
  // Inside the struct this hides the function of the same name above, which takes numbers as keys.
  static int64_t At(const std::map<std::string, int64_t>& m, const std::string& k) {
    const auto it = m.find(k);
    return it == m.end() ? 0 : it->second;
  }
};

// Must stay in step with Economy::Row. A source gets a column, there and here, by being listed in
// kSources.
CsvRow EconomyColumns(std::string first) {
  CsvRow c{std::move(first)};
  for (const char* s : kSources) c.push_back(std::string("Coins from ") + s);
  c.push_back("Coins spent on hints");
  c.push_back("Free hints granted");
  c.push_back("Free hints used");
  return c;
}

View EconomyView(Storage& db, int64_t today) {
  const int64_t from = today - kDays + 1;
  std::map<int64_t, Economy> days;
  std::map<std::string, Economy> variants;
  // Each row is added twice, under its day and under its variant, so the two tables split the same
  // totals in two ways. The three loops below do the same.
  for (const auto& r : db.AnalyticsCounts(series::kEarned, from, today)) {
    days[r.day].earned[r.label] += r.n;
    variants[r.variant].earned[r.label] += r.n;
  }
  for (const auto& r : db.AnalyticsCounts(series::kSpent, from, today)) {
    days[r.day].spent += r.n;
    variants[r.variant].spent += r.n;
  }
  for (const auto& r : db.AnalyticsCounts(series::kFreeGranted, from, today)) {
    days[r.day].granted += r.n;
    variants[r.variant].granted += r.n;
  }
  for (const auto& r : db.AnalyticsCounts(series::kFreeUsed, from, today)) {
    days[r.day].used += r.n;
    variants[r.variant].used += r.n;
  }
  View v{"economy",
         "Coin economy",
         "Coins earned per source and spent on hints per day over 90 days (hints at their prices as the "
         "level-finish event counts them, free ones included), free hints granted (chest, achievements) and used; "
         "then the same over the 90 days per reward variant.",
         {},
         "",
         {}};
  ViewTable variant_table{"variants", "Per reward variant, last 90 days", EconomyColumns("Variant"), {}, {}};
  for (const auto& [variant, e] : variants) variant_table.rows.push_back(e.Row(VariantText(variant)));
  ViewTable daily{"daily", "Per day", EconomyColumns("Day"), {}, {}};
  Chart chart{"bar", {}};
  chart.stacked = true;
  std::map<std::string, std::vector<int64_t>> earned;
  std::vector<int64_t> spent;
  for (int64_t d = from; d <= today; ++d) {
    const auto it = days.find(d);
    const Economy e = it == days.end() ? Economy{} : it->second;
    daily.rows.push_back(e.Row(DayText(d)));
    chart.labels.push_back(DayText(d));
    // One value per source and day, zero where nothing was earned, so that each series is as long
    // as the labels.
    for (const char* s : kSources) earned[s].push_back(Economy::At(e.earned, s));
    // Negative so that the stacked chart draws spending below the zero line: 120 coins spent
    // become -120 here, while the table shows 120.
    spent.push_back(-e.spent);
  }
  // One colour per entry of kSources, in its order. The loop below runs to the size of kSources,
  // so a source added there needs a colour here, or the read goes past the end.
  const char* colours[] = {kBlue, kGreen, kAmber, kPurple, kGrey};
  for (size_t i = 0; i < std::size(kSources); ++i) {
    chart.Add(std::string("From ") + kSources[i], earned[kSources[i]], colours[i]);
  }
  chart.Add("Spent on hints", spent, kRed);
  // Turned round once the chart has its values: the table starts with the newest day, the chart
  // with the oldest.
  std::reverse(daily.rows.begin(), daily.rows.end());
  v.chart = chart.Json();
  v.tables.push_back(std::move(variant_table));
  v.tables.push_back(std::move(daily));
  return v;
}

View DailyFeaturesView(Storage& db, int64_t today) {
  const int64_t from = today - kDays + 1;
  const auto quests = PerDay(db, series::kQuest, from, today);
  View v{"daily-features",
         "Daily features",
         "Daily quests completed per day (the day of the quest), chest claims per chest day number, and the "
         "players' current streaks of days in a row.",
         {},
         "",
         {}};
  ViewTable quest{"quests", "Daily quests completed", {"Day", "Completed"}, {}, {}};
  Chart chart{"bar", {}};
  std::vector<int64_t> data;
  // The table and the chart are filled together, so a day without a completed quest shows as 0 in
  // both.
  for (int64_t d = from; d <= today; ++d) {
    quest.rows.push_back({DayText(d), Num(At(quests, d))});
    chart.labels.push_back(DayText(d));
    data.push_back(At(quests, d));
  }
  chart.Add("Daily quests completed", data, kGreen);
  std::reverse(quest.rows.begin(), quest.rows.end());
  std::map<int64_t, int64_t> chest, streaks;
  // Both maps are keyed by the number in the row, a chest day or a streak's length, and being
  // ordered they give the tables their rising order.
  for (const auto& r : db.AnalyticsTotals(series::kChestDay, 0)) chest[r.num] += r.n;
  for (const auto& r : db.AnalyticsCounts(series::kStreak, 0, 0)) streaks[r.num] += r.n;
  ViewTable chest_table{"chest", "Chest claims per day number", {"Day number", "Claims"}, {}, {}};
  for (const auto& [day, n] : chest) chest_table.rows.push_back({Num(day), Num(n)});
  ViewTable streak_table{"streaks", "Streak lengths", {"Days in a row", "Players"}, {}, {}};
  for (const auto& [days, n] : streaks) streak_table.rows.push_back({Num(days), Num(n)});
  v.chart = chart.Json();
  v.tables.push_back(std::move(chest_table));
  v.tables.push_back(std::move(streak_table));
  v.tables.push_back(std::move(quest));
  return v;
}

}  // namespace

std::vector<LevelTime> LevelTimes(const std::vector<CountRow>& totals) {
  std::map<int64_t, std::vector<std::pair<int64_t, int64_t>>> dist;
  // Collects, for each level, pairs of a time and the number of finishes that took it.
  for (const auto& r : totals) dist[r.num].emplace_back(r.bucket, r.n);
  std::vector<LevelTime> out;
  for (auto& [level, d] : dist) {
    // Ranks are counted from the shortest time up, so the pairs must be in order of time. With 3
    // finishes at 10 and 1 at 20, the median is the 2nd of 4, which is 10, and the 90th percentile
    // the 4th, which is 20.
    std::sort(d.begin(), d.end());
    int64_t finishes = 0;
    for (const auto& [_, n] : d) finishes += n;
    // A level without finishes has no median; left in, it would also distort the comparison with
    // its neighbours.
    if (finishes <= 0) continue;
    out.push_back(LevelTime{level, finishes, NearestRank(d, 50), NearestRank(d, 90), false});
  }
  // A second pass, as it needs the medians of the levels after this one too. Neighbours are those
  // next to it in the list, so levels without finishes are passed over.
  for (size_t i = 0; i < out.size(); ++i) {
    std::vector<std::pair<int64_t, int64_t>> around;
    // The test before the subtraction keeps the unsigned index from wrapping round near the start.
    // At both ends of the list the window is simply shorter.
    for (size_t j = i >= kNeighbours ? i - kNeighbours : 0; j < std::min(out.size(), i + kNeighbours + 1); ++j) {
      // The level's own median stays out, or a high one would raise the measure it is held
      // against. Each neighbour counts once, however many finishes it has.
      if (j != i) around.emplace_back(out[j].median, 1);
    }
    if (around.size() < 2) continue;  // one neighbour alone says too little
    std::sort(around.begin(), around.end());
    // The comparison is strict: with neighbours at 20, 30 and 40 and a factor of 2, a median of 60
    // is not flagged and 61 is.
    out[i].flagged = out[i].median > kFlagFactor * NearestRank(around, 50);
  }
  return out;
}

// The suffix follows the name directly, ahead of the query. The first parameter takes "?" and the
// next "&", as in "/views/funnel?language=pt&level=5". The language is encoded but the name is
// not, so a name has to be fit for a path already.
std::string ViewLink(std::string_view name, const ViewQuery& query, std::string_view suffix) {
  std::string link = "/views/" + std::string(name) + std::string(suffix);
  std::string sep = "?";
  if (!query.language.empty()) {
    link += sep + "language=" + UrlEncode(query.language);
    sep = "&";
  }
  // Tests whether a level is given, not its value, so level 0 and negative ones are written too.
  if (query.level) link += sep + "level=" + std::to_string(*query.level);
  return link;
}

// An unknown name gives nullopt, while the level view without a level throws a 400, since there
// the view exists and the request is incomplete. The funnel reads the query's language and the
// level view its level; the other views ignore the query.
std::optional<View> BuildView(std::string_view name, Storage& db, int64_t today, const ViewQuery& query) {
  if (name == "funnel") return FunnelView(db, today, query);
  if (name == "difficulty") return DifficultyView(db, today);
  if (name == "retention") return RetentionView(db, today);
  if (name == "economy") return EconomyView(db, today);
  if (name == "daily-features") return DailyFeaturesView(db, today);
  if (name == "level") {
    if (!query.level) throw ApiError{400, "Which level? Add ?level=N."};
    return LevelView(db, today, *query.level);
  }
  return std::nullopt;
}

// Draws every canvas whose data-chart names a configuration on this server.
const char* const kViewsScript = R"JS('use strict';
document.querySelectorAll('canvas[data-chart]').forEach(async (canvas) => {
  const answer = await fetch(canvas.dataset.chart, { credentials: 'same-origin' });
  if (!answer.ok) return;
  const config = await answer.json();
  new Chart(canvas, config);
  canvas.dataset.drawn = 'yes';
});
)JS";

}  // namespace server
