/*
 * Decides when the photo checks run and drives the download dialog, while UpdatesReciever does the
 * requests and the fetching. A level or language check looks at the stored files first; when
 * photos are missing, OnDownloadPackNeed has the reciever ask for the catalogue, and the answer
 * comes back through ShowPackData as an offer. StartDownload turns the offer into a run,
 * ChangeProgressBar adds up its stored photos, and OnDownloadFinish or OnErrorDownload ends it.
 * These steps share IsDownloadInProcess, _downloading and the two byte totals, so ShowPackData has
 * to come before StartDownload.
 */
#include "game/content/updates_manager.h"

#include <cmath>
#include <cstdio>

#include "engine/debug.h"
#include "engine/resources.h"
#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text.h"
#include "engine/world.h"
#include "game/content/image_catalogue.h"
#include "game/content/photo_store.h"
#include "game/content/updates_reciever.h"
#include "game/core/game_constants.h"
#include "game/core/indicator_handler.h"
#include "game/core/net_manager.h"
#include "game/core/players_manager.h"
#include "game/core/seams.h"
#include "game/core/startup.h"
#include "game/core/text_rules.h"
#include "game/core/transition_panels_manager.h"
#include "platform/data_folder.h"
#include "platform/device.h"
#include "platform/preferences.h"

