#pragma once
// The achievement records: the local counters (LocalAchievementInfo in the
// LocalAchievementsData asset), the journal of counter changes waiting to be
// reported (RecordAchievement in the RecordsData asset), and one
// achievement as the backend reports it (AchievementInfo). Each is equal to
// another of its kind by its id, and hashes by it.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "game/achievements/achievement_type.h"
#include "game/core/benefit_type.h"
#include "platform/json_record.h"

namespace game {

struct LocalAchievementInfo {
  AchievementType Type{};
  int ID = 0;
  int Value = 0;
  // True: a change is reported as the amount added; false: as the new total.
  bool isCumulative = false;

  bool operator==(const LocalAchievementInfo& other) const { return ID == other.ID; }
};
PICTORA_JSON_RECORD(LocalAchievementInfo, Type, ID, Value, isCumulative)

struct LocalAchievementsData {
  std::vector<LocalAchievementInfo> LocalAchieveInfoList;

  // The first entry with that id (or type), or null.
  LocalAchievementInfo* FindAchievementInfoByID(int id);
  LocalAchievementInfo* FindAchievementInfoByType(AchievementType type);
};
PICTORA_JSON_RECORD(LocalAchievementsData, LocalAchieveInfoList)

// The built-in counter table: every id the game moves, all at 0, with the
// cumulative flags the backend's definitions use.
LocalAchievementsData BuiltInLocalAchievements();

struct RecordAchievement {
  AchievementType Type{};
  int AchievementID = 0;
  int Value = 0;
  // 36 characters, 8-4-4-4-12 lower-case hexadecimal digits; the backend
  // echoes it to confirm the entry and applies each one once.
  std::string OperationId;

  RecordAchievement() = default;  // an empty entry, to be read over
  // A new entry with a fresh random operation id.
  RecordAchievement(int achievementId, int value);

  bool operator==(const RecordAchievement& other) const { return OperationId == other.OperationId; }

  // A random (version 4) globally unique identifier.
  static std::string NewOperationId();
};
PICTORA_JSON_RECORD(RecordAchievement, Type, AchievementID, Value, OperationId)

struct RecordsData {
  std::vector<RecordAchievement> RecordsList;  // in the order the changes happened

  // The first entry with that operation id (exact comparison), or null.
  RecordAchievement* FindRecordByID(std::string_view operationId);
};
PICTORA_JSON_RECORD(RecordsData, RecordsList)

struct AchievementInfo {
  game::AchievementType AchievementType{};
  int ID = 0;
  int CurrentValue = 0;
  std::string DescriptionKey;  // "achievement_" + id
  std::vector<int> TargetValuesStages;
  std::vector<int> PrizesForStageCompletition;
  std::vector<BenefitType> BenefitTypes;
  int StageRecievedReward = 0;       // stages whose prize was claimed
  int StageCompletedByProgress = 0;  // stages the backend counts as reached

  bool operator==(const AchievementInfo& other) const { return ID == other.ID; }
  // The backend decides which stages are reached; the device only compares
  // the two stage counts.
  bool HasUnclaimedPrize() const { return StageRecievedReward < StageCompletedByProgress; }
};

}  // namespace game

template <>
struct std::hash<game::LocalAchievementInfo> {
  std::size_t operator()(const game::LocalAchievementInfo& a) const noexcept { return std::hash<int>{}(a.ID); }
};
template <>
struct std::hash<game::RecordAchievement> {
  std::size_t operator()(const game::RecordAchievement& r) const noexcept {
    return std::hash<std::string>{}(r.OperationId);
  }
};
template <>
struct std::hash<game::AchievementInfo> {
  std::size_t operator()(const game::AchievementInfo& a) const noexcept { return std::hash<int>{}(a.ID); }
};
