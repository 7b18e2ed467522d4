/*
 * Asks the backend which photos exist, picks those that are missing or outdated, and downloads
 * them. A background check starts its run by itself; a player's request fills
 * ImagesNeededToDownload and shows the dialog, whose StartDownload then calls DownloadPack; a
 * daily request keeps its photos in memory as textures and stores nothing. All three end in
 * DownLoadImages, which fetches one photo at a time and leaves the check and write of level photos
 * to a worker. The record of received photos is shared with UpdatesManager, and loadingInProcess
 * tells a background check that some run is already going.
 */
#include "game/content/updates_reciever.h"

#include <algorithm>
#include <chrono>

#include "engine/debug.h"
#include "game/config.h"
#include "game/content/image_catalogue.h"
#include "game/content/photo_store.h"
#include "game/content/updates_manager.h"
#include "game/core/indicator_handler.h"
#include "game/core/level_count.h"
#include "game/core/net_manager.h"
#include "game/core/players_manager.h"
#include "game/core/safety_action.h"
#include "game/core/seams.h"
#include "game/core/transition_panels_manager.h"
#include "platform/http.h"
#include "platform/preferences.h"

namespace game {

namespace {

TransitionPanelsManager* Panels() { return TransitionPanelsManager::Instance(); }
UpdatesManager* Manager() { return UpdatesManager::Instance(); }

void StopIndicator() {
  if (auto* indicator = IndicatorHandler::Instance()) indicator->StopIndicator();
}

// An exact match, upper and lower case included: the code comes from the catalogue and goes on to
// name a folder in the store.
bool IsLanguageCode(const std::string& code) {
  return std::any_of(Languages::All.begin(), Languages::All.end(),
                     [&](Language l) { return Languages::Code(l) == code; });
}

bool IsWebAddress(const std::string& url) { return url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0; }

// The photo of a catalogue entry is on the device, whole and of the size
// the catalogue gives.
auto OnDisk(UpdatesManager* manager) {
  // The predicate holds the plain manager pointer, so it is for use only while the manager lives.
  // Asking it can delete a file, since a broken photo is removed by the check.
  return [manager](const ImageEntity& e) {
    return manager->CheckIfImageOnDisk(e.Language, e.LevelNumber, e.ImageNumber, e.Size);
  };
}

}  // namespace

void UpdatesReciever::Awake() {
  URLRequest = GameConfig::BackendBaseUrl + "/pictoraQuest/update/get-list";
  URLRequestDaily = GameConfig::BackendBaseUrl + "/pictoraQuest/daily/get";
  // No photo is being written yet: what a killed run left half-written goes.
  if (const int removed = PhotoStore::RemoveUnfinishedWrites())
    engine::Debug::Log("Removed " + std::to_string(removed) + " unfinished photo writes");
}

// The first call settles which record is used from then on: the manager's object when there is a
// manager, otherwise one of its own.
RecievedImagesData& UpdatesReciever::Record() {
  if (!ImagesData) {
    auto* manager = Manager();
    ImagesData = manager ? manager->ImagesData : std::make_shared<RecievedImagesData>();
  }
  return *ImagesData;
}

void UpdatesReciever::SaveRecord() {
  if (auto* manager = Manager()) {
    // The objects differ when the record was created here before a manager existed. Then this one
    // is written directly, under the same preference key.
    if (manager->ImagesData.get() == &Record()) {
      manager->SaveRecievedImagesData();
      return;
    }
  }
  platform::PlayerPrefs::SetString(RecievedImagesData::PREFERENCE_KEY, ToJson(Record()));
}

// ------------------------------------------------------------ catalogue

void UpdatesReciever::GetCurrentLevelPackInfo(Language language, bool checking, bool onLanguageChange) {
  // Emptied before the request goes out, so an older offer cannot be downloaded if this request
  // fails.
  ImagesNeededToDownload.clear();
  auto* players = PlayersManager::Instance();
  const int current = players->GetCurrentLevel();
  const int count = ImageCatalogue::CountLevelsToRequest(checking, current, players->GetSavedRealCurrentLevel(),
                                                         LevelCount::TotalLevels, Record());
  if (count < 1) return;
  ServerRequestBuilder builder = ServerRequest::Build();
  builder.URLRequest(URLRequest)
      .MethodName("GET")
      .ParametersForm({{"startLevelToDownload", std::to_string(ImageCatalogue::StartLevelToDownload(current))},
                       {"language", Languages::Code(language)},
                       {"countLevelsToDownload", std::to_string(count)},
                       {"stage", "prod"}});
  // The answer can arrive after this object is destroyed. The callbacks test the handle first and
  // do nothing if it is gone.
  engine::Handle<UpdatesReciever> self(this);
  // A background check goes into the request queue and has no error action, so a server error
  // raises no window. The player's request below is sent singly and reports its errors.
  if (checking) {
    builder.OnSuccessAction([self](const std::vector<std::string>& answer) {
      if (self && !answer.empty()) self->HandleLevelsDataUpdatedOnServer(answer[0]);
    });
    AddRequest(builder);
    return;
  }
  builder.OnSuccessAction([self, onLanguageChange](const std::vector<std::string>& answer) {
    if (!self) return;
    const std::string body = answer.empty() ? std::string() : answer[0];
    if (onLanguageChange)
      self->ShowDataLanguge(body);
    else
      self->ShowData(body);
  });
  builder.OnServerErrorAction([self] {
    if (self) self->HandleDataRequestError();
  });
  MakeSingleRequest(builder);
}

// Only the method and address are compared, not the parameters. A new catalogue check therefore
// replaces a queued one even if it asks for another language or level, and the latest need wins.
void UpdatesReciever::AddRequest(ServerRequest request) {
  auto same = std::find_if(AllLoopingRequests.begin(), AllLoopingRequests.end(), [&](const auto& queued) {
    return queued->Method == request.Method && queued->URLRequest == request.URLRequest;
  });
  if (same != AllLoopingRequests.end()) {
    engine::Debug::Log("Repeat same request");
    AllLoopingRequests.erase(same);
  }
  ServerRecieverCore::AddRequest(std::move(request));
}

// Handles the answer to a level check. The offer is selected from the catalogue together with the
// photos the current pack still lacks; an answer that cannot be read is treated like a server
// error.
void UpdatesReciever::ShowData(const std::string& body) {
  const auto answer = ImageCatalogue::ReadCatalogue(body);
  if (!answer) {
    HandleDataRequestError();
    return;
  }
  auto* manager = Manager();
  const Language language = PlayersManager::Instance()->GetCurrentLanguage();
  const auto missing = manager->GetCurrentPackMissingImages(language);
  const auto fromResponse = ImageCatalogue::FillEntitiesData(*answer);
  int outdated = 0;
  ImagesNeededToDownload = ImageCatalogue::SelectForPack(fromResponse, missing, Record(), OnDisk(manager), &outdated);
  engine::Debug::Log("needUpdateList.Count " + std::to_string(outdated));
  StopIndicator();
  manager->ShowPackData(ImagesNeededToDownload, false);
}

// Handles the answer to a language change. The offer is selected from the catalogue's entries
// alone, without the list of missing photos that ShowData builds for the player's current
// language.
void UpdatesReciever::ShowDataLanguge(const std::string& body) {
  const auto answer = ImageCatalogue::ReadCatalogue(body);
  if (!answer) {
    HandleDataRequestError();
    return;
  }
  auto* manager = Manager();
  ImagesNeededToDownload =
      ImageCatalogue::SelectMissingOrOutdated(ImageCatalogue::FillEntitiesData(*answer), Record(), OnDisk(manager));
  StopIndicator();
  manager->ShowPackData(ImagesNeededToDownload, true);
}

void UpdatesReciever::HandleLevelsDataUpdatedOnServer(const std::string& body) {
  engine::Debug::Log("HandleLevelsDataUpdatedOnServer " + body.substr(0, 300));
  const auto answer = ImageCatalogue::ReadCatalogue(body);
  if (!answer) return;
  const auto fromResponse = ImageCatalogue::FillEntitiesData(*answer);
  engine::Debug::Log("responceList " + std::to_string(fromResponse.size()));
  auto* manager = Manager();
  auto list = ImageCatalogue::SelectMissingOrOutdated(fromResponse, Record(), OnDisk(manager));
  // With a run of whatever kind under way this answer is dropped; a later check asks the server
  // again.
  if (list.empty() || loadingInProcess) return;
  engine::Debug::Log("HandleLevelsDataUpdatedOnServer download " + std::to_string(list.size()));
  StartCoroutine(DownLoadImages(std::move(list), RunKind::Background));
}

// Serves both a failed catalogue request and a failed player's run. OnErrorDownload puts the
// dialog's download button back.
void UpdatesReciever::HandleDataRequestError() {
  if (auto* panels = Panels()) panels->ShowServerProblem();
  StopIndicator();
  if (auto* manager = Manager()) manager->OnErrorDownload();
}

void UpdatesReciever::ShowNotEnoughSpace() {
  if (auto* panels = Panels()) panels->ShowNoSpace();
  StopIndicator();
  if (auto* manager = Manager()) manager->OnErrorDownload();
}

// The run works on its own copy of the list, since ImagesNeededToDownload can be emptied by a new
// request while the run is suspended.
void UpdatesReciever::DownloadPack() { StartCoroutine(DownLoadImages(ImagesNeededToDownload, RunKind::Player)); }

// ------------------------------------------------------------ daily

void UpdatesReciever::GetDailyPackInfo(Language language) {
  // Clears the result of the previous request; IsDailyImagesDownloaded turns true again only after
  // a run that decoded four photos.
  DailyImagesNeededToDownload.clear();
  IsDailyImagesDownloaded = false;
  engine::Handle<UpdatesReciever> self(this);
  ServerRequestBuilder builder = ServerRequest::Build();
  builder.URLRequest(URLRequestDaily)
      .MethodName("GET")
      .ParametersForm({{"language", Languages::Code(language)}})
      .OnSuccessAction([self](const std::vector<std::string>& answer) {
        if (self) self->HandleDailyData(answer.empty() ? std::string() : answer[0]);
      })
      .OnServerErrorAction([self] {
        if (self) self->HandleDailyDataRequestError();
      });
  MakeSingleRequest(builder);
}

void UpdatesReciever::HandleDailyData(const std::string& body) {
  image_json::Daily answer;
  if (!FromJson(body, answer)) {
    HandleDailyDataRequestError();
    return;
  }
  DailyImagesNeededToDownload.clear();
  // The textures are later added in this same order, image_0 first.
  for (const auto* image :
       {&answer.images.image_0, &answer.images.image_1, &answer.images.image_2, &answer.images.image_3}) {
    // Only address and size are filled in. Level, language and name matter for stored photos, and
    // daily ones are never written to the store.
    ImageEntity e;
    e.URL = image->url;
    e.Size = image->size;
    DailyImagesNeededToDownload.push_back(e);
  }
  StartCoroutine(DownLoadImages(DailyImagesNeededToDownload, RunKind::Daily));
}

// Stops the indicator before telling the listeners, and is reached from a failed request, an
// unreadable answer and a failed run alike.
void UpdatesReciever::HandleDailyDataRequestError() {
  if (auto* panels = Panels()) panels->ShowServerProblem();
  StopIndicator();
  SafetyAction::SafeInvoke(DailyImagesFailed);
}

void UpdatesReciever::SendDailyTexturesToGame() {
  if (seams::SetDailyImages) seams::SetDailyImages(texturesDaily);
}

// ------------------------------------------------------------ download run

std::string UpdatesReciever::RefuseEntity(const ImageEntity& entity, bool daily) {
  // Gives the reason for refusing an entry, or an empty string when it is accepted.
  if (!IsWebAddress(entity.URL)) return "the address " + entity.URL + " is not a web address";
  // The remaining checks concern the folder and file name, which a daily photo does not have.
  if (daily) return {};
  if (!IsLanguageCode(entity.Language)) return "\"" + entity.Language + "\" is not a language of the game";
  // The last segment of the address becomes the file name, so it has to be the very name readers
  // look for: for level 120 and index 2, "image_120_2.jpg?v=3" is accepted and "image_120_3.jpg"
  // is refused.
  if (auto refused =
          PhotoStore::RefuseName(PhotoStore::NameFromUrl(entity.URL), entity.LevelNumber, entity.ImageNumber))
    return *refused;
  return {};
}

engine::Routine UpdatesReciever::DownLoadImages(std::vector<ImageEntity> images, RunKind kind) {
  // Each way out of the routine has to clear this flag again, or no background run would start any
  // more. `fail` does it for failed photos; the lost-connection exit and the normal end do it
  // themselves.
  loadingInProcess = true;
  engine::Debug::Log("DownLoadImages");
  const bool daily = kind == RunKind::Daily;
  // Only a new daily run replaces the daily photos: a background run that
  // starts while the daily level opens must not take them away.
  if (daily) texturesDaily.clear();

  // Ends the run at a failed photo: the photos stored before it stay.
  auto fail = [this, kind](const std::string& why, bool noSpace) {
    // Only cleans up and reports; it cannot end the routine, so the caller has to co_return right
    // after it. A background run gets just the log line and no window.
    engine::Debug::LogWarning("Error load image " + why);
    ImagesNeededToDownload.clear();
    if (kind == RunKind::Daily)
      HandleDailyDataRequestError();
    else if (kind == RunKind::Player)
      noSpace ? ShowNotEnoughSpace() : HandleDataRequestError();
    SaveRecord();
    loadingInProcess = false;
  };

  // Photos are fetched one after the other; the check and write of one
  // runs on its worker while the next one is fetched. `writing` is the
  // photo being written; `settle` records it once its worker is done.
  std::unique_ptr<PhotoWriteJob> writing;
  // Points into `images`, which is not resized during the run, so the pointer stays valid while
  // the next entry is fetched.
  ImageEntity* writingEntity = nullptr;
  auto settle = [&]() -> bool {
    // Copied because Result() returns a reference into the job, which the next line destroys.
    const PhotoWriteResult result = writing->Result();
    writing.reset();
    if (!result.Stored()) {
      fail(writingEntity->Name + ": " + result.error, result.status == PhotoWriteResult::Status::NoSpace);
      return false;
    }
    // The worker just decoded it: the next check need not.
    PhotoStore::RememberWhole(writingEntity->Language, writingEntity->LevelNumber, writingEntity->ImageNumber);
    // Recorded only after the write succeeded, so a photo that failed is never entered as
    // received.
    ImageCatalogue::RecordReceived(Record(), *writingEntity);
    if (kind == RunKind::Player)
      if (auto* manager = Manager()) manager->ChangeProgressBar(writingEntity->Size);
    return true;
  };
  // Also true when no write was started. It reads `writing` by reference, so the same lambda
  // serves every photo of the run.
  auto written = [&] { return !writing || writing->IsDone(); };

  for (auto& entity : images) {
    // An entry without an address is skipped and does not end the run; in a daily run it leaves
    // the count below four.
    if (entity.URL.empty()) continue;
    std::string refused = RefuseEntity(entity, daily);
    // Before the run stops for either reason, the photo still being written is settled, so that it
    // is recorded too. If that write failed, its own error ends the run instead.
    if (!NetManager::IsConnectionOK() || !refused.empty()) {
      if (writing) {
        co_await engine::WaitUntil(written);
        if (!settle()) co_return;
      }
      if (!refused.empty()) {
        fail(refused, false);
        co_return;
      }
      if (auto* panels = Panels()) panels->ShowAlertDialog();
      // The dialog goes back to its offer, so the player can start again
      // once the connection is back.
      if (kind == RunKind::Player)
        if (auto* manager = Manager()) manager->OnErrorDownload();
      SaveRecord();
      loadingInProcess = false;
      co_return;
    }
    platform::HttpRequest request = platform::HttpRequest::Get(entity.URL);
    request.timeout = std::chrono::seconds(PHOTO_TIMEOUT_SECONDS);
    // The transfer starts before the previous write is waited for, which is what lets the two
    // overlap.
    auto transfer = platform::HttpClient::Shared().Send(std::move(request));
    // The previous photo must be settled before `writing` and `writingEntity` are set anew below.
    // This also keeps the run to one write and one transfer at a time.
    if (writing) {
      co_await engine::WaitUntil(written);
      if (!settle()) {
        // `fail` has already run inside settle, and the photo now being fetched will not be used.
        transfer->Abort();
        co_return;
      }
    }
    co_await engine::WaitFor(transfer);
    // Only code 200 with a body counts; other success codes and an empty answer fail as well. The
    // previous photo is already settled, so no write is left pending at this exit.
    if (transfer->IsNetworkError() || transfer->IsHttpError() || transfer->ResponseCode() != 200 ||
        transfer->Bytes().empty()) {
      fail(entity.URL + ": code " + std::to_string(transfer->ResponseCode()) + " " + transfer->Error(), false);
      co_return;
    }

    if (daily) {
      // The same check as a stored photo's: the decoder would draw a cut-short
      // one half grey.
      std::string error;
      engine::TexturePtr texture;
      if (auto refused = PhotoWriteJob::Refuse(transfer->Bytes(), PhotoWriteJob::ByteCount(entity.Size)))
        error = refused->error;
      else
        texture = engine::Texture::FromBytes(transfer->Bytes().data(), transfer->Bytes().size(), &error);
      // A daily photo that does not decode is logged and the run goes on; the count at the end
      // decides whether the set is complete.
      if (texture) {
        texturesDaily.push_back(std::move(texture));
        engine::Debug::Log(" texturesDaily Add");
      } else {
        engine::Debug::LogWarning("Error load image " + entity.URL + ": " + error);
      }
      continue;
    }

    // RefuseEntity has shown this name to equal the one built from level and index, so the path
    // below is the one the store's readers use.
    entity.Name = PhotoStore::NameFromUrl(entity.URL);
    // The worker writes its temporary file into this folder, so the folder must exist before the
    // job starts.
    PhotoStore::EnsureLanguageFolder(entity.Language);
    // The job gets its own copy of the bytes, because the transfer is released at the end of this
    // pass while the worker may still be busy.
    writing =
        std::make_unique<PhotoWriteJob>(PhotoStore::LanguageFolder(entity.Language) + "/" + entity.Name,
                                        std::vector<std::uint8_t>(transfer->Bytes().begin(), transfer->Bytes().end()),
                                        PhotoWriteJob::ByteCount(entity.Size));
    writingEntity = &entity;
  }
  // Inside the loop a photo is settled only when the next one comes, so the last one is left for
  // here.
  if (writing) {
    co_await engine::WaitUntil(written);
    if (!settle()) co_return;
  }

  SaveRecord();
  if (daily) {
    // The daily level needs the whole set: with three textures, after one bad photo, the run
    // counts as failed.
    if (texturesDaily.size() == 4) {
      IsDailyImagesDownloaded = true;
      StopIndicator();
    } else {
      HandleDailyDataRequestError();
    }
  } else if (kind == RunKind::Player) {
    if (auto* manager = Manager()) manager->OnDownloadFinish();
  }
  loadingInProcess = false;
}

}  // namespace game
