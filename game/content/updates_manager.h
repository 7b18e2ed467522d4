#pragma once
// When level photos are fetched from the backend, and what the player is
// told about it: the photo check before a level above 100 starts, the offer
// of the rest of the pack with its size in the download dialog, the
// progress bar while it downloads, and the silent background stock of
// upcoming photos from level 60 on (with its information window, once).
// Also the store queries every reader of the photo store asks.
#include <memory>
#include <string>
#include <vector>

#include "engine/event.h"
#include "engine/game_object.h"
#include "engine/routine.h"
#include "game/content/image_entity.h"
#include "game/core/language.h"
#include "game/core/mono_singleton.h"

namespace engine {
class Button;
class Image;
class Slider;
class Text;
}  // namespace engine

namespace game {

class UpdatesManager : public MonoSingleton<UpdatesManager> {
 public:
  static constexpr int MIN_LEVEL_TO_DOANLOAD_IN_BACKGROUND = 60;
  static constexpr const char* INFO_WINDOW_SHOWN_KEY = "IsInfoWindowShown";
  static inline int PackCount = 50;

  // Scene references.
  engine::Handle<engine::GameObject> Dialog;
  engine::Handle<engine::Image> Icon;    // the offer's lock, or no network
  engine::Handle<engine::Text> Message;  // with a TextLocalization
  engine::Handle<engine::Button> ButtonDownLoad;
  engine::Handle<engine::GameObject> ButtonOK;
  // Its first child carries the slider (0 to 1) of the progress.
  engine::Handle<engine::GameObject> ProgressBar;
  engine::Handle<engine::Text> ProgressPercent;  // "42%"
  // The received-photos record, the same object as UpdatesReciever's.
  std::shared_ptr<RecievedImagesData> ImagesData = std::make_shared<RecievedImagesData>();

  bool IsDownloadInProcess = false;
  double _totaPackSize = 0;
  double _downloadedInCurrentProcess = 0;

  // Photo checks before a level starts.
  bool CheckIfImagesDataExistsOnEnterLevel();
  bool CheckIfImagesDataExistsOnEnterLevelAndShowDownloadNeed();
  bool CheckDataOnLanguageChanging(Language language);
  void CheckServerImagesForUpdateOrMinPackInBackground(Language language);

  // The dialog.
  void ShowPackData(const std::vector<ImageEntity>& list, bool onLanguageChange);
  void ShowMessageWithNoInternet(bool onLanguageChange);
  void StartDownload();
  void ChangeProgressBar(double size);
  void OnDownloadFinish();
  void OnErrorDownload();

  // Store queries.
  // A photo counts as on the disk only when it is whole (PhotoStore::IsWhole,
  // which deletes a broken one); `expectedSize` is the catalogue's, 0 when
  // not known.
  bool CheckIfImageOnDisk(const std::string& languageCode, int level, int index, double expectedSize = 0) const;
  bool CheckIfCurrentLevelPhotosExist(Language language) const;
  std::vector<ImageEntity> GetCurrentPackMissingImages(Language language) const;
  void SaveRecievedImagesData() const;
  void LoadLocalRecievedImagesData();

  // "1.5" for 1.5 MiB, with the decimal separator of the device's locale.
  static std::string FormatMebibytes(double bytes, const std::string& localeId);
  static std::string LanguageCode(Language language);

  void Awake() override;
  void Start() override;
  // Replaces the singleton clean-up: unsubscribes, leaves s_IsDestroyed.
  void OnDestroy() override;

 private:
  void OnDownloadPackNeed(Language language, bool onLanguageChange);
  void SetMessageKey(const std::string& key);
  void SetIcon(const std::string& sprite);
  void SetProgress(double fraction);
  void OpenDialog();
  engine::Routine OpenDialogRoutine();
  engine::Routine ShowInfoWindowLater();

  engine::SubscriptionId _levelStarted = 0;
  // The list the running download fetches, offered again on a new need.
  std::vector<ImageEntity> _downloading;
};

}  // namespace game
