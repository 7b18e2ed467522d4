#pragma once
// AchievementsSender: delivers the journal of counter changes to the backend
// while progress is synchronised, drops the entries the backend confirms,
// and claims stage prizes.
#include <string>

#include "engine/routine.h"
#include "game/backend/retry_pause.h"
#include "game/core/mono_singleton.h"

namespace platform {
class HttpTransfer;
}

namespace game {

class AchievementsSender : public MonoSingleton<AchievementsSender> {
 public:
  static constexpr const char* DATA_CHANGED_KEY = "AchievementsDataIsChanged";
  static constexpr const char* SET_PATH = "/pictoraQuest/achievement/set";
  static constexpr const char* CLAIM_PATH = "/pictoraQuest/achievement/claim-benefit";

  std::string BackToken;     // copy of the backend token, refreshed every frame
  bool DataChanged = false;  // mirrors DATA_CHANGED_KEY
  bool SendingData = false;  // a delivery is in flight
  std::string URLSetAchievements;
  std::string URLClaimBenefit;

  void SetDataIsChanged(bool isChanged);
  bool IsDataChanged() const;
  std::string GetChangedAchievementsJSON() const;
  // Claims stage `value` (1-based) of achievement `id`.
  void ClaimBenefit(int id, int value);

  void Awake() override;
  void Update() override;

 private:
  engine::Routine SendAchievementsList(std::string achievementsJson);
  engine::Routine ClaimRoutine(int id, int stage);

  RetryPause _retry{"Achievement journal delivery"};
};

}  // namespace game
