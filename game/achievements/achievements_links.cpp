#include "game/achievements/achievements_links.h"

#include "game/achievements/achievement_observer.h"
#include "game/core/seams.h"

namespace game {

// The counters answer the whole game, from the splash on (a restored
// progress record moves them before the main scene is up), so the links
// find or create the observer when called.
void InstallAchievementLinks() {
  seams::achievements.ChangeAchivementValue = [](int id, int delta) {
    if (auto* o = AchievementObserver::Instance()) o->ChangeAchivementValue(id, delta);
  };
  seams::achievements.SetAchivementValue = [](int id, int value) {
    if (auto* o = AchievementObserver::Instance()) o->SetAchivementValue(id, value);
  };
  seams::achievements.ResetAllAchievements = [] {
    if (auto* o = AchievementObserver::Instance()) o->ResetAllAchievements();
  };
  seams::achievements.JournalGainsBeforeSync = [] {
    if (auto* o = AchievementObserver::Instance()) o->JournalGainsBeforeSync();
  };
  seams::achievements.AchievementValue = [](int id) {
    auto* o = AchievementObserver::Instance();
    return o ? o->GetValue(id) : 0;
  };
}

}  // namespace game
