#pragma once
// The service's game configuration: the daily chest's reward table and the
// achievement definitions. The cumulative flags agree with the game's built-in
// counter table: counters that only ever grow are reported as
// amounts to add; the streak (3) and the coin balance (11) as totals.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "server/live.h"

namespace server {

enum class BenefitType { COINS = 0, FREE_HINT_REMOVE = 1, FREE_HINT_REVEAL = 2 };
const char* BenefitName(BenefitType type);
[[nodiscard]] std::optional<BenefitType> ParseBenefit(const std::string& name);  // ignores case

struct Reward {
  BenefitType type = BenefitType::COINS;
  int amount = 0;
};

struct AchievementDef {
  int id = 0;
  bool cumulative = true;
  std::array<int, 3> targets{};  // ascending
  std::array<Reward, 3> prizes{};
};

struct GameConfig {
  static constexpr int kChestDays = 7;
  std::array<Reward, kChestDays> chest;      // index 0 = day 1
  std::vector<AchievementDef> achievements;  // ordered by id

  const AchievementDef* Achievement(int id) const;

  static GameConfig Defaults();
  // Reads a JSON configuration file over the defaults ("chest": [{"benefitType","benefitAmount"} x7],
  // "achievements": [{"id","isCumulative","targets":[3],"benefits":[3],"benefitTypes":[3]}]).
  // Throws std::runtime_error with a message when the file is unreadable or invalid.
  static GameConfig Load(const std::string& path);
  // The same from JSON text, over `base`; throws std::runtime_error.
  static GameConfig Parse(const std::string& text, const GameConfig& base);
  // The whole configuration in the file's form (Parse gives it back).
  std::string ToJson() const;
};

// The configuration requests use, replaced whole by the console's prize
// tables.
using LiveGameConfig = Live<GameConfig>;

// Stages of an achievement reached by a counter value.
int StagesReached(const AchievementDef& def, long long value);

}  // namespace server
