#include "game/achievements/achievement_observer.h"

#include "engine/debug.h"
#include "game/achievements/achievements_sender.h"
#include "game/core/game_constants.h"
#include "game/core/seams.h"
#include "platform/preferences.h"

namespace game {

using platform::PlayerPrefs;

namespace {
// The counters answer the whole game, from the splash on (a restored
// progress record moves them before the main scene is up), so the links
// are installed once and find or create the observer when called.
const bool kLinksInstalled = [] {
  seams::ChangeAchivementValue = [](int id, int delta) {
    if (auto* o = AchievementObserver::Instance()) o->ChangeAchivementValue(id, delta);
  };
  seams::SetAchivementValue = [](int id, int value) {
    if (auto* o = AchievementObserver::Instance()) o->SetAchivementValue(id, value);
  };
  seams::ResetAllAchievements = [] {
    if (auto* o = AchievementObserver::Instance()) o->ResetAllAchievements();
  };
  seams::JournalGainsBeforeSync = [] {
    if (auto* o = AchievementObserver::Instance()) o->JournalGainsBeforeSync();
  };
  seams::AchievementValue = [](int id) {
    auto* o = AchievementObserver::Instance();
    return o ? o->GetValue(id) : 0;
  };
  return true;
}();
}  // namespace

void AchievementObserver::Awake() {
  engine::DontDestroyOnLoad(gameObject());
  LoadAchievementsData();
}

void AchievementObserver::LoadAchievementsData() {
  // A stored text always wins over the built-in content; a missing one is
  // written from the assets (reading both first, so that neither stored
  // text is overwritten by the other's absence).
  const bool countersStored = PlayerPrefs::HasKey(LOCAL_ACHIEVEMENTS_KEY);
  const bool journalStored = PlayerPrefs::HasKey(RECORDS_KEY);
  if (countersStored && !platform::FromStoredJson(PlayerPrefs::GetString(LOCAL_ACHIEVEMENTS_KEY), LocalAchievementsData,
                                                  "Achievements: the stored counters"))
    engine::Debug::LogError("Achievements: the stored counters are unreadable; the built-in table stands");
  if (journalStored &&
      !platform::FromStoredJson(PlayerPrefs::GetString(RECORDS_KEY), RecordsDB, "Achievements: the stored journal"))
    engine::Debug::LogError("Achievements: the stored journal is unreadable");
  if (!countersStored || !journalStored) SaveAchievementsData();
}

void AchievementObserver::SaveAchievementsData() {
  const std::string counters = platform::ToJson(LocalAchievementsData);
  const std::string journal = platform::ToJson(RecordsDB);
  PlayerPrefs::SetStrings({{LOCAL_ACHIEVEMENTS_KEY, counters}, {RECORDS_KEY, journal}});
}

void AchievementObserver::ChangeAchivementValue(int achId, int value) {
  LocalAchievementInfo* counter = LocalAchievementsData.FindAchievementInfoByID(achId);
  if (!counter) return;
  counter->Value += value;
  if (!seams::Ask(seams::ProgressSynchronized, false)) {
    // Before the first synchronisation a change stays on the device.
    SaveAchievementsData();
    return;
  }
  Journal(achId, counter->isCumulative ? value : counter->Value);
}

void AchievementObserver::SetAchivementValue(int achId, int value) {
  LocalAchievementInfo* counter = LocalAchievementsData.FindAchievementInfoByID(achId);
  if (!counter) return;
  counter->Value = value;
  Journal(achId, value);
}

void AchievementObserver::JournalGainsBeforeSync() {
  // Until the first synchronisation no cumulative change is journaled, so
  // such a counter's value is exactly what it gained meanwhile.
  bool any = false;
  for (const auto& counter : LocalAchievementsData.LocalAchieveInfoList) {
    if (!counter.isCumulative || counter.Value == 0) continue;
    RecordsDB.RecordsList.emplace_back(counter.ID, counter.Value);
    any = true;
  }
  if (!any) return;
  SaveAchievementsData();
  StartCoroutine(SetServerFlag());
}

void AchievementObserver::Journal(int achId, int value) {
  RecordsDB.RecordsList.emplace_back(achId, value);
  SaveAchievementsData();
  StartCoroutine(SetServerFlag());
}

engine::Routine AchievementObserver::SetServerFlag() {
  co_await engine::NextFrame();
  if (auto* sender = AchievementsSender::Instance()) sender->SetDataIsChanged(true);
}

void AchievementObserver::ResetAllAchievements() {
  for (auto& counter : LocalAchievementsData.LocalAchieveInfoList)
    counter.Value = counter.Type == AchievementType::CURRENT_COINS_AMOUNT ? GameConstants::COINS_AT_START() : 0;
  RecordsDB.RecordsList.clear();
  SaveAchievementsData();
}

int AchievementObserver::GetValue(int achId) const {
  for (const auto& counter : LocalAchievementsData.LocalAchieveInfoList)
    if (counter.ID == achId) return counter.Value;
  return 0;
}

}  // namespace game
