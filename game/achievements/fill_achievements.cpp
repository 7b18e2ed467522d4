/*
 * Draws the achievement rows, carries a prize claim from the button press to the marker's pop, and
 * switches the lobby button's marker. ShowData takes a new list, reusing the rows when their
 * number matches and rebuilding them otherwise. A press goes to OnRecieveRewardClick, which stores
 * a PendingClaim and calls the sender; on success OnClaimBenefitSuccess pays and requests a new
 * list, and AnimateStage ends the cycle with it. _claimInProgress covers that whole span, and
 * OnClaimFailed releases it when a step fails.
 */
#include "game/achievements/fill_achievements.h"

#include <algorithm>
#include <string>

#include "engine/tween.h"
#include "engine/ui/graphic.h"
#include "engine/ui/text.h"
#include "engine/world.h"
#include "game/achievements/achievements_reciever.h"
#include "game/achievements/achievements_sender.h"
#include "game/achievements/pending_claim.h"
#include "game/backend/auth_manager.h"
#include "game/core/audio_manager.h"
#include "game/core/panel_tweens.h"
#include "game/gameplay/game_play_manager.h"
#include "game/localization/text_localization.h"

namespace game {

using engine::GameObject;

// The row only forwards itself; OnRecieveRewardClick decides whether a claim may start.
void AchievementGO::OnCollectRewardClick() {
  if (auto* fill = FillAchievements::Find()) fill->OnRecieveRewardClick(this);
}

FillAchievements* FillAchievements::Find() {
  if (auto* fill = Existing()) return fill;
  // Once the instance has been destroyed no search is made, so callers must expect null.
  if (s_IsDestroyed) return nullptr;
  // The search includes inactive objects, since the container's window may be closed, and the
  // result is kept for later calls.
  s_Instance = engine::FindObjectOfType<FillAchievements>(true);
  return s_Instance.get();
}

void FillAchievements::ShowData(const std::vector<AchievementInfo>& allAchievements) {
  // Kept because OnRecieveRewardClick looks up the pressed row's achievement in this list.
  _allAchievements = allAchievements;
  // Rows are matched by position, so equal counts are enough to refill them in place. If the
  // template gave no usable row for 1 of 8 entries, 7 rows face 8 entries and the next list
  // rebuilds them all.
  if (_rows.size() == allAchievements.size()) {
    UpdateAllData(allAchievements);
    return;
  }
  for (auto& row : _rows)
    if (row) engine::Destroy(row->gameObject());
  _rows.clear();
  if (!AchievementRowTemplate) return;
  for (const auto& a : allAchievements) {
    GameObject* object = AchievementRowTemplate(gameObject());
    auto* row = object ? object->GetComponent<AchievementGO>() : nullptr;
    if (!row) continue;
    object->name = "Achievement" + std::to_string(a.ID);  // a path for scripts
    SetAchievementData(*row, a);
    _rows.emplace_back(row);
  }
}

void FillAchievements::UpdateAllData(const std::vector<AchievementInfo>& allAchievements) {
  const std::size_t n = std::min(_rows.size(), allAchievements.size());
  for (std::size_t i = 0; i < n; ++i)
    if (_rows[i]) SetAchievementData(*_rows[i], allAchievements[i]);
}

void FillAchievements::SetAchievementData(AchievementGO& row, const AchievementInfo& a) const {
  // r counts the stages whose prize was taken, c the stages reached by progress, so r < c means a
  // prize is waiting. Since stages count from 1 and the lists from 0, r is also the index of the
  // next stage.
  const int r = a.StageRecievedReward;
  const int c = a.StageCompletedByProgress;
  row.AchievementType = a.AchievementType;
  row.AchievementID = a.ID;
  if (auto picture = AchievementPictures.find(a.ID); picture != AchievementPictures.end() && row.Badge)
    if (auto* image = row.Badge->GetComponent<engine::Image>()) image->sprite = picture->second;
  CheckForStageIsComplete(row, r, c);
  SetCurrentStagesSprites(row, r);
  SetRewardSprite(row, a);

  const auto targets = static_cast<int>(a.TargetValuesStages.size());
  // With targets 5, 10 and 20, r = 1 picks 10, while r = 3 stays on the last one, 20. An empty
  // list gives -1, which the next line turns into a target of 0.
  const int stage = r < targets ? r : targets - 1;  // every stage claimed: the last target
  const int target = stage >= 0 ? a.TargetValuesStages[static_cast<std::size_t>(stage)] : 0;
  GameObject* object = row.gameObject();
  if (!object->children().empty()) {
    GameObject* description = object->children().front().get();
    auto* localization = description->GetComponent<TextLocalization>();
    // Added once if the label lacks it; later refills of the row find it again.
    if (!localization) localization = description->AddComponent<TextLocalization>();
    localization->ParamsForReplace = {std::to_string(target)};
    localization->SetKey(a.DescriptionKey);
  }
  // A stage reached or every stage claimed shows a full bar.
  float fill = 1;
  int reached = target;
  if (r < targets) {
    if (GameObject* label = row.Prize ? row.Prize->Find("Amount") : nullptr) {
      if (auto* amount = label->GetComponent<engine::Text>())
        amount->text = std::to_string(a.PrizesForStageCompletition[static_cast<std::size_t>(r)]);
    }
    // No prize is waiting, so the row shows the way to the next target: a value of 7 with target
    // 10 gives a fill of 0.7 and "7 / 10". The clamps hold values below 0 or past the target
    // inside the bar, and a target of 0 shows as full without a division.
    if (r >= c) {
      fill = target > 0 ? std::clamp(static_cast<float>(a.CurrentValue) / target, 0.f, 1.f) : 1;
      reached = std::clamp(a.CurrentValue, 0, std::max(target, 0));
    }
  }
  if (row.Progress && !row.Progress->children().empty())
    if (auto* bar = row.Progress->children().front()->GetComponent<engine::Image>()) bar->fillAmount = fill;
  if (auto* count = row.ProgressCount ? row.ProgressCount->GetComponent<engine::Text>() : nullptr)
    count->text = std::to_string(reached) + " / " + std::to_string(target);
}

// The stage markers and the claim button exclude each other: r = 1 and c = 2 shows the button, r =
// 2 and c = 2 the markers. Likewise the prize shows while r is below 3, the number of stages, and
// the completed mark from 3 on.
void FillAchievements::CheckForStageIsComplete(AchievementGO& row, int r, int c) const {
  if (row.Stages) row.Stages->SetActive(r >= c);
  if (row.BtnGet) row.BtnGet->SetActive(r < c);
  if (row.Prize) row.Prize->SetActive(r < 3);
  if (row.CompletedMark) row.CompletedMark->SetActive(r > 2);
}

void FillAchievements::SetCurrentStagesSprites(AchievementGO& row, int r) const {
  if (!row.Stages) return;
  // Counts from 1 to compare directly with r: at r = 2 the first two markers get ActiveReward and
  // the third NonActiveReward.
  int position = 1;
  for (auto& marker : row.Stages->children()) {
    if (auto* image = marker->GetComponent<engine::Image>())
      image->sprite = position <= r ? ActiveReward : NonActiveReward;
    ++position;
  }
}

void FillAchievements::SetRewardSprite(AchievementGO& row, const AchievementInfo& a) const {
  const int r = a.StageRecievedReward;
  // The icon keeps its present picture when no stage is left or the list names no kind for the
  // next one.
  if (r >= 3 || !row.Prize || r >= static_cast<int>(a.BenefitTypes.size())) return;
  GameObject* iconObject = row.Prize->Find("Icon");
  auto* icon = iconObject ? iconObject->GetComponent<engine::Image>() : nullptr;
  if (!icon) return;
  switch (a.BenefitTypes[static_cast<std::size_t>(r)]) {
    case BenefitType::FREE_HINT_REVEAL:
      icon->sprite = HintReveal;
      break;
    case BenefitType::FREE_HINT_REMOVE:
      icon->sprite = HintRemove;
      break;
    case BenefitType::COINS:
      icon->sprite = Coin;
      break;
  }
}

void FillAchievements::OnRecieveRewardClick(AchievementGO* achievementGO) {
  if (!achievementGO || _claimInProgress) return;
  auto found = std::find_if(_allAchievements.begin(), _allAchievements.end(),
                            [&](const AchievementInfo& a) { return a.ID == achievementGO->AchievementID; });
  // The last list decides, not the row's looks, so a press without a prize behind it ends here.
  if (found == _allAchievements.end() || !found->HasUnclaimedPrize()) return;
  // A claim whose answer was lost is settled against the backend's list first.
  if (PendingClaim::Load()) return;
  auto claim = PendingClaim::NextOf(*found);
  if (!claim) return;
  _claimedAchievementGO = achievementGO;
  // Copied before the list is refreshed: AnimateStage needs the old stage count to find the marker
  // and the prize kind.
  _recievedOldAchievementData = *found;
  _claimInProgress = true;
  claim->Save();  // before the request: the prize survives a crash during it
  if (auto* sender = AchievementsSender::Instance())
    sender->ClaimBenefit(_recievedOldAchievementData.ID, _recievedOldAchievementData.StageRecievedReward + 1);
}

// Pays first and refreshes second. The lock stays on until the new list is in, so the old data
// cannot start the same claim again.
void FillAchievements::OnClaimBenefitSuccess() {
  RecieveReward();
  // Makes the sender's Update look for journal entries to deliver; if there are none it just
  // lowers its own flag again.
  if (auto* sender = AchievementsSender::Instance()) sender->SetDataIsChanged(true);
  if (auto* reciever = AchievementsReciever::Instance()) reciever->UpdateAchievementsData();
}

void FillAchievements::RecieveReward() {
  // The stored claim (the prize of _recievedOldAchievementData's next
  // stage): whoever pays it first also forgets it, so it is paid once.
  auto claim = PendingClaim::Load();
  if (!claim) return;
  claim->Pay();
  // `claim` is a local copy, so its kind can still be read after Pay has removed the stored
  // record.
  if (claim->kind == BenefitType::COINS)
    if (auto* gameplay = GamePlayManager::Existing()) gameplay->AnimateCoinsAmount();
}

void FillAchievements::AnimateStage(const std::vector<AchievementInfo>& allAchievements) {
  _allAchievements = allAchievements;
  _claimInProgress = false;
  // The old count is the index of the stage just claimed: with 1 stage taken before, k = 1 is the
  // second marker.
  const auto k = static_cast<std::size_t>(_recievedOldAchievementData.StageRecievedReward);
  AchievementGO* row = _claimedAchievementGO.get();
  GameObject* marker = nullptr;
  if (row && row->Stages && k < row->Stages->children().size()) {
    // The claim button had taken the markers' place on this row, and the pop needs them visible.
    // The ShowData after it brings the button back if another prize is waiting.
    row->Stages->SetActive(true);
    if (row->BtnGet) row->BtnGet->SetActive(false);
    marker = row->Stages->children()[k].get();
    if (auto* image = marker->GetComponent<engine::Image>()) image->sprite = ActiveReward;
  }
  if (marker) {
    // The tween outlives this call, so its callback holds a handle and does nothing if the
    // container is gone by then.
    engine::Handle<FillAchievements> self(this);
    // Two Yoyo loops scale the marker up to 1.2 and back, 1 second each way. The other rows get
    // the new list only then, about 2 seconds later.
    tweens::ScaleTo(marker, {MARKER_POP_SCALE, MARKER_POP_SCALE}, MARKER_POP_SECONDS, engine::Ease::OutQuad)
        ->SetLoops(2, engine::LoopType::Yoyo)
        .OnComplete([self] {
          if (self) self->ShowData(self->_allAchievements);
        });
  } else {
    // With no marker to pop, as when the row is gone, the new list is drawn at once.
    ShowData(_allAchievements);
  }
  if (auto* audio = AudioManager::Instance()) {
    // Coins have their own sound and the hint prizes share the other one; k is checked first
    // because the old data may hold fewer kinds.
    if (k < _recievedOldAchievementData.BenefitTypes.size() &&
        _recievedOldAchievementData.BenefitTypes[k] == BenefitType::COINS)
      audio->PlayCoinsSound();
    else
      audio->PlayRevealLetterSound();
  }
}

// --- The lobby button's marker ----------------------------------------------

void AchievementsButton::Awake() {
  engine::Handle<AchievementsButton> self(this);
  // Held from Awake to OnDestroy rather than per enable, so a button that is only hidden still
  // hears the event.
  _subscription = AchievementsReciever::AllAchievementsClaimed.Subscribe([self] {
    if (self && self->NewAchievementMarker) self->NewAchievementMarker->SetActive(false);
  });
}

void AchievementsButton::OnEnable() {
  // Hidden until a list shows a prize, so a marker from an earlier visit does not linger when the
  // check fails.
  if (NewAchievementMarker) NewAchievementMarker->SetActive(false);
  StartCoroutine(CheckWhenSignedIn());
}

engine::Routine AchievementsButton::CheckWhenSignedIn() {
  // The lobby may show before sign-in has a token; ask once it has one.
  co_await engine::WaitUntil([] { return !CurrentBackToken().empty(); });
  // The answer may arrive after the lobby is gone, hence the handle in the callback.
  engine::Handle<AchievementsButton> self(this);
  if (auto* reciever = AchievementsReciever::Instance())
    reciever->CheckAnyUnclaimedExist([self] {
      if (self && self->NewAchievementMarker) self->NewAchievementMarker->SetActive(true);
    });
}

void AchievementsButton::OnDestroy() { AchievementsReciever::AllAchievementsClaimed.Unsubscribe(_subscription); }

}  // namespace game
