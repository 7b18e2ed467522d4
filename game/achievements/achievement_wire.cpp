/*
 * Converts between the achievement records and the backend's bare JSON arrays. Outgoing, the
 * journal is serialized as an object and cut down to its array; incoming, an answer is wrapped
 * into an object before it is parsed. Confirmed entries then leave the journal by operation id,
 * while an achievement list is checked and converted as a whole.
 */
#include "game/achievements/achievement_wire.h"

#include <algorithm>

#include "engine/debug.h"

namespace game::achievement_wire {

namespace {
// Neither part is escaped or checked; member "A" with array "[7]" gives {"A":[7]}.
std::string Wrapped(std::string_view member, std::string_view array) {
  std::string text = "{\"";
  text += member;
  text += "\":";
  text += array;
  text += '}';
  return text;
}
}  // namespace

std::string JournalBody(const RecordsData& journal) {
  AchievementSerializationData data;
  data.AchievementSerializationList.reserve(journal.RecordsList.size());
  for (const auto& r : journal.RecordsList)
    data.AchievementSerializationList.push_back({r.AchievementID, r.Value, r.OperationId, false});
  // The serializer writes an object; its one member's array is the body.
  const std::string text = platform::ToJson(data);
  // The first bracket opens the list because the member name before it has none. For {"A":[7]}, 9
  // characters long, start is 5 and the length 9 - 1 - 5 = 3, which leaves [7] without the closing
  // brace.
  const std::size_t start = text.find('[');
  return text.substr(start, text.size() - 1 - start);
}

// The answer is parsed in full before the journal is touched. Matching by operation id rather than
// position keeps entries the answer does not mention, such as ones added after the body was built.
std::optional<int> RemoveConfirmed(RecordsData& journal, std::string_view answer) {
  AchievementSerializationData data;
  if (!platform::FromJson(Wrapped("AchievementSerializationList", answer), data)) return std::nullopt;
  int removed = 0;
  for (const auto& element : data.AchievementSerializationList) {
    if (!element.isSuccess) continue;
    auto& list = journal.RecordsList;
    auto found = std::find_if(list.begin(), list.end(),
                              [&](const RecordAchievement& r) { return r.OperationId == element.operationId; });
    // An id confirmed twice is counted once, as its entry is already gone the second time.
    if (found == list.end()) continue;
    list.erase(found);
    ++removed;
  }
  return removed;
}

std::optional<std::vector<AchievementInfo>> ReadList(std::string_view answer) {
  AchievementsRecievedData data;
  if (!platform::FromJson(Wrapped("AchievementsRecievedtList", answer), data)) return std::nullopt;
  std::vector<AchievementInfo> list;
  list.reserve(data.AchievementsRecievedtList.size());
  for (const auto& a : data.AchievementsRecievedtList) {
    const auto stages = static_cast<std::size_t>(STAGES);
    // The three arrays are parallel, one element per stage. One bad achievement rejects the whole
    // list, so callers never get a partial one.
    if (a.achievementTargets.size() != stages || a.benefits.size() != stages || a.benefitTypes.size() != stages ||
        a.receivedBenefitStage < 0 || a.receivedBenefitStage > STAGES || a.stageCompletedByProgress < 0 ||
        a.stageCompletedByProgress > STAGES) {
      engine::Debug::LogWarning("Achievements: achievement " + std::to_string(a.id) +
                                " does not have three stages with stage counts 0 to 3");
      return std::nullopt;
    }
    AchievementInfo info;
    info.AchievementType = static_cast<AchievementType>(a.id);
    info.ID = a.id;
    info.CurrentValue = a.currentValue;
    info.DescriptionKey = "achievement_" + std::to_string(a.id);
    info.TargetValuesStages = a.achievementTargets;
    info.PrizesForStageCompletition = a.benefits;
    for (const auto& name : a.benefitTypes) {
      auto kind = EnumUtil::ParseEnum<BenefitType>(name);
      if (!kind) {
        engine::Debug::LogWarning("Achievements: unknown benefit type \"" + name + "\"");
        return std::nullopt;
      }
      info.BenefitTypes.push_back(*kind);
    }
    info.StageRecievedReward = a.receivedBenefitStage;
    info.StageCompletedByProgress = a.stageCompletedByProgress;
    list.push_back(std::move(info));
  }
  return list;
}

// Stage counts of 1 claimed and 2 reached make an achievement unclaimed; an empty list gives
// false.
bool AnyUnclaimed(const std::vector<AchievementInfo>& list) {
  return std::any_of(list.begin(), list.end(), [](const AchievementInfo& a) { return a.HasUnclaimedPrize(); });
}

}  // namespace game::achievement_wire
