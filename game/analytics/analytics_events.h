#pragma once
// `AnalyticsEvents` reports the player's progress through levels, the
// tutorial, rewarded videos and reminder openings to the analytics service,
// and mirrors level and tutorial milestones to the second analytics service.
// It only listens to other subsystems' events; nothing calls it.
#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/event.h"
#include "platform/analytics.h"

namespace game {

class AnalyticsEvents : public engine::Behaviour {
 public:
  static constexpr const char* EVENT_LEVEL_START = "KVR_START";
  static constexpr const char* EVENT_LEVEL_FINISH = "KVR_FINISH";
  static constexpr const char* EVENT_TUTORIAL = "KVR_TUTORIAL";
  static constexpr const char* EVENT_PUSH_OPEN = "KVR_PUSH_OPEN";
  static constexpr const char* KVR_REWARDED_SHOW = "KVR_REWARDED_SHOW";
  static constexpr const char* KVR_REWARDED = "KVR_REWARDED";
  static constexpr const char* DAYS_PARAMETER = "days";
  static constexpr const char* LEVEL_ID_PARAMETER = "level_id";
  static constexpr const char* LOCALIZATION_PARAMETER = "localization";
  static constexpr const char* HINT_CLEAR_PARAMETER = "hint_clear";
  static constexpr const char* HINT_LETTERS_PARAMETER = "hint_letter";
  static constexpr const char* TUTORIAL_STEP_PARAMETER = "step";
  static constexpr const char* CURRENT_BALANCE_PARAMETER = "kvr_balance";
  static constexpr const char* CHANGE_BALANCE_PARAMETER = "kvr_balance_mod";
  static constexpr const char* LEVEL_TIME_PARAMETER = "kvr_time";
  static constexpr const char* REWARDED_TYPE_PARAMETER = "kvr_rewarded_type";
  static constexpr const char* LEVEL_REPEAT_PARAMETER = "kvr_level_repeat";
  static constexpr const char* REWARDED_TYPE = "coins_shop";

  static constexpr int FIRST_LETTER_TUTORIAL = 1;
  static constexpr int VERY_FIRST_LEVEL_COMPLETE_TUTORIAL = 2;
  static constexpr int SECOND_LEVEL_STARTED_TUTORIAL = 3;
  static constexpr int HINTS_BUTTON_CLICK_TUTORIAL = 4;
  static constexpr int HINT_REMOVE_TUTORIAL = 5;

  // The level number of the last reported level start; missing counts as -1000.
  static constexpr const char* LAST_SENT_LEVEL_KEY = "LastSentLevelIDStarted";
  static constexpr int NO_LEVEL_SENT = -1000;

  bool initialized = false;
  bool errorInitialized = false;

  void Start() override;
  void OnDestroy() override;

  // Answer letters revealed by hints in a saved answer text ("*" where not).
  static int CountRevealedLetters(const std::u32string& savedAnswerLetters);
  // The coin change of a completed level: its prize, minus the remove-letters
  // hint (levels above 0) and the revealed letters at their prices.
  static int BalanceChange(int levelPrize, int level, bool removeHintUsed, int revealedLetters);
  // The level timer's total in whole seconds (the fraction dropped).
  static long long WholeSeconds(float seconds);

 private:
  using Parameters = std::vector<platform::AnalyticsParameter>;
  void ReportEvent(const std::string& eventName, Parameters parameters);
  void ReportLevelStart();
  void ReportLevelComplete(bool isRepeat);
  void ReportTutorialStep(int step);
  void ReportPushOpen();
  void ReportRewarded(const char* eventName);

  struct HeldEvent {
    std::string name;
    Parameters parameters;
    platform::AnalyticsContext context;
  };
  std::vector<HeldEvent> _held;  // events waiting for the readiness answer
  std::vector<std::pair<engine::Event<>*, engine::SubscriptionId>> _subscriptions;
  engine::SubscriptionId _completed = 0;
};

}  // namespace game
