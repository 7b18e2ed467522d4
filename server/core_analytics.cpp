#include "server/core_analytics.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <tuple>

#include "server/parse_number.h"

namespace server {

namespace {

using json = nlohmann::json;

constexpr const char* kReveal = "reveal";
constexpr const char* kRemove = "remove";

int64_t UtcDayOfSeconds(int64_t seconds) { return seconds / 86400; }

// The integer list `name` of a session record (checked when it arrived).
std::vector<int64_t> IntList(const json& record, const char* name) {
  std::vector<int64_t> out;
  const auto it = record.find(name);
  if (it == record.end() || !it->is_array()) return out;
  for (const auto& v : *it) {
    if (v.is_number_integer()) out.push_back(v.get<int64_t>());
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

// An event's parameters as sent: [name, value] pairs, a value a text or an
// integer; `Number` reads either as an integer, nullopt when absent or not one.
class EventParameters {
 public:
  explicit EventParameters(const std::string& text) : pairs_(json::parse(text, nullptr, false)) {}
  std::optional<int64_t> Number(std::string_view name) const {
    const json* v = Find(name);
    if (!v) return std::nullopt;
    if (v->is_number_integer()) return v->get<int64_t>();
    if (v->is_string()) return ParseNumber<int64_t>(v->get_ref<const std::string&>());
    return std::nullopt;
  }
  std::string Text(std::string_view name) const {
    const json* v = Find(name);
    return v && v->is_string() ? v->get<std::string>() : std::string();
  }

 private:
  const json* Find(std::string_view name) const {
    if (!pairs_.is_array()) return nullptr;
    for (const auto& pair : pairs_) {
      if (pair.is_array() && pair.size() == 2 && pair[0].is_string() && pair[0].get_ref<const std::string&>() == name) {
        return &pair[1];
      }
    }
    return nullptr;
  }
  json pairs_;
};

// A player's facts with the counters a write moves, saved together.
struct Rollup {
  RollupStore& store;
  int64_t player;
  std::optional<AnalyticsPlayer> loaded;
  AnalyticsPlayer p;
  std::vector<CountDelta> counts;

  Rollup(RollupStore& s, int64_t id)
      : store(s), player(id), loaded(s.LoadPlayer(id)), p(loaded.value_or(AnalyticsPlayer{})) {}

  void Count(const char* name, int64_t day, int64_t num, int64_t n, std::string label = "", std::string variant = "") {
    counts.push_back(CountDelta{name, day, num, 0, std::move(label), std::move(variant), n});
  }

  // The player active on `day`: each day counts once per player, in the
  // daily active players and as a return to the player's cohort (the first
  // active day). A day earlier than the first one seen (offline play sent
  // late) moves the player to that day's cohort with the returns it has.
  void Active(int64_t day) {
    const bool new_day = store.MarkActive(player, day);
    if (new_day) Count(series::kActive, day, 0, 1);
    if (!loaded) {
      p.first_day = day;
      CountCohort(day, +1);
      return;
    }
    if (!new_day) return;
    if (day < p.first_day) {
      CountCohort(p.first_day, -1);
      p.first_day = day;
      CountCohort(day, +1);
      return;
    }
    for (const int k : kReturnDays) {
      if (day - p.first_day == k) Count(series::kCohort, p.first_day, k, 1);
    }
  }

  // The cohort of `first_day` with the player's returns to it, by `sign`.
  void CountCohort(int64_t first_day, int sign) {
    Count(series::kCohort, first_day, 0, sign);
    for (const int k : kReturnDays) {
      if (store.WasActive(player, first_day + k)) Count(series::kCohort, first_day, k, sign);
    }
  }

  // The player on their level, by `sign`.
  void CountFunnel(int sign) {
    Count(series::kFunnel, 0, p.level, sign, p.language);
    Count(series::kFunnelDay, p.level_day, p.level, sign, p.language);
  }

  void Save() {
    store.AddCounts(counts);
    store.SavePlayer(player, p);
  }
  void SaveCounts() { store.AddCounts(counts); }
};

// Counts each level of `levels` above `*counted` as one more player who used
// hint `kind` there, and raises `*counted`. Regular levels are played in
// order, so a level at or below it was counted in an earlier session.
void CountHintLevels(Rollup& r, const std::vector<int64_t>& levels, const char* kind, int64_t* counted) {
  for (const int64_t level : levels) {
    if (level <= *counted) continue;
    r.Count(series::kHintPlayers, 0, level, 1, kind);
    *counted = level;
  }
}

}  // namespace

void RollUpSession(RollupStore& store, int64_t player, const SessionRow& session) {
  Rollup r(store, player);
  const int64_t day = UtcDayOfSeconds(session.start_date);
  r.Active(day);
  r.Count(series::kSessions, day, 0, 1);

  const json record = json::parse(session.record_json, nullptr, false);
  const std::vector<int64_t> completed = IntList(record, "completedLevels");
  // On the level after the highest solved one; a session that solved none
  // shows the player at least on the first level.
  const int64_t level = std::max<int64_t>(-1, completed.empty() ? -1 : completed.back() + 1);
  if (r.p.level == kNoLevel || level > r.p.level) {
    if (r.p.level != kNoLevel) r.CountFunnel(-1);
    r.p.level = level;
    r.p.level_day = day;
    r.p.language = session.language;
    r.CountFunnel(+1);
  }
  CountHintLevels(r, IntList(record, "hintsRevealOnLevels"), kReveal, &r.p.reveal_level);
  CountHintLevels(r, IntList(record, "hintsRemoveOnLevels"), kRemove, &r.p.remove_level);
  r.Save();
}

void RollUpEvent(RollupStore& store, int64_t player, const AnalyticsEventRow& event) {
  Rollup r(store, player);
  const int64_t day = UtcDayOfMillis(event.time_ms);
  r.Active(day);
  if (!event.variant.empty()) r.p.variant = event.variant;
  const std::string& variant = r.p.variant;

  if (event.name == "KVR_FINISH" && event.level) {
    const EventParameters params(event.parameters_json);
    const int64_t level = *event.level;
    if (params.Text("kvr_level_repeat") != "repeat") {
      r.Count(series::kLevelTime, 0, level, 1);
      r.counts.back().bucket = TimeBucket(params.Number("kvr_time").value_or(0));
    }
    // The event's coin change is the level's prize less the hints at their
    // prices: the two parts are told apart again here.
    const int64_t hints = (params.Text("hint_clear") == "1" && level > 0 ? kCoinsForRemoveLetters : 0) +
                          std::max<int64_t>(0, params.Number("hint_letter").value_or(0)) * kCoinsForRevealLetter;
    const int64_t prize = params.Number("kvr_balance_mod").value_or(-hints) + hints;
    if (prize != 0) r.Count(series::kEarned, day, 0, prize, "levels", variant);
    if (hints != 0) r.Count(series::kSpent, day, 0, hints, "hints", variant);
  } else if (event.name == "KVR_REWARDED") {
    r.Count(series::kEarned, day, 0, kCoinsForRewardedVideo, "videos", variant);
  }
  r.Save();
}

namespace {
// The opening time of the daily quest an upload newly completes, if any.
std::optional<int64_t> NewlyCompletedQuest(const std::optional<ProgressRecord>& before, const ProgressRecord& after) {
  if (after.completed_quest.empty() || (before && before->completed_quest == after.completed_quest)) return {};
  const auto at = ParseNumber<int64_t>(after.completed_quest);
  if (!at || *at < 0) return {};
  return at;
}

bool StreakMoved(const std::optional<ProgressRecord>& before, const ProgressRecord& after) {
  return !before || before->days_in_row != after.days_in_row;
}
}  // namespace

bool ProgressRollsUp(const std::optional<ProgressRecord>& before, const ProgressRecord& after) {
  return NewlyCompletedQuest(before, after) || StreakMoved(before, after) ||
         (before && (before->reveal_hints > after.reveal_hints || before->remove_hints > after.remove_hints));
}

void RollUpProgress(RollupStore& store, int64_t player, const std::optional<ProgressRecord>& before,
                    const ProgressRecord& after, int64_t day) {
  Rollup r(store, player);
  const std::string& variant = r.p.variant;
  // The quest time is that of its opening: the completion counts on that day.
  if (const auto at = NewlyCompletedQuest(before, after)) {
    r.Count(series::kQuest, UtcDayOfSeconds(*at), 0, 1);
    r.Count(series::kEarned, UtcDayOfSeconds(*at), 0, kCoinsForDailyQuest, "daily", variant);
  }
  if (before) {
    if (before->reveal_hints > after.reveal_hints) {
      r.Count(series::kFreeUsed, day, 0, before->reveal_hints - after.reveal_hints, kReveal, variant);
    }
    if (before->remove_hints > after.remove_hints) {
      r.Count(series::kFreeUsed, day, 0, before->remove_hints - after.remove_hints, kRemove, variant);
    }
  }
  if (StreakMoved(before, after)) {
    if (before) r.Count(series::kStreak, 0, before->days_in_row, -1);
    r.Count(series::kStreak, 0, after.days_in_row, 1);
  }
  r.SaveCounts();
}

void RollUpClaim(RollupStore& store, int64_t player, const ClaimFacts& claim, int64_t day) {
  Rollup r(store, player);
  const std::string& variant = r.p.variant;
  if (claim.benefit_type == "COINS") {
    r.Count(series::kEarned, day, 0, claim.amount, claim.source, variant);
  } else {
    r.Count(series::kFreeGranted, day, 0, claim.amount, claim.benefit_type == "FREE_HINT_REMOVE" ? kRemove : kReveal,
            variant);
  }
  if (claim.chest_day > 0) r.Count(series::kChestDay, day, claim.chest_day, 1);
  r.SaveCounts();
}

std::optional<AnalyticsPlayer> RollupBatch::LoadPlayer(int64_t player) {
  const auto it = players_.find(player);
  if (it != players_.end()) return it->second;
  return players_[player] = store_.LoadPlayer(player);
}

void RollupBatch::SavePlayer(int64_t player, const AnalyticsPlayer& facts) {
  players_[player] = facts;
  changed_.insert(player);
}

void RollupBatch::AddCounts(const std::vector<CountDelta>& counts) {
  counts_.insert(counts_.end(), counts.begin(), counts.end());
}

void RollupBatch::Finish() {
  for (const int64_t player : changed_) store_.SavePlayer(player, *players_[player]);
  changed_.clear();
  store_.AddCounts(MergedCounts(std::move(counts_)));
  counts_.clear();
}

std::vector<CountDelta> MergedCounts(std::vector<CountDelta> counts) {
  const auto key = [](const CountDelta& c) { return std::tie(c.series, c.day, c.num, c.bucket, c.label, c.variant); };
  std::sort(counts.begin(), counts.end(), [&](const CountDelta& a, const CountDelta& b) { return key(a) < key(b); });
  std::vector<CountDelta> out;
  for (auto& c : counts) {
    if (!out.empty() && key(out.back()) == key(c)) {
      out.back().n += c.n;
    } else {
      out.push_back(std::move(c));
    }
  }
  std::erase_if(out, [](const CountDelta& c) { return c.n == 0; });
  return out;
}

int64_t TimeBucket(int64_t seconds) {
  if (seconds < 0) return 0;
  if (seconds < 300) return seconds;
  if (seconds < 1800) return seconds - seconds % 10;
  if (seconds < 21600) return seconds - seconds % 60;
  return 21600;
}

int64_t NearestRank(const std::vector<std::pair<int64_t, int64_t>>& sorted, int percent) {
  int64_t total = 0;
  for (const auto& [_, n] : sorted) total += n;
  if (total <= 0) return 0;
  const int64_t rank = std::max<int64_t>(1, (percent * total + 99) / 100);  // in integers: 0.9 * 10 is not 9
  int64_t seen = 0;
  for (const auto& [value, n] : sorted) {
    seen += n;
    if (seen >= rank) return value;
  }
  return sorted.back().first;
}

}  // namespace server
