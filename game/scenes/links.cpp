#include "game/scenes/links.h"

#include "game/achievements/achievements_links.h"
#include "game/analytics/analytics_links.h"
#include "game/backend/backend_links.h"
#include "game/content/content_links.h"
#include "game/core/seams.h"
#include "game/daily/daily_links.h"
#include "game/gameplay/gameplay_links.h"
#include "game/localization/localization_links.h"
#include "game/progress/progress_links.h"

namespace game {

std::vector<std::string> InstallLinks() {
  InstallBackendLinks();       // seams::backend: AuthManager
  InstallContentLinks();       // seams::content: UpdatesManager, WordsDataManager
  InstallLocalizationLinks();  // seams::localization: LocalizationManager, TextLocalization, DropDownHelper
  InstallGameplayLinks();      // seams::gameplay: GamePlayManager, TutorialManager, the letter providers
  InstallAchievementLinks();   // seams::achievements: AchievementObserver
  InstallDailyLinks();         // seams::daily: DailyQuestManager
  InstallAnalyticsLinks();     // seams::analytics: RemoteConfigFetcher, ProgressionAnalytics
  InstallProgressLinks();      // seams::progress: ProgressManager, SessionManager, PlayersNameInitializer
  return seams::MissingLinks();
}

}  // namespace game
