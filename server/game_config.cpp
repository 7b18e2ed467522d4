/*
 * Holds the rewards of the daily chest and the achievements, and reads and writes them as JSON.
 * Defaults gives a complete configuration, and Parse lays a JSON text over a base, so a text needs
 * only what it changes. Load does this for a file over the defaults, and ToJson writes the whole
 * set in the form Parse reads. Bad input ends in std::runtime_error with a message naming the
 * entry, and no half-applied configuration is returned.
 */
#include "server/game_config.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

namespace server {

// These texts are what ToJson writes and ParseBenefit reads, so the two functions must change
// together. The return after the switch covers a value outside the enum.
const char* BenefitName(BenefitType type) {
  switch (type) {
    case BenefitType::COINS:
      return "COINS";
    case BenefitType::FREE_HINT_REMOVE:
      return "FREE_HINT_REMOVE";
    case BenefitType::FREE_HINT_REVEAL:
      return "FREE_HINT_REVEAL";
  }
  return "COINS";
}

// Case does not matter: "coins" is read as COINS. The lambda takes unsigned char because toupper
// is undefined for negative values other than EOF.
std::optional<BenefitType> ParseBenefit(const std::string& name) {
  std::string up = name;
  std::transform(up.begin(), up.end(), up.begin(), [](unsigned char c) { return std::toupper(c); });
  if (up == "COINS") return BenefitType::COINS;
  if (up == "FREE_HINT_REMOVE") return BenefitType::FREE_HINT_REMOVE;
  if (up == "FREE_HINT_REVEAL") return BenefitType::FREE_HINT_REVEAL;
  return std::nullopt;
}

// The pointer leads into this object's own list, so it must not outlive the configuration; an
// unknown id gives nullptr.
const AchievementDef* GameConfig::Achievement(int id) const {
  for (const auto& a : achievements) {
    if (a.id == id) return &a;
  }
  return nullptr;
}

// The achievement ids listed here are also the ones a configuration file may name, because Load
// parses over this set and Parse refuses ids its base lacks.
GameConfig GameConfig::Defaults() {
  using B = BenefitType;
  GameConfig c;
  c.chest = {Reward{B::COINS, 25}, Reward{B::FREE_HINT_REVEAL, 1}, Reward{B::COINS, 50}, Reward{B::FREE_HINT_REMOVE, 1},
             Reward{B::COINS, 75}, Reward{B::FREE_HINT_REVEAL, 2}, Reward{B::COINS, 200}};
  auto coins = [](int a) { return Reward{B::COINS, a}; };
  auto reveal = [](int a) { return Reward{B::FREE_HINT_REVEAL, a}; };
  auto remove = [](int a) { return Reward{B::FREE_HINT_REMOVE, a}; };
  // Each entry is an id, the cumulative flag, three ascending targets and the prize for each
  // target. Id 4 pays 30 coins at 10, 80 at 50 and 200 at 200.
  c.achievements = {
      {2, true, {3, 7, 30}, {coins(25), coins(50), coins(150)}},          // ENTER_GAME_TOTAL_DAYS
      {3, false, {3, 7, 14}, {reveal(1), reveal(2), reveal(3)}},          // ENTER_GAME_TOTAL_DAYS_IN_ROW
      {4, true, {10, 50, 200}, {coins(30), coins(80), coins(200)}},       // TOTAL_LEVELS_PASSED
      {5, true, {5, 25, 100}, {remove(1), remove(2), remove(3)}},         // LEVELS_NO_HINTS_PASSED
      {7, true, {5, 25, 100}, {coins(25), coins(60), coins(150)}},        // TOTAL_HINTS_USED
      {8, true, {5, 20, 50}, {remove(1), remove(2), remove(3)}},          // HINTS_REVEAL_LETTER_USED
      {9, true, {5, 20, 50}, {reveal(1), reveal(2), reveal(3)}},          // HINTS_REMOVE_LETTERS_USED
      {10, true, {100, 500, 2000}, {coins(20), coins(50), coins(150)}},   // TOTAL_COINS_COLLECTED
      {11, false, {300, 1000, 3000}, {reveal(1), reveal(2), reveal(3)}},  // CURRENT_COINS_AMOUNT
  };
  return c;
}

namespace {
// Well within int, so the cast at the end of ReadReward loses nothing.
constexpr long long kMaxPrize = 1000000;

// A prize the game can pay: a kind it knows and at least one of it (a
// prize of 0 or of another kind was recorded as claimed while the game
// showed the player the server-problem window).
Reward ReadReward(const nlohmann::json& type, const nlohmann::json& amount, const std::string& where) {
  // A key missing from the JSON arrives here as null and is refused by the type checks.
  if (!type.is_string()) throw std::runtime_error(where + ": benefitType must be a text");
  auto t = ParseBenefit(type.get<std::string>());
  if (!t) {
    throw std::runtime_error(where + ": unknown benefitType \"" + type.get<std::string>() +
                             "\" (COINS, FREE_HINT_REMOVE or FREE_HINT_REVEAL)");
  }
  if (!amount.is_number_integer()) throw std::runtime_error(where + ": benefitAmount must be an integer");
  // Read as long long so that the range is tested before the value is narrowed to int.
  const long long a = amount.get<long long>();
  if (a < 1 || a > kMaxPrize) {
    throw std::runtime_error(where + ": benefitAmount " + std::to_string(a) + " is outside 1.." +
                             std::to_string(kMaxPrize));
  }
  return Reward{*t, static_cast<int>(a)};
}
}  // namespace

GameConfig GameConfig::Load(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read configuration file " + path);
  std::stringstream ss;
  ss << in.rdbuf();
  // Parsed here only to name the path in the error; Parse reads the same text again for the
  // values.
  const auto j = nlohmann::json::parse(ss.str(), nullptr, false);
  if (!j.is_object()) throw std::runtime_error("configuration file " + path + " is not a JSON object");
  return Parse(ss.str(), Defaults());
}

std::string GameConfig::ToJson() const {
  // The ordered type keeps keys as inserted, where the plain one would sort them.
  nlohmann::ordered_json j;
  j["chest"] = nlohmann::ordered_json::array();
  for (const Reward& r : chest)
    j["chest"].push_back({{"benefitType", BenefitName(r.type)}, {"benefitAmount", r.amount}});
  j["achievements"] = nlohmann::ordered_json::array();
  for (const AchievementDef& a : achievements) {
    nlohmann::ordered_json e;
    e["id"] = a.id;
    e["isCumulative"] = a.cumulative;
    e["targets"] = a.targets;
    // Prizes are split into two parallel arrays, amounts and kinds, matched by index; Parse joins
    // them again.
    e["benefits"] = nlohmann::ordered_json::array();
    e["benefitTypes"] = nlohmann::ordered_json::array();
    for (const Reward& r : a.prizes) {
      e["benefits"].push_back(r.amount);
      e["benefitTypes"].push_back(BenefitName(r.type));
    }
    j["achievements"].push_back(e);
  }
  return j.dump();
}

// Changes are made to a copy, so a throw leaves the base as it was. Keys left out keep the base's
// values: {"achievements":[{"id":4,"targets":[20,60,200]}]} alters the targets of achievement 4
// and nothing else. If an id appears twice, the entries apply in order and the later one wins
// where both set a value.
GameConfig GameConfig::Parse(const std::string& text, const GameConfig& base) {
  const auto j = nlohmann::json::parse(text, nullptr, false);
  if (!j.is_object()) throw std::runtime_error("the configuration is not a JSON object");
  GameConfig c = base;
  if (auto it = j.find("chest"); it != j.end()) {
    // The chest is replaced as a whole: an entry has no day number, so its place in the array is
    // its day.
    if (!it->is_array() || it->size() != kChestDays) throw std::runtime_error("chest: 7 entries expected");
    for (size_t i = 0; i < kChestDays; ++i) {
      const auto& e = (*it)[i];
      if (!e.is_object()) throw std::runtime_error("chest: objects expected");
      c.chest[i] = ReadReward(e.value("benefitType", nlohmann::json()), e.value("benefitAmount", nlohmann::json()),
                              "chest day " + std::to_string(i + 1));
    }
  }
  if (auto it = j.find("achievements"); it != j.end()) {
    if (!it->is_array()) throw std::runtime_error("achievements: array expected");
    for (const auto& e : *it) {
      if (!e.is_object() || !e.contains("id") || !e["id"].is_number_integer()) {
        throw std::runtime_error("achievements: entries need an integer id");
      }
      const int id = e["id"].get<int>();
      // Points into the copy, so the writes below land in the result. An entry can change an
      // achievement but not add one.
      AchievementDef* def = nullptr;
      for (auto& a : c.achievements) {
        if (a.id == id) def = &a;
      }
      if (!def) throw std::runtime_error("achievements: unknown id " + std::to_string(id));
      const std::string where = "achievement " + std::to_string(id);
      if (e.contains("isCumulative")) {
        if (!e["isCumulative"].is_boolean()) throw std::runtime_error(where + ": isCumulative must be boolean");
        def->cumulative = e["isCumulative"].get<bool>();
      }
      if (e.contains("targets")) {
        const auto& t = e["targets"];
        if (!t.is_array() || t.size() != 3) throw std::runtime_error(where + ": 3 targets expected");
        for (size_t i = 0; i < 3; ++i) {
          if (!t[i].is_number_integer() || t[i].get<long long>() < 1) throw std::runtime_error(where + ": bad target");
          def->targets[i] = t[i].get<int>();
        }
        // Strictly ascending, so {5, 5, 10} is refused; StagesReached depends on this order for
        // its count to be a stage number.
        if (!(def->targets[0] < def->targets[1] && def->targets[1] < def->targets[2])) {
          throw std::runtime_error(where + ": targets must ascend");
        }
      }
      // Either key demands both, because amounts and kinds are paired by index: new amounts alone
      // are refused, even if the kinds stay the same.
      if (e.contains("benefits") || e.contains("benefitTypes")) {
        const auto& b = e.value("benefits", nlohmann::json());
        const auto& bt = e.value("benefitTypes", nlohmann::json());
        if (!b.is_array() || !bt.is_array() || b.size() != 3 || bt.size() != 3) {
          throw std::runtime_error(where + ": 3 benefits and 3 benefitTypes expected");
        }
        for (size_t i = 0; i < 3; ++i) def->prizes[i] = ReadReward(bt[i], b[i], where);
      }
    }
  }
  return c;
}

// Counts the targets met, and a target is met at equality. As they ascend, the count is also the
// highest stage reached: with {10, 50, 200}, 9 gives 0, 50 gives 2 and 1000 gives 3.
int StagesReached(const AchievementDef& def, long long value) {
  int n = 0;
  for (int t : def.targets) {
    if (value >= t) ++n;
  }
  return n;
}

}  // namespace server
