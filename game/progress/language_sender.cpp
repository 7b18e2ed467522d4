/*
 * Compares the current language with the last confirmed one on each frame and posts it when they
 * differ. Update applies the gates and starts Send, which stores the language under
 * LANGUAGE_SENT_KEY only after a 200 answer. After a failure the key is unchanged, so Update tries
 * again once _retry allows it.
 */
#include "game/progress/language_sender.h"

#include "engine/application.h"
#include "game/backend/auth_manager.h"
#include "game/config.h"
#include "game/core/enum_util.h"
#include "game/core/net_manager.h"
#include "game/core/players_manager.h"
#include "game/progress/progress_manager.h"
#include "platform/http.h"
#include "platform/preferences.h"

namespace game {

using platform::PlayerPrefs;

std::string BackendLanguageName(Language language) {
  // The cast carries the number over, so both enums must give a language the same value.
  return std::string(EnumUtil::ToString(static_cast<SystemLanguage>(static_cast<int>(language))));
}

void LanguageSender::Awake() { engine::DontDestroyOnLoad(gameObject()); }

void LanguageSender::Update() {
  if (_sending || !_retry.Ready() || !AuthManager::I || AuthManager::I->BackToken.empty() ||
      !NetManager::IsConnectionOK() || !ProgressManager::IsSynchronized())
    return;
  const std::string language = BackendLanguageName(PlayersManager::GetCurrentLanguage());
  if (PlayerPrefs::GetString(LANGUAGE_SENT_KEY) == language) return;
  _sending = true;
  StartCoroutine(Send(language));
}

// The language is taken by value because the routine outlives the local variable in Update.
engine::Routine LanguageSender::Send(std::string language) {
  const std::string token = CurrentBackToken();
  auto request =
      platform::HttpRequest::PostForm(GameConfig::BackendBaseUrl + "/player/set-language", {{"language", language}});
  request.SetHeader("Authorization", "Bearer " + token);
  auto transfer = platform::HttpClient::Shared().Send(std::move(request));
  co_await engine::WaitFor(transfer);
  _sending = false;
  if (!transfer->IsNetworkError() && !transfer->IsHttpError() && transfer->ResponseCode() == 200) {
    _retry.Reset();
    // Stores what was sent, not what is current now. If the player switches from English to
    // Russian during the transfer, English is stored and the next comparison sends Russian.
    PlayerPrefs::SetString(LANGUAGE_SENT_KEY, language);
    co_return;
  }
  _retry.Failed(FailureText(*transfer));
  NoteRefusedToken(*transfer, token);
}

}  // namespace game
