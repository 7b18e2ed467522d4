#pragma once
// The achievement records on the wire: the journal delivery's body and
// answer (AchievementSerialization) and the backend's list
// (AchievementSerialized), with the conversions the sender and receiver use.
// Both answers are bare JSON arrays, read wrapped as the single member of an
// object.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game/achievements/achievement_data.h"

namespace game {

struct AchievementSerialization {
  int id = 0;
  int value = 0;
  std::string operationId;
  bool isSuccess = false;  // true in the answer for each applied entry
};
PICTORA_JSON_RECORD(AchievementSerialization, id, value, operationId, isSuccess)

struct AchievementSerializationData {
  std::vector<AchievementSerialization> AchievementSerializationList;
};
PICTORA_JSON_RECORD(AchievementSerializationData, AchievementSerializationList)

struct AchievementSerialized {
  int id = 0;
  std::vector<int> achievementTargets;
  std::vector<int> benefits;
  std::vector<std::string> benefitTypes;
  int currentValue = 0;
  int stageCompletedByProgress = 0;
  int receivedBenefitStage = 0;
  bool isCumulative = false;  // not used by the device
};
PICTORA_JSON_RECORD(AchievementSerialized, id, achievementTargets, benefits, benefitTypes, currentValue,
                    stageCompletedByProgress, receivedBenefitStage, isCumulative)

struct AchievementsRecievedData {
  std::vector<AchievementSerialized> AchievementsRecievedtList;
};
PICTORA_JSON_RECORD(AchievementsRecievedData, AchievementsRecievedtList)

// The claim answer: the stage the backend granted (its prize members are
// not read; the device pays the prize of the list it claimed from).
struct ClaimGranted {
  int id = 0;
  int stage = 0;
};
PICTORA_JSON_RECORD(ClaimGranted, id, stage)

namespace achievement_wire {

// Every achievement has this many stages; the screen shows three markers.
inline constexpr int STAGES = 3;

// The delivery body: the whole journal, in order, as a bare array with
// isSuccess false.
std::string JournalBody(const RecordsData& journal);

// Removes from the journal each entry the answer marks as applied; an
// operation id that matches no entry is ignored. Returns how many were
// removed, or nullopt (and removes nothing) for an unreadable answer.
std::optional<int> RemoveConfirmed(RecordsData& journal, std::string_view answer);

// The backend's list as AchievementInfo records, or nullopt when it is
// unreadable: malformed JSON, a benefit kind that names no BenefitType, or an
// achievement without exactly three stages or with stage counts out of 0..3.
std::optional<std::vector<AchievementInfo>> ReadList(std::string_view answer);

bool AnyUnclaimed(const std::vector<AchievementInfo>& list);

}  // namespace achievement_wire
}  // namespace game
