#pragma once
// The backend client of level photos: asks for the catalogue of a range of
// levels, works out which photos are missing or outdated on the device,
// downloads them one after the other into the photo store and keeps the
// received-photos record; also fetches the four daily photos into memory.
// When to ask and what the player sees is `UpdatesManager`'s.
#include <memory>
#include <string>
#include <vector>

#include "engine/event.h"
#include "engine/render/texture.h"
#include "engine/routine.h"
#include "game/backend/server_reciever.h"
#include "game/content/image_entity.h"
#include "game/core/language.h"

namespace game {

class UpdatesReciever : public ServerReciever<UpdatesReciever> {
 public:
  // Seconds one photo may take before its fetch counts as failed.
  static constexpr int PHOTO_TIMEOUT_SECONDS = 60;
  // Raised when the daily photos cannot be had: the daily quest stops
  // opening its level.
  static inline engine::Event<> DailyImagesFailed;

  std::string URLRequest;       // BackendBaseUrl + "/pictoraQuest/update/get-list"
  std::string URLRequestDaily;  // BackendBaseUrl + "/pictoraQuest/daily/get"
  std::vector<ImageEntity> ImagesNeededToDownload;
  std::vector<ImageEntity> DailyImagesNeededToDownload;
  // The received-photos record, the same object as UpdatesManager's.
  std::shared_ptr<RecievedImagesData> ImagesData;
  bool IsDailyImagesDownloaded = false;
  bool loadingInProcess = false;
  std::vector<engine::TexturePtr> texturesDaily;

  // A catalogue request: the background stock (`checking`, queued and
  // retried, downloaded without a word) or the rest of the current pack,
  // which the player waits for and is offered.
  void GetCurrentLevelPackInfo(Language language, bool checking, bool onLanguageChange);
  // The player confirmed the offered list.
  void DownloadPack();
  void GetDailyPackInfo(Language language);
  // Puts the daily photos on the level's tiles.
  void SendDailyTexturesToGame();
  // Queues a looping request; a pending one of the same address and method
  // gives way to it ("Repeat same request").
  void AddRequest(ServerRequest request) override;

  void Awake() override;

 private:
  // Where a download run came from.
  enum class RunKind { Player, Background, Daily };

  void ShowData(const std::string& body);
  void ShowDataLanguge(const std::string& body);
  void HandleLevelsDataUpdatedOnServer(const std::string& body);
  void HandleDataRequestError();
  void HandleDailyData(const std::string& body);
  void HandleDailyDataRequestError();
  void ShowNotEnoughSpace();
  engine::Routine DownLoadImages(std::vector<ImageEntity> images, RunKind kind);
  // Why an entity must not be fetched and stored, or empty when it may.
  static std::string RefuseEntity(const ImageEntity& entity, bool daily);
  RecievedImagesData& Record();
  void SaveRecord();
};

}  // namespace game
