#include "game/progress/progress_manager.h"

#include "engine/debug.h"
#include "engine/scene.h"
#include "engine/time.h"
#include "game/backend/auth_manager.h"
#include "game/config.h"
#include "game/core/net_manager.h"
#include "game/core/players_manager.h"
#include "game/core/seams.h"
#include "game/core/transition_panels_manager.h"
#include "game/core/tutorial_step.h"
#include "game/gameplay/game_play_manager.h"
#include "game/gameplay/tutorial_manager.h"
#include "game/gameplay/tutorial_progress.h"
#include "game/progress/date_manager.h"
#include "game/progress/players_name_initializer.h"
#include "platform/json_record.h"
#include "platform/preferences.h"

namespace game {

PICTORA_JSON_RECORD(Progress, CurrentLevel, Coins, RevealHints, RemoveHints, EnteredInGameDay, OpenedQuest,
                    CompletedQuest, DaysInRow)
PICTORA_JSON_RECORD(Player, id, uid, name)

using platform::PlayerPrefs;

namespace {

constexpr const char* kLobbyScene = "Lobby";

bool InLobby() {
  auto* scene = engine::SceneManager::GetActiveScene();
  return scene && scene->name() == kLobbyScene;
}

void EndTutorialStep() {
  if (auto* tutorial = TutorialManager::Existing()) {
    tutorial->DisableAnimations();
    tutorial->OnCurrentTutorialEnd();
  }
}

int DaysInRow() {
  return seams::achievements.AchievementValue
             ? seams::achievements.AchievementValue(ProgressManager::DAYS_IN_ROW_ACHIEVEMENT)
             : 0;
}

}  // namespace

// ProgressManager.

bool ProgressManager::IsSynchronized() { return PlayerPrefs::GetInt(IS_SYNCHRONIZED_KEY, 0) == 1; }

void ProgressManager::SetDataIsNeedToSend(bool flag) {
  // The store holds the flag that counts, and NewDataExists mirrors it. Raises are numbered so
  // that UploadIfNeeded can tell whether another one came while a request was in flight.
  PlayerPrefs::SetInt(DATA_IS_NEED_TO_SEND_KEY, flag ? 1 : 0);
  NewDataExists = flag;
  if (flag) ++_raises;
}

Progress ProgressManager::LocalProgress() {
  Progress p(PlayersManager::GetSavedRealCurrentLevel(), PlayersManager::GetCoinsAmount(),
             PlayersManager::GetFreeHintsCount(BenefitType::FREE_HINT_REVEAL),
             PlayersManager::GetFreeHintsCount(BenefitType::FREE_HINT_REMOVE));
  p.EnteredInGameDay = DateManager::GetEnteredInGameDay();
  p.OpenedQuest = PlayerPrefs::GetString(TIME_OF_OPENED_QUEST_KEY);
  p.CompletedQuest = PlayerPrefs::GetString(DATE_LAST_QUEST_COMPLETED_KEY);
  p.DaysInRow = DaysInRow();
  return p;
}

void ProgressManager::Awake() {
  engine::DontDestroyOnLoad(gameObject());
  // The flag is stored at once, in the write of the change itself (its
  // sender batches them), so a game ended right after a change still uploads
  // it at the next start; the upload itself waits for the next frame, so
  // changes made close together go up in one.
  auto raise = [this] {
    SetDataIsNeedToSend(true);
    if (_changeSeenInFrame < 0) _changeSeenInFrame = engine::Time::frameCount();
    _uploadRetry.Wake();  // a new change ends a pause after failures
  };
  _onDataChange = PlayersManager::OnDataChange.Subscribe(raise);
  _onFreeHints = PlayersManager::OnFreeHintCountChange.Subscribe(raise);
  _onDailyData = seams::OnDailyDataChange.Subscribe(raise);  // a quest time stored
  NewDataExists = PlayerPrefs::GetInt(DATA_IS_NEED_TO_SEND_KEY, 0) == 1;
  if (!IsSynchronized()) QueueFirstSync();
}

void ProgressManager::OnDestroy() {
  // The callbacks hold this object's pointer while the events are static, so they must be removed
  // before the object goes.
  PlayersManager::OnDataChange.Unsubscribe(_onDataChange);
  PlayersManager::OnFreeHintCountChange.Unsubscribe(_onFreeHints);
  seams::OnDailyDataChange.Unsubscribe(_onDailyData);
  SingletonCleanUp();
}

void ProgressManager::QueueFirstSync() {
  const std::string base = GameConfig::BackendBaseUrl;
  AddRequest(ServerRequest::Build()
                 .URLRequest(base + "/player/me")
                 .MethodName("GET")
                 .OnSuccessAction([this](const std::vector<std::string>& answer) { OnPlayerAnswer(answer[0]); }));
  QueueProgressFetch();
}

void ProgressManager::QueueProgressFetch() {
  AddRequest(ServerRequest::Build()
                 .URLRequest(GameConfig::BackendBaseUrl + "/player/get-progress")
                 .MethodName("GET")
                 .OnSuccessAction([this](const std::vector<std::string>& answer) { OnProgressAnswer(answer[0]); }));
}

void ProgressManager::OnPlayerAnswer(const std::string& body) {
  Player player;
  if (!FromJson(body, player)) {
    engine::Debug::LogWarning("Player record: an unreadable answer");
    return;
  }
  // Written straight to the preferences and not through SaveLocalPlayerName, which would mark a
  // name that just came from the backend for upload. An empty name leaves the local one alone.
  if (!player.name.empty()) PlayerPrefs::SetString(PlayersNameInitializer::SAVE_LOCAL_PLAYER_NAME_KEY, player.name);
}

void ProgressManager::OnProgressAnswer(const std::string& body) {
  bool deviceKept = true;
  if (body != PROGRESS_NOT_FOUND) {
    Progress record;
    if (!FromJson(body, record)) {
      // Not a record: the answer counts as one more failed attempt, so the
      // device never takes over a broken copy and asks again.
      engine::Debug::LogWarning("Progress record: an unreadable answer");
      if (++_unreadableAnswers <= _maxRequestsCount) QueueProgressFetch();
      return;
    }
    DateManager::SaveEnteredInGameDay(record.EnteredInGameDay);
    deviceKept = record.CurrentLevel < PlayersManager::GetSavedRealCurrentLevel();
    if (!deviceKept) {
      // The counters start again from the backend's progress.
      if (seams::achievements.ResetAllAchievements) seams::achievements.ResetAllAchievements();
      TakeOver(record);
    }
  }
  // The flag and the journal of the counters' earlier gains are written
  // together: a game killed in between neither loses nor repeats them.
  platform::PlayerPrefs::Batch together;
  PlayerPrefs::SetInt(IS_SYNCHRONIZED_KEY, 1);
  // The device's progress stands: so do its counters, and what they gained
  // while nothing was journaled goes up.
  if (deviceKept && seams::achievements.JournalGainsBeforeSync) seams::achievements.JournalGainsBeforeSync();
}

void ProgressManager::TakeOver(const Progress& record) {
  using Players = PlayersManager;
  if (InLobby()) {
    if (auto* panels = TransitionPanelsManager::Existing()) panels->CloseGameOnServerProgressReceived();
    EndTutorialStep();
  }
  if (record.CurrentLevel == 0)
    PlayerPrefs::SetInt(TUTORIAL_STEPS_KEY, static_cast<int>(TutorialStep::HINTS_REMOVE));
  else if (record.CurrentLevel != -1)
    StartCoroutine(CompleteTutorialInLobby());
  CurrentLocalProgress = record;
  Players::UpdateCurrentLevel(record.CurrentLevel);
  Players::ChangeCoinsAmount(record.Coins - Players::GetCoinsAmount());
  if (InLobby())
    if (auto* play = GamePlayManager::Existing()) play->AnimateCoinsAmount();
  Players::ChangeFreeHintsCount(BenefitType::FREE_HINT_REMOVE, record.RemoveHints);
  Players::ChangeFreeHintsCount(BenefitType::FREE_HINT_REVEAL, record.RevealHints);
  if (!record.CompletedQuest.empty()) PlayerPrefs::SetString(DATE_LAST_QUEST_COMPLETED_KEY, record.CompletedQuest);
  if (!record.OpenedQuest.empty()) PlayerPrefs::SetString(TIME_OF_OPENED_QUEST_KEY, record.OpenedQuest);
  if (seams::achievements.ChangeAchivementValue)
    seams::achievements.ChangeAchivementValue(DAYS_IN_ROW_ACHIEVEMENT, record.DaysInRow != 0 ? record.DaysInRow : 1);
}

engine::Routine ProgressManager::CompleteTutorialInLobby() {
  // The takeover may happen in another scene, so the tutorial is ended only when the lobby is
  // there. COMPLETED is written after that and is the value left standing.
  co_await engine::WaitUntil(InLobby);
  EndTutorialStep();
  PlayerPrefs::SetInt(TUTORIAL_STEPS_KEY, static_cast<int>(TutorialStep::COMPLETED));
}

void ProgressManager::Update() {
  ServerReciever<ProgressManager>::Update();
  if (_changeSeenInFrame >= 0 && engine::Time::frameCount() <= _changeSeenInFrame) return;
  _changeSeenInFrame = -1;
  UploadIfNeeded();
}

void ProgressManager::UploadIfNeeded() {
  NewDataExists = PlayerPrefs::GetInt(DATA_IS_NEED_TO_SEND_KEY, 0) == 1;
  if (!NewDataExists || OperationIsSendingOnServer || !IsSynchronized() || !NetManager::IsConnectionOK() ||
      BackToken.empty() || !_uploadRetry.Ready())
    return;
  // The stored flag stays raised until the backend has answered: an app
  // that ends with the upload in flight sends it again at its next start.
  OperationIsSendingOnServer = true;
  _raisesUploaded = _raises;
  CurrentLocalProgress = LocalProgress();
  MakeSingleRequest(ServerRequest::Build()
                        .URLRequest(GameConfig::BackendBaseUrl + "/player/set-progress")
                        .MethodName("POST")
                        .ParametersJson(ToJson(CurrentLocalProgress))
                        .OnSuccessAction([this](const std::vector<std::string>&) {
                          _uploadRetry.Reset();
                          _sendingErrorsCount = 0;
                          OperationIsSendingOnServer = false;
                          // A change made meanwhile goes up with the next.
                          if (_raises == _raisesUploaded) SetDataIsNeedToSend(false);
                        })
                        .OnServerErrorAction([this] {
                          // The flag stays raised in the store whatever
                          // happens, so that no change is lost.
                          SetDataIsNeedToSend(true);
                          _uploadRetry.Failed("an error answer or none");
                          _sendingErrorsCount = _uploadRetry.FailuresInARow();
                          OperationIsSendingOnServer = false;
                        }));
}

// GlobalDataSender.

void GlobalDataSender::SetDataIsChanged(bool flag) {
  // Works without a live sender: the store keeps the flag, and Awake reads it when a sender
  // appears.
  PlayerPrefs::SetInt(GLOBAL_DATA_IS_CHANGED_KEY, flag ? 1 : 0);
  if (auto* sender = Existing()) sender->DataChanged = flag;
}

bool GlobalDataSender::IsDataChanged() { return PlayerPrefs::GetInt(GLOBAL_DATA_IS_CHANGED_KEY, 0) == 1; }

void GlobalDataSender::Awake() { DataChanged = IsDataChanged(); }

void GlobalDataSender::Update() {
  if (AuthManager::I) BackToken = AuthManager::I->BackToken;
  if (DataChanged && !SendingData && NetManager::IsConnectionOK() && !BackToken.empty() && _retry.Ready()) {
    SendingData = true;
    StartCoroutine(SendName());
  }
}

engine::Routine GlobalDataSender::SendName() {
  const std::string token = CurrentBackToken();
  if (token.empty() || !PlayerPrefs::HasKey(PlayersNameInitializer::SAVE_LOCAL_PLAYER_NAME_KEY)) co_return;
  const std::string name = PlayersNameInitializer::GetPlayerName();
  auto request = platform::HttpRequest::PostForm(GameConfig::BackendBaseUrl + "/player/update", {{"name", name}});
  request.SetHeader("Authorization", "Bearer " + token);
  auto transfer = platform::HttpClient::Shared().Send(std::move(request));
  co_await engine::WaitFor(transfer);
  SendingData = false;
  if (!transfer->IsNetworkError() && !transfer->IsHttpError() && transfer->ResponseCode() == 200) {
    _retry.Reset();
    // A name saved while this one was on its way is still to be sent.
    if (PlayersNameInitializer::GetPlayerName() == name) SetDataIsChanged(false);
    co_return;
  }
  _retry.Failed(FailureText(*transfer));
  NoteRefusedToken(*transfer, token);
}

}  // namespace game