namespace game {

namespace {

PlayersManager& Players() { return *PlayersManager::Instance(); }
TransitionPanelsManager* Panels() { return TransitionPanelsManager::Instance(); }

}  // namespace

std::string UpdatesManager::LanguageCode(Language language) {
  return PhotoStore::LanguageFolder(EnumUtil::ToString(language));
}

// One decimal is kept and the dot is then swapped for the locale's separator: 1572864 bytes /
// 1048576 gives "1.5", or "1,5" where the separator is a comma.
std::string UpdatesManager::FormatMebibytes(double bytes, const std::string& localeId) {
  char digits[64];
  std::snprintf(digits, sizeof digits, "%.1f", bytes / 1048576.0);
  std::string out(digits);
  if (const size_t dot = out.find('.'); dot != std::string::npos) out.replace(dot, 1, text::DecimalSeparator(localeId));
  return out;
}

// The stored record is loaded before the first check, because the catalogue's answer is compared
// with it. After that each regular level start repeats the check.
void UpdatesManager::Start() {
  LoadLocalRecievedImagesData();
  CheckServerImagesForUpdateOrMinPackInBackground(Players().GetCurrentLanguage());
  if (seams::gameplay.RegularLevelStarted)
    _levelStarted = seams::gameplay.RegularLevelStarted->Subscribe(
        [this] { CheckServerImagesForUpdateOrMinPackInBackground(Players().GetCurrentLanguage()); });
}

// The subscribed handler captured `this`, so it has to be removed before the object goes.
void UpdatesManager::OnDestroy() {
  if (seams::gameplay.RegularLevelStarted) seams::gameplay.RegularLevelStarted->Unsubscribe(_levelStarted);
  s_Instance = nullptr;
}

// ------------------------------------------------------------ checks

void UpdatesManager::CheckServerImagesForUpdateOrMinPackInBackground(Language language) {
  // Below the threshold neither the catalogue request nor the information window starts: level 59
  // returns here, level 60 goes on.
  if (Players().GetCurrentLevel() < MIN_LEVEL_TO_DOANLOAD_IN_BACKGROUND) return;
  if (auto* reciever = UpdatesReciever::Instance()) reciever->GetCurrentLevelPackInfo(language, true, false);
  // The rule of the level the player is on, also at app start, before any
  // level was set up.
  const bool rateDue =
      seams::gameplay.IsRateUsDueOnLevel && seams::gameplay.IsRateUsDueOnLevel(Players().GetCurrentLevel());
  // When the rating request is due the window is only put off: its key stays unset, so a later
  // check can still show it.
  if (!platform::PlayerPrefs::HasKey(INFO_WINDOW_SHOWN_KEY) && !rateDue) StartCoroutine(ShowInfoWindowLater());
}

// Several of these can wait at once, since each check starts one until the key is set. The key is
// therefore tested again after the waits.
engine::Routine UpdatesManager::ShowInfoWindowLater() {
  co_await engine::WaitForSeconds(1);
  // Never over another window (the download dialog, an alert): it would
  // close that one. Nor under the splash while it still fades out at app
  // start.
  co_await engine::WaitUntil([] {
    // The panels manager is looked up anew on each poll; without one, no window can be open and
    // only the splash is waited for.
    auto* panels = Panels();
    return (!panels || !panels->WindowIsOpen) && !engine::FindObjectOfType<SplashFadeOutController>();
  });
  if (platform::PlayerPrefs::HasKey(INFO_WINDOW_SHOWN_KEY)) co_return;  // a second check got there first
  // Only the presence of the key is ever tested, so the stored 0 already means "shown".
  platform::PlayerPrefs::SetInt(INFO_WINDOW_SHOWN_KEY, 0);
  if (auto* panels = Panels()) panels->ShowDownloadInBackgroundInfoWindow();
}

// Levels up to LEVELS_AT_START_COUNT pass without a look at the photo store; above it, all four
// photos of the level must be stored whole.
bool UpdatesManager::CheckIfImagesDataExistsOnEnterLevel() {
  if (Players().GetCurrentLevel() <= GameConstants::LEVELS_AT_START_COUNT) return true;
  return CheckIfCurrentLevelPhotosExist(Players().GetCurrentLanguage());
}

bool UpdatesManager::CheckIfImagesDataExistsOnEnterLevelAndShowDownloadNeed() {
  if (CheckIfImagesDataExistsOnEnterLevel()) return true;
  OnDownloadPackNeed(Players().GetCurrentLanguage(), false);
  return false;
}

// Takes the language being switched to, which need not be the player's current one yet. True means
// its photos for this level are there, and the background check for that language has been
// started; false means the dialog or the indicator has taken over.
bool UpdatesManager::CheckDataOnLanguageChanging(Language language) {
  if (Players().GetCurrentLevel() <= GameConstants::LEVELS_AT_START_COUNT || CheckIfCurrentLevelPhotosExist(language)) {
    CheckServerImagesForUpdateOrMinPackInBackground(language);
    return true;
  }
  OnDownloadPackNeed(language, true);
  return false;
}

void UpdatesManager::OnDownloadPackNeed(Language language, bool onLanguageChange) {
  if (!NetManager::IsConnectionOK()) {
    ShowMessageWithNoInternet(onLanguageChange);
    return;
  }
  // A run under way is shown again instead of asking for a second catalogue.
  if (IsDownloadInProcess) {
    ShowPackData(_downloading, onLanguageChange);
    return;
  }
  // The indicator stays up while the request is out; the reciever stops it when it handles the
  // answer or the error.
  if (auto* indicator = IndicatorHandler::Instance()) indicator->ShowIndicator();
  if (auto* reciever = UpdatesReciever::Instance())
    reciever->GetCurrentLevelPackInfo(language, false, onLanguageChange);
}

// ------------------------------------------------------------ the dialog

void UpdatesManager::SetMessageKey(const std::string& key) {
  if (Message && seams::localization.SetLabelKey) seams::localization.SetLabelKey(Message->gameObject(), key);
}

void UpdatesManager::SetIcon(const std::string& sprite) {
  if (Icon) Icon->sprite = engine::Resources::LoadSprite(sprite);
}

// The slider takes the fraction and the label whole percents, rounded down: 0.427 shows "42%", and
// "100%" appears only once the full size is reached. The clamp keeps both in range when the sizes
// add up to more than the total.
void UpdatesManager::SetProgress(double fraction) {
  fraction = std::clamp(fraction, 0.0, 1.0);
  if (ProgressBar && ProgressBar->childCount() > 0)
    if (auto* slider = ProgressBar->GetChild(0)->GetComponent<engine::Slider>())
      slider->SetValue(static_cast<float>(fraction));
  if (ProgressPercent) ProgressPercent->text = std::to_string(static_cast<int>(std::floor(fraction * 100))) + "%";
}

void UpdatesManager::ShowPackData(const std::vector<ImageEntity>& list, bool onLanguageChange) {
  // While a download runs the dialog shows that download, whatever list the
  // caller holds (a background check may have emptied the offered one): the
  // bar's share is of its total.
  const auto& shown = IsDownloadInProcess ? _downloading : list;
  double total = 0;
  for (const auto& e : shown) total += e.Size;
  // Kept as the divisor for ChangeProgressBar, so the bar and the size in the message come from
  // the same sum.
  _totaPackSize = total;
  // An empty list, or one whose sizes add up to nothing, leaves the dialog as it is.
  if (total <= 0) return;
  SetIcon("Sprites/UI/lock");
  // The key is set before the size is filled in, because the "{0}" is looked for in the label's
  // text afterwards.
  SetMessageKey(onLanguageChange ? "download_language" : "download_levels");
  if (Message) {
    const std::string size = FormatMebibytes(total, platform::Device::SystemLocale());
    if (const size_t at = Message->text.find("{0}"); at != std::string::npos) Message->text.replace(at, 3, size);
  }
  // The button and the bar exclude each other: an offer shows the button, a running download the
  // bar.
  if (ButtonDownLoad) ButtonDownLoad->gameObject()->SetActive(!IsDownloadInProcess);
  if (ProgressBar) ProgressBar->SetActive(IsDownloadInProcess);
  if (ButtonOK) ButtonOK->SetActive(false);
  OpenDialog();
}

void UpdatesManager::ShowMessageWithNoInternet(bool onLanguageChange) {
  engine::Debug::Log("ShowMessageWithNoInternet");
  if (ButtonDownLoad) ButtonDownLoad->gameObject()->SetActive(false);
  if (ProgressBar) ProgressBar->SetActive(false);
  SetIcon("Sprites/UI/no-network");
  SetMessageKey(onLanguageChange ? "download_language_no_internet" : "download_description_nointernet");
  if (ButtonOK) ButtonOK->SetActive(true);
  OpenDialog();
}

void UpdatesManager::OpenDialog() {
  // An open dialog shows its new state in place.
  if (Dialog && !Dialog->activeSelf()) StartCoroutine(OpenDialogRoutine());
}

// While the dialog is active for its layout frame, another OpenDialog call sees it as open and
// starts no second routine.
engine::Routine UpdatesManager::OpenDialogRoutine() {
  // One frame active lets the dialog's layout settle before it fades in.
  Dialog->SetActive(true);
  co_await engine::NextFrame();
  // The dialog can be destroyed during the frame that was waited.
  if (!Dialog) co_return;
  // Switched off again so that ShowWindow does the real opening.
  Dialog->SetActive(false);
  if (auto* panels = Panels()) panels->ShowWindow(Dialog.get());
}

void UpdatesManager::StartDownload() {
  if (!NetManager::IsConnectionOK()) {
    if (auto* panels = Panels()) panels->ShowAlertDialog();
    return;
  }
  // A second press during a run is ignored; it would reset the progress and fetch the same list
  // twice.
  if (IsDownloadInProcess) return;
  auto* reciever = UpdatesReciever::Instance();
  if (!reciever) return;
  engine::Debug::Log("Start download");
  IsDownloadInProcess = true;
  _downloadedInCurrentProcess = 0;
  // A copy, because the reciever empties its own list at every catalogue request and when a run
  // fails, while the dialog still needs the sizes.
  _downloading = reciever->ImagesNeededToDownload;
  reciever->DownloadPack();
  if (ButtonDownLoad) ButtonDownLoad->gameObject()->SetActive(false);
  if (ProgressBar) ProgressBar->SetActive(true);
  SetProgress(0);
}

// Called once per stored photo with its catalogue size, so the bar moves by bytes and not by photo
// count: 3 MiB stored of 12 MiB gives 0.25, or "25%". A total of 0 would divide by zero and shows
// 0 instead.
void UpdatesManager::ChangeProgressBar(double size) {
  _downloadedInCurrentProcess += size;
  SetProgress(_totaPackSize > 0 ? _downloadedInCurrentProcess / _totaPackSize : 0);
}

void UpdatesManager::OnDownloadFinish() {
  engine::Debug::Log("OnDownloadFinish");
  // The window may have been closed while the download went on; then there is nothing to hide.
  if (Dialog && Dialog->activeSelf())
    if (auto* panels = Panels()) panels->HideWindow(Dialog.get());
  IsDownloadInProcess = false;
  _downloadedInCurrentProcess = 0;
  _downloading.clear();
}

// Unlike OnDownloadFinish this leaves the dialog open and brings the button back, so the player
// can try again. The reciever also calls it when a catalogue request fails before any download
// began.
void UpdatesManager::OnErrorDownload() {
  engine::Debug::Log("OnErrorDownload");
  if (ButtonDownLoad) ButtonDownLoad->gameObject()->SetActive(true);
  if (ProgressBar) ProgressBar->SetActive(false);
  IsDownloadInProcess = false;
  _downloadedInCurrentProcess = 0;
  _downloading.clear();
}

// ------------------------------------------------------------ the store

bool UpdatesManager::CheckIfImageOnDisk(const std::string& languageCode, int level, int index,
                                        double expectedSize) const {
  return PhotoStore::IsWhole(languageCode, level, index, expectedSize);
}

// Goes through all four photos even after one is missing, so that each broken file of the level is
// deleted in the same pass. No catalogue is at hand here, so the byte count is not compared.
bool UpdatesManager::CheckIfCurrentLevelPhotosExist(Language language) const {
  const std::string code = LanguageCode(language);
  PhotoStore::EnsureLanguageFolder(code);
  const int level = Players().GetCurrentLevel();
  bool all = true;
  for (int index = 0; index < 4; ++index) {
    const std::string path = PhotoStore::PhotoPath(code, level, index);
    if (!platform::DataFolder::Exists(path)) {
      all = false;
      continue;
    }
    const auto length = platform::DataFolder::Length(path);
    engine::Debug::Log("File exists Length " + std::to_string(length.value_or(0)));
    // An empty, cut-short or foreign file is deleted by the check.
    if (!PhotoStore::IsWhole(code, level, index)) all = false;
  }
  return all;
}

std::vector<ImageEntity> UpdatesManager::GetCurrentPackMissingImages(Language language) const {
  std::vector<ImageEntity> missing;
  const int current = Players().GetCurrentLevel();
  // Up to and including level PackCount there is no pack to complete, and the list stays empty.
  if (current <= PackCount) return missing;
  const std::string code = LanguageCode(language);
  PhotoStore::EnsureLanguageFolder(code);
  // The last level is included, hence the -1: from level 120 with a count of 31 the loop covers
  // 120 to 150.
  const int last = current + ImageCatalogue::GetCountLevelsToDownloadFullPack(current) - 1;
  const std::string playersCode = LanguageCode(Players().GetCurrentLanguage());
  for (int level = current; level <= last; ++level)
    for (int index = 0; index < 4; ++index) {
      if (PhotoStore::IsWhole(code, level, index)) continue;
      // An entry names the photo only by level, index and language. Address and size are not set
      // here; the catalogue's answer supplies them when ShowData selects the pack.
      ImageEntity e;
      e.LevelNumber = level;
      e.ImageNumber = index;
      e.IsExist = false;
      e.Language = playersCode;
      missing.push_back(e);
    }
  return missing;
}

void UpdatesManager::SaveRecievedImagesData() const {
  platform::PlayerPrefs::SetString(RecievedImagesData::PREFERENCE_KEY, ToJson(*ImagesData));
}

void UpdatesManager::LoadLocalRecievedImagesData() {
  // On the first run the fresh record is written at once, so the key exists from then on.
  if (!platform::PlayerPrefs::HasKey(RecievedImagesData::PREFERENCE_KEY)) {
    SaveRecievedImagesData();
    return;
  }
  // Read into a separate object, so that a failed read leaves the current record untouched. On
  // success the content is moved into *ImagesData and the pointer stays the same, because
  // UpdatesReciever shares that object.
  RecievedImagesData loaded;
  if (platform::FromStoredJson(platform::PlayerPrefs::GetString(RecievedImagesData::PREFERENCE_KEY), loaded,
                               "UpdatesManager"))
    *ImagesData = std::move(loaded);
  else
    engine::Debug::LogWarning("UpdatesManager: the received-photos record cannot be read; starting a new one");
}

}  // namespace game
