#pragma once
// DaylyRewardsManager: the daily chest row. Seven chests for a run of
// consecutive UTC days; today's chest is claimed from the backend, which
// decides the reward, and the game pays it into the player's state as soon
// as the claim's answer arrives (before the opened-chest dialog shows it),
// so a game closed at any moment keeps what the backend granted.
#include <array>
#include <string>

#include "engine/game_object.h"
#include "engine/render/texture.h"
#include "engine/ui/graphic.h"
#include "engine/ui/text.h"
#include "game/core/benefit_type.h"
#include "game/core/date_time.h"
#include "game/core/mono_singleton.h"
#include "game/daily/daily_records.h"

namespace game {

class ChestAnimation;

class DaylyRewardsManager : public MonoSingleton<DaylyRewardsManager> {
 public:
  static constexpr int DAYS_IN_ROW_COUNT = 7;
  // A testing-mode day, in seconds.
  static constexpr double TESTING_DAY_SECONDS = 10;

  engine::Handle<engine::GameObject> GeneralDaysContainer;
  engine::Handle<engine::GameObject> ClaimRewardDialog;
  engine::Handle<engine::Text> RewardValue;
  // Names the hint kind under a hint amount; hidden for coins.
  engine::Handle<engine::Text> RewardKind;
  engine::Handle<engine::Image> RewardTypeImage;
  engine::SpritePtr Coin, HintRemove, HintReveal;
  engine::Handle<ChestAnimation> Chest;
  bool IsTestingMode = false;

  int _currentDayInRow = 0;
  BenefitType _benefitType = BenefitType::COINS;
  int _benefitValue = 0;
  engine::Handle<engine::Text> _countDownText;
  DateTime _today;
  DateTime _lastCollectingDay;
  int _lastDayNumberCollected = 0;
  double _timeLeftToNewDay = 0;
  bool _startedCountdown = false;
  bool _isCurrentDayRewardCollected = false;
  daily_json::RewardPrize reward;
  bool processingGettingReward = false;
  // The backend time of the last claim in the state the cells show (0 if none).
  long long _lastRewardReceivedAt = 0;

  void DefineCurrentState(const daily_json::State& state);
  void OnCollectdRewardClick();
  void OnFinalCollectReward();

  void Update() override;
  void OnDisable() override;

 private:
  void DefineCurrentDay();
  void SetDaysData();
  void OnClaimAnswer(const std::string& body);
  // The claim's outcome is unknown: the backend's state settles it.
  void SettleLostClaim();
  void FillDialog();
  void RequestStateRefresh();
};

}  // namespace game
