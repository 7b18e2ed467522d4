/*
 * Polls each update until a backend token and a connection exist, then starts one coroutine that
 * asks for a newer word table. The reply passes through a chain of early exits: a failed request,
 * a missing date, an empty body or a refused table leaves the words in use untouched. Only a table
 * that is checked and written gets its date stored and triggers a reload in `WordsDataManager`.
 */
#include "game/content/words_server_manager.h"

#include "engine/debug.h"
#include "game/backend/auth_manager.h"
#include "game/config.h"
#include "game/content/files_localization_manager.h"
#include "game/content/words_data_manager.h"
#include "game/core/net_manager.h"
#include "platform/http.h"
#include "platform/preferences.h"

namespace game {

void WordsServerManager::Update() {
  if (!AuthManager::I) return;
  AuthToken = AuthManager::I->AuthToken();
  BackToken = AuthManager::I->BackToken;
  if (!GettingWordsData && !BackToken.empty() && NetManager::IsConnectionOK()) {
    // Set before the coroutine starts and not cleared here, so later updates start no second
    // request, even after a failure.
    GettingWordsData = true;
    StartCoroutine(GetLocalizationFile(CATEGORY_WORDS, ""));
  }
}

engine::Routine WordsServerManager::GetLocalizationFile(std::string category, std::string language) {
  if (BackToken.empty()) co_return;
  const std::string dateKey = LAST_MOD_DATE_KEY + category;
  platform::FormFields form{{"category", category}, {"stage", "prod"}};
  if (!language.empty()) form.emplace_back("language", language);
  platform::HttpRequest request =
      platform::HttpRequest::PostForm(GameConfig::BackendBaseUrl + "/localization/get-list", form);
  request.SetHeader("Authorization", "Bearer " + BackToken);
  request.SetHeader("Accept", "application/csv");
  // The stored date is sent back exactly as the server gave it; without one, the fixed old date
  // asks for the table.
  request.SetHeader("If-Modified-Since", platform::PlayerPrefs::GetString(dateKey, DEFAULT_LAST_MOD_DATE));
  auto transfer = platform::HttpClient::Shared().Send(std::move(request));
  co_await engine::WaitFor(transfer);

  // 304 (not modified) is the usual answer of a run after the first.
  const long code = transfer->ResponseCode();
  if (transfer->IsNetworkError() || transfer->IsHttpError() || (code != 200 && code != 304)) {
    engine::Debug::LogWarning("Eroor requesting Updates List: " + std::to_string(code) + " " + transfer->Error() +
                              "\n");
    co_return;
  }
  const std::string& body = transfer->Text();
  engine::Debug::Log("GetLocalizationFile " + std::to_string(body.size()) + " bytes");
  const auto modified = transfer->ResponseHeader("Last-Modified");
  // Without a date the next request could not be made conditional on this table, so the body is
  // ignored too.
  if (!modified) co_return;
  // No new table came, so the one on the device stays and only its date moves on.
  if (body.empty()) {
    platform::PlayerPrefs::SetString(dateKey, *modified);
    co_return;
  }
  if (category != CATEGORY_WORDS) co_return;

  // The date is stored only once the new table is safely in place, so a
  // refused or unwritten table is asked for again by the next run.
  if (auto refused = WordsDataManager::RefuseWordTable(body)) {
    engine::Debug::LogWarning("GetLocalizationFile: the downloaded word table is refused (" + *refused +
                              "); the table in use stays");
    co_return;
  }
  auto* files = FilesLocalizationManager::Instance();
  // A failed write leaves the old date in place.
  if (!files || !files->OverwriteFileInPersistent(WordsDataManager::WORDS_FILE_NAME, body)) co_return;
  platform::PlayerPrefs::SetString(dateKey, *modified);
  // Without an instance the stored file is simply read at the next `Start`.
  if (auto* words = WordsDataManager::Instance()) words->UpdateDataWords();
}

}  // namespace game
