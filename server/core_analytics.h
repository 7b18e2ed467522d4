#pragma once
// The roll-ups behind the console's views of play, kept up to date as
// session records, analytics events, progress uploads and claims arrive, so
// that no view reads the raw rows. Everything lands in counters
// (`CountDelta`, summed into `AnalyticsCounts` by series, day, number,
// bucket, label and variant) and in one row of facts per player
// (`AnalyticsPlayer`). The rules are here; a storage only supplies
// `RollupStore` inside its own transaction.
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "server/storage.h"

namespace server {

// The counter series, with what their columns mean.
namespace series {
// Players on each level now (day 0, num level, label language), and the
// same per day they reached it (day reached), so that those who reached it
// lately (and have not stopped) are a few days' counters, not all of them.
inline constexpr const char* kFunnel = "funnel";
inline constexpr const char* kFunnelDay = "funnel_day";
inline constexpr const char* kLevelTime = "level_time";  // day 0, num level, bucket seconds: first finishes
inline constexpr const char* kHintPlayers = "hint";      // day 0, num level, label hint kind: players who used it
inline constexpr const char* kActive = "active";         // day: players active
inline constexpr const char* kSessions = "sessions";     // day: sessions started
inline constexpr const char* kCohort = "cohort";         // day first active, num days later (0 = cohort size)
inline constexpr const char* kEarned = "coins_earned";   // day, label source, variant: coins
inline constexpr const char* kSpent = "coins_spent";     // day, label source, variant: coins
inline constexpr const char* kFreeGranted = "free_hints_granted";  // day, label hint kind, variant
inline constexpr const char* kFreeUsed = "free_hints_used";        // day, label hint kind, variant
inline constexpr const char* kQuest = "daily_quest";               // day of the quest: completions
inline constexpr const char* kChestDay = "chest_day";              // day claimed, num chest day number: claims
inline constexpr const char* kStreak = "streak";                   // day 0, num days in a row: players with it now
}  // namespace series

// The days after the first active day at which a return counts.
inline constexpr int kReturnDays[] = {1, 7, 30};

// Coins the game pays outside the level events.
inline constexpr int kCoinsForRewardedVideo = 10;
inline constexpr int kCoinsForDailyQuest = 16;
// Hint prices, as the level-finish event prices them (free hints included).
inline constexpr int kCoinsForRemoveLetters = 80;
inline constexpr int kCoinsForRevealLetter = 60;

// Below any level (the tutorial's first is -1): not in the funnel yet.
inline constexpr int64_t kNoLevel = -1000;

struct CountDelta {
  std::string series;
  int64_t day = 0;
  int64_t num = 0;
  int64_t bucket = 0;
  std::string label;
  std::string variant;
  int64_t n = 0;
};

// What the roll-ups know of one player.
struct AnalyticsPlayer {
  int64_t first_day = 0;            // the first UTC day with a session or an event
  int64_t level = kNoLevel;         // the furthest level the sessions show the player on
  int64_t level_day = 0;            // the day of the session that showed it
  std::string language;             // that session's language
  std::string variant;              // the reward variant of the latest event that named one
  int64_t reveal_level = kNoLevel;  // the highest level whose reveal-hint use is counted
  int64_t remove_level = kNoLevel;  // the same for the remove hint
};

// The reads and writes the roll-ups make, all inside the storage's
// transaction of the write that brought the data.
class RollupStore {
 public:
  virtual ~RollupStore() = default;
  virtual std::optional<AnalyticsPlayer> LoadPlayer(int64_t player) = 0;
  virtual void SavePlayer(int64_t player, const AnalyticsPlayer& facts) = 0;
  // Records the player active on `day` (analytics_player_days); true when
  // that is new.
  virtual bool MarkActive(int64_t player, int64_t day) = 0;
  virtual bool WasActive(int64_t player, int64_t day) = 0;
  virtual void AddCounts(const std::vector<CountDelta>& counts) = 0;
};

// The roll-ups of one write over a storage's `RollupStore`: each player's
// facts loaded once and saved once, and the counters added once, merged
// (MergedCounts: one upsert per counter, in one order in every transaction,
// so that two writers never wait on each other's counters in opposite
// orders), when Finish is called at the end of the write.
class RollupBatch : public RollupStore {
 public:
  explicit RollupBatch(RollupStore& store) : store_(store) {}
  std::optional<AnalyticsPlayer> LoadPlayer(int64_t player) override;
  void SavePlayer(int64_t player, const AnalyticsPlayer& facts) override;
  bool MarkActive(int64_t player, int64_t day) override { return store_.MarkActive(player, day); }
  bool WasActive(int64_t player, int64_t day) override { return store_.WasActive(player, day); }
  void AddCounts(const std::vector<CountDelta>& counts) override;
  void Finish();

 private:
  RollupStore& store_;
  std::map<int64_t, std::optional<AnalyticsPlayer>> players_;  // as loaded, then as saved
  std::set<int64_t> changed_;
  std::vector<CountDelta> counts_;
};

// `counts` summed per counter, sorted by its key, without the ones that
// sum to 0.
std::vector<CountDelta> MergedCounts(std::vector<CountDelta> counts);

// Each is called once for a record newly stored (never for one skipped as
// sent before). `day` is the UTC day of the server's clock.
void RollUpSession(RollupStore& store, int64_t player, const SessionRow& session);
void RollUpEvent(RollupStore& store, int64_t player, const AnalyticsEventRow& event);
// Whether RollUpProgress counts anything for that upload: most uploads (a
// level, coins) move no counter, and need no transaction for the views.
bool ProgressRollsUp(const std::optional<ProgressRecord>& before, const ProgressRecord& after);
void RollUpProgress(RollupStore& store, int64_t player, const std::optional<ProgressRecord>& before,
                    const ProgressRecord& after, int64_t day);
void RollUpClaim(RollupStore& store, int64_t player, const ClaimFacts& claim, int64_t day);

// The bucket of a level time: whole seconds up to 5 minutes, then 10 s
// steps up to 30 minutes, then minutes up to 6 hours, then one bucket.
int64_t TimeBucket(int64_t seconds);

// The `percent` percentile (50 the median) of a distribution given as
// (value, count) sorted by value: the smallest value with at least
// ceil(percent / 100 * total) of the counts at or below it (nearest rank).
// 0 for an empty distribution.
int64_t NearestRank(const std::vector<std::pair<int64_t, int64_t>>& sorted, int percent);

}  // namespace server
