/*
 * Settles the reward variant and stores it in the preferences, where the first stored name wins.
 * StartFetch ends at once if a name is stored, picks "base" for an install that already has a
 * saved level, and otherwise waits for the identity's outcome.
 */
#include "game/analytics/remote_config_fetcher.h"

#include "engine/application.h"
#include "engine/debug.h"
#include "engine/routine.h"
#include "game/backend/auth_manager.h"
#include "game/core/players_manager.h"
#include "game/core/seams.h"
#include "platform/analytics.h"
#include "platform/analytics_outbox.h"
#include "platform/preferences.h"

namespace game {

bool RemoteConfigFetcher::ConfigDefined() { return platform::PlayerPrefs::HasKey(KEY); }

bool RemoteConfigFetcher::IsDefaultConfig() { return GetSavedType() == DEFAULT; }

std::string RemoteConfigFetcher::GetSavedType() { return platform::PlayerPrefs::GetString(KEY, DEFAULT); }

void RemoteConfigFetcher::SaveType(const std::string& typeConfigToSave) {
  if (ConfigDefined()) return;
  platform::PlayerPrefs::SetString(KEY, typeConfigToSave);
  platform::AnalyticsService::Shared().SetUserProperty(USER_PROPERTY, typeConfigToSave);
}

void RemoteConfigFetcher::StartFetch() {
  if (ConfigDefined()) {
    engine::Debug::Log("Remote ConfigDefined");
    return;
  }
  if (platform::PlayerPrefs::HasKey(PlayersManager::CURRENT_LEVEL_KEY)) {
    engine::Debug::Log("Remote no need");
    SaveDefaultValues();
    return;
  }
  engine::Debug::Log("Remote InitializeFetch");
  // The object is passed as a parameter because a coroutine copies its parameters into its frame;
  // a capture would be lost with the temporary lambda at the first suspension.
  StartCoroutine([](RemoteConfigFetcher* self) -> engine::Routine {
    co_await engine::WaitUntil([] {
      return AuthManager::I && (AuthManager::I->IdentityPrepared() || AuthManager::I->IdentityPreparedError());
    });
    if (AuthManager::I->IdentityPreparedError()) self->SaveDefaultValues();
  }(this));
}

}  // namespace game
