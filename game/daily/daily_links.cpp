#include "game/daily/daily_links.h"

#include "game/core/seams.h"
#include "game/daily/daily_quest_manager.h"

namespace game {

// Without a daily quest manager the answers are those of a game without a
// daily quest: no answer, no new day, day number 0.
void InstallDailyLinks() {
  seams::daily.DailyAnswer = [] {
    auto* m = DailyQuestManager::Existing();
    return m ? m->GetCurrentDayAnswer() : std::string();
  };
  seams::daily.DailyCheckIfNewDay = [](const std::string& time) {
    auto* m = DailyQuestManager::Existing();
    return m && m->CheckIfNewDay(time);
  };
  seams::daily.DailyCurrentDayNumber = [] {
    auto* m = DailyQuestManager::Existing();
    return m ? m->CurrentDayNumber : 0;
  };
  seams::daily.DailySaveTimeLastQuestCompleted = [](const std::string& time) {
    if (auto* m = DailyQuestManager::Existing()) m->SaveTimeLastQuestCompleted(time);
  };
  seams::daily.DailyOnDailyEventCompleted = [] {
    if (auto* m = DailyQuestManager::Existing()) m->OnDailyEventCompleted();
  };
}

}  // namespace game
