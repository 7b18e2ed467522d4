#pragma once
// The achievements window: FillAchievements (on the window's row container)
// builds one row per achievement from the row template, pays a claimed
// prize and plays the stage marker's pop; AchievementGO is one row;
// AchievementsButton keeps the lobby button's marker.
#include <functional>
#include <map>
#include <vector>

#include "engine/game_object.h"
#include "engine/resources.h"
#include "game/achievements/achievement_data.h"
#include "game/core/mono_singleton.h"

namespace game {

class AchievementGO : public engine::Behaviour {
 public:
  game::AchievementType AchievementType{};
  int AchievementID = 0;
  engine::Handle<engine::GameObject> Prize;  // children "Icon" (the prize kind) and "Amount"
  engine::Handle<engine::GameObject> CompletedMark;
  engine::Handle<engine::GameObject> Progress;       // its first child's image fill shows progress
  engine::Handle<engine::GameObject> ProgressCount;  // its label shows the progress as "5 / 10"
  engine::Handle<engine::GameObject> Stages;         // children: the three stage markers
  engine::Handle<engine::GameObject> BtnGet;
  engine::Handle<engine::GameObject> Badge;  // its image shows the achievement's own picture

  // The claim button's press.
  void OnCollectRewardClick();
};

class FillAchievements : public MonoSingleton<FillAchievements> {
 public:
  // Scale of a claimed stage marker at the top of its pop, and the time of
  // each half of it.
  static constexpr float MARKER_POP_SCALE = 1.2f;
  static constexpr double MARKER_POP_SECONDS = 1.0;

  // Builds a fresh row under the container; the row's root holds an
  // AchievementGO and its first child is the description label.
  std::function<engine::GameObject*(engine::GameObject* container)> AchievementRowTemplate;
  engine::SpritePtr ActiveReward;     // a claimed stage
  engine::SpritePtr NonActiveReward;  // a stage not claimed yet
  engine::SpritePtr Coin;
  engine::SpritePtr HintRemove;
  engine::SpritePtr HintReveal;
  // Each achievement's own picture, by id; a row keeps the template's
  // picture for an id without one.
  std::map<int, engine::SpritePtr> AchievementPictures;

  std::vector<AchievementInfo> _allAchievements;
  engine::Handle<AchievementGO> _claimedAchievementGO;
  AchievementInfo _recievedOldAchievementData;

  // The container even while its window is closed.
  static FillAchievements* Find();

  void ShowData(const std::vector<AchievementInfo>& allAchievements);
  // Row i from entry i.
  void UpdateAllData(const std::vector<AchievementInfo>& allAchievements);
  void OnRecieveRewardClick(AchievementGO* achievementGO);
  void OnClaimBenefitSuccess();
  // The claim was refused or its refresh failed: the rows take claims again.
  void OnClaimFailed() { _claimInProgress = false; }
  void RecieveReward();
  void AnimateStage(const std::vector<AchievementInfo>& allAchievements);

  void SetAchievementData(AchievementGO& row, const AchievementInfo& a) const;
  const std::vector<engine::Handle<AchievementGO>>& Rows() const { return _rows; }
  bool IsClaimInProgress() const { return _claimInProgress; }

 private:
  void CheckForStageIsComplete(AchievementGO& row, int r, int c) const;
  void SetCurrentStagesSprites(AchievementGO& row, int r) const;
  void SetRewardSprite(AchievementGO& row, const AchievementInfo& a) const;

  std::vector<engine::Handle<AchievementGO>> _rows;
  // From a press until the refreshed list arrives (or the claim fails): a
  // second press meanwhile would claim the same stage again.
  bool _claimInProgress = false;
};

class AchievementsButton : public engine::Behaviour {
 public:
  engine::Handle<engine::GameObject> NewAchievementMarker;

  void Awake() override;
  void OnEnable() override;
  void OnDestroy() override;

 private:
  engine::Routine CheckWhenSignedIn();
  engine::SubscriptionId _subscription = 0;
};

}  // namespace game
