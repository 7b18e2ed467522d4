#pragma once
// DailyQuestManager: the daily quest, one extra level a day that is the same
// for every player on a UTC day of the backend's clock. It keeps the lobby's
// daily marker and the countdown to 00:00 UTC, opens the daily screen,
// fetches the day's word and photos when the player presses Play, starts
// the daily level and records when the quest was opened and completed.
#include <string>

#include "engine/event.h"
#include "engine/game_object.h"
#include "engine/routine.h"
#include "engine/ui/selectable.h"
#include "game/core/date_time.h"
#include "game/core/mono_singleton.h"
#include "game/core/seams.h"
#include "game/daily/daily_records.h"

namespace game {

class DailyQuestManager : public MonoSingleton<DailyQuestManager> {
 public:
  static constexpr const char* TIME_OF_OPENED_QUEST_KEY = "TimeOfOpenedQuest";
  static constexpr const char* DATE_LAST_QUEST_COMPLETED_KEY = "DateLastQuestCompleted";
  // The level number of the daily level: one no word table reaches, so it
  // never meets a rule of the tutorial or of the regular levels.
  static constexpr int DAILY_LEVEL_NUMBER = 100000;

  // Raised when a quest time is stored (the progress upload listens).
  static inline engine::Event<>& OnDailyDataChange = seams::OnDailyDataChange;

  bool IsCurrentDayQuestCompleted = false;
  engine::Handle<engine::GameObject> NewIcon;
  engine::Handle<engine::GameObject> Timer;       // its first child carries the countdown label
  engine::Handle<engine::GameObject> LobbyTimer;  // the lobby's copy of the countdown, shown with Timer
  engine::Handle<engine::Button> PlayBtn;
  engine::Handle<engine::GameObject> DailyScreen;
  double TimeLeftToNewDay = 0;  // seconds
  int CurrentDayNumber = DAILY_LEVEL_NUMBER;
  bool AnswerRecieved = false;
  std::string Answer;

  void ShowDailyStartScreen();
  void StartDailyQuest();
  void OnDailyEventCompleted();
  void SaveTimeLastQuestCompleted(const std::string& text);
  void SaveTimeOfOpenedQuest(const std::string& text);
  DateTime GetTimeOfLastCompletedQuest() const;
  DateTime GetLastTimeOpenedQuest() const;
  std::string GetRecordCompletedQuest() const;
  std::string GetRecordOpenedQuest() const;
  bool CheckIfNewDay(const std::string& timeText) const;
  std::string GetCurrentDayAnswer() const { return Answer; }

  // The answer of a state request: countdown, completion and marker.
  void HandleState(const daily_json::State& state);
  void DefineTimers(const daily_json::State& state);
  void UpdateTimerAndPlayButton();

  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;

  bool _startTimeListener = false;
  std::string dateRawResponce;

 private:
  engine::Routine StartRoutine();
  engine::Routine OpeningRoutine();
  void WaitAndRequestInitialState();
  void DefineCurrentStateOnSceanOpen(const std::string& body);
  void GetCurrentAnswer(const std::string& body);
  void DefineCurrentAnswer(const std::string& csv, const std::string& date);
  void StartDailyGame();
  void ShowCountdown();
  static DateTime StoredTime(const char* key);

  engine::SubscriptionId _imagesFailed = 0;
};

}  // namespace game
