#include "game/analytics/analytics_links.h"

#include "engine/application.h"
#include "game/analytics/remote_config_fetcher.h"
#include "game/core/seams.h"
#include "platform/analytics.h"
#include "platform/analytics_outbox.h"

namespace game {

void InstallAnalyticsLinks() {
  // The services are process-wide; a new run (the engine's reset between
  // tests) starts them afresh, as a new app start would.
  static const bool hooked = [] {
    engine::Application::Get().onReset.Subscribe([] {
      platform::AnalyticsService::Shared().Reset();
      platform::AnalyticsOutbox::Shared().Reset();
      platform::ProgressionAnalytics::Shared().Reset();
    });
    return true;
  }();
  static_cast<void>(hooked);
  seams::analytics.StartRewardVariantFetch = [] {
    if (auto* fetcher = RemoteConfigFetcher::Instance()) fetcher->StartFetch();
  };
  seams::analytics.RewardVariantDefined = [] { return RemoteConfigFetcher::ConfigDefined(); };
  seams::analytics.IsDefaultRewardConfig = [] { return RemoteConfigFetcher::IsDefaultConfig(); };
  seams::analytics.InitSecondAnalytics = [] { platform::ProgressionAnalytics::Shared().Initialize(); };
}

}  // namespace game
