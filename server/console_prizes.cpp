/*
 * Reads the posted prize form into a GameConfig, or throws ApiError 400 at the first field that is
 * missing or wrong. Each value goes through Required and then a check in Number or Prize, which
 * get a phrase naming the day or stage for the message. ChestField and StageField are the one
 * source of the field names.
 */
#include "server/console_prizes.h"

#include "server/api_common.h"
#include "server/parse_number.h"

namespace server {

namespace {

const std::string& Required(const Request& req, const std::string& name) {
  const std::string* v = req.Param(name);
  if (!v) throw ApiError{400, "The form lacks " + name + "."};
  return *v;
}

int Number(const Request& req, const std::string& name, int lo, int hi, const std::string& what) {
  const std::string& v = Required(req, name);
  // Text that is no int becomes lo - 1 and fails the range test: with lo 1, "abc" counts as 0. So
  // lo must be above INT_MIN.
  const int n = ParseNumber<int>(v).value_or(lo - 1);
  if (n < lo || n > hi) {
    throw ApiError{400,
                   what + " must be a whole number from " + std::to_string(lo) + " to " + std::to_string(hi) + "."};
  }
  return n;
}

Reward Prize(const Request& req, const std::string& type_field, const std::string& amount_field,
             const std::string& what) {
  const auto type = ParseBenefit(Required(req, type_field));
  if (!type) throw ApiError{400, what + ": unknown prize type."};
  return Reward{*type, Number(req, amount_field, 1, kMaxPrizeAmount, what + ": the amount")};
}

}  // namespace

std::string ChestField(int day, const char* part) { return "chest_" + std::to_string(day) + "_" + part; }

std::string StageField(int achievement, int stage, const char* part) {
  return "ach_" + std::to_string(achievement) + "_" + std::to_string(stage) + "_" + part;
}

GameConfig PrizeTablesFromForm(const Request& req, const GameConfig& current) {
  // Working on a copy leaves `current` untouched when a later field throws.
  GameConfig c = current;
  for (int day = 1; day <= GameConfig::kChestDays; ++day) {
    c.chest[static_cast<size_t>(day - 1)] =
        Prize(req, ChestField(day, "type"), ChestField(day, "amount"), "Chest day " + std::to_string(day));
  }
  for (auto& a : c.achievements) {
    for (int stage = 1; stage <= 3; ++stage) {
      const auto i = static_cast<size_t>(stage - 1);
      const std::string what = "Achievement " + std::to_string(a.id) + " stage " + std::to_string(stage);
      a.targets[i] = Number(req, StageField(a.id, stage, "target"), 1, INT32_MAX, what + ": the target");
      a.prizes[i] = Prize(req, StageField(a.id, stage, "type"), StageField(a.id, stage, "amount"), what);
    }
    // Equal targets are refused too: 10, 20, 20 fails.
    if (!(a.targets[0] < a.targets[1] && a.targets[1] < a.targets[2])) {
      throw ApiError{400, "Achievement " + std::to_string(a.id) + ": each stage's target must be above the last."};
    }
  }
  return c;
}

}  // namespace server
