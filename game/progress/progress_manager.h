#pragma once
// Progress sync: once per installation the backend's copy of the player's
// progress is fetched and, when it is at least as far as the device, taken
// over ("IsSynchronized", the gate of every upload); from then on every
// change goes up. `GlobalDataSender` uploads the player's name.
#include <string>

#include "engine/event.h"
#include "engine/object.h"
#include "engine/routine.h"
#include "game/backend/retry_pause.h"
#include "game/backend/server_reciever.h"
#include "game/core/mono_singleton.h"

namespace game {

// The progress record, on the wire and in memory.
struct Progress {
  int CurrentLevel = 0;
  int Coins = 0;
  int RevealHints = 0;
  int RemoveHints = 0;
  // Unix seconds of the last day the game was entered, kept exactly (a
  // 32-bit float would round a moment before midnight into the next day).
  double EnteredInGameDay = 0;
  std::string OpenedQuest;
  std::string CompletedQuest;
  int DaysInRow = 0;

  Progress() = default;
  Progress(int currentLevel, int coins, int revealHints, int removeHints)
      : CurrentLevel(currentLevel), Coins(coins), RevealHints(revealHints), RemoveHints(removeHints) {}
};

// The answer of "/player/me" (its "email" and "facebook_id" are not read).
struct Player {
  int id = 0;
  std::string uid;
  std::string name;
};

class ProgressManager : public ServerReciever<ProgressManager> {
 public:
  static constexpr const char* IS_SYNCHRONIZED_KEY = "IsSynchronized";
  static constexpr const char* DATA_IS_NEED_TO_SEND_KEY = "DataIsNeedToSend";
  static constexpr const char* TIME_OF_OPENED_QUEST_KEY = "TimeOfOpenedQuest";
  static constexpr const char* DATE_LAST_QUEST_COMPLETED_KEY = "DateLastQuestCompleted";
  // After that many failures in a row, attempts pause (10 s, growing; a
  // change ends a pause) instead of ending: the change is still uploaded
  // once the backend is back.
  static constexpr int MAX_SENDING_ERRORS = 20;
  static constexpr RetryPause::Rule UPLOAD_RETRY{MAX_SENDING_ERRORS, 10, 300};
  static constexpr int DAYS_IN_ROW_ACHIEVEMENT = 3;

  Progress CurrentLocalProgress;
  bool OperationIsSendingOnServer = false;
  bool NewDataExists = false;
  int _sendingErrorsCount = 0;

  static bool IsSynchronized();
  void SetDataIsNeedToSend(bool flag);
  // The record of the device as it stands.
  static Progress LocalProgress();

  void Awake() override;
  void Update() override;
  void OnDestroy() override;

  // The answers of the two first requests (public for tests).
  void OnPlayerAnswer(const std::string& body);
  void OnProgressAnswer(const std::string& body);

 private:
  void QueueFirstSync();
  void QueueProgressFetch();
  void TakeOver(const Progress& record);
  void UploadIfNeeded();
  engine::Routine CompleteTutorialInLobby();

  long _changeSeenInFrame = -1;  // the frame of the first change not uploaded; the upload waits for the next
  RetryPause _uploadRetry{"Progress upload", UPLOAD_RETRY};
  // Raises of "DataIsNeedToSend" so far, and how many the upload in flight
  // covers: the flag is lowered only by a success that covers every raise.
  long _raises = 0;
  long _raisesUploaded = 0;
  int _unreadableAnswers = 0;
  engine::SubscriptionId _onDataChange = 0, _onFreeHints = 0;
  engine::SubscriptionId _onDailyData = 0;
};

class GlobalDataSender : public MonoSingleton<GlobalDataSender> {
 public:
  static constexpr const char* GLOBAL_DATA_IS_CHANGED_KEY = "GlobalDataIsChanged";

  std::string BackToken;
  bool DataChanged = false;
  bool SendingData = false;

  static void SetDataIsChanged(bool flag);
  static bool IsDataChanged();

  void Awake() override;
  void Update() override;

 private:
  engine::Routine SendName();

  RetryPause _retry{"Name upload"};
};

}  // namespace game
