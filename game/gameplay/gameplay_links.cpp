/*
 * Joins the level session to the rest of the game in both directions. The functions in links
 * forward a call outward: to the panels, the sounds and the photo layout through their singletons,
 * and to achievements, progress and the daily quest through function slots in seams. When the
 * singleton pointer is null or the slot is unset, the call does nothing or returns a neutral
 * value, so gameplay code can call these functions without checks of its own. InstallGameplayLinks
 * works the other way and fills the seams::gameplay slots, through which other subsystems reach
 * the session, the tutorial and the letter pool.
 */
#include "game/gameplay/gameplay_links.h"

#include "engine/debug.h"
#include "engine/game_object.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text.h"
#include "game/core/audio_manager.h"
#include "game/core/game_panel_layout_manager.h"
#include "game/core/seams.h"
#include "game/core/small_widgets.h"
#include "game/core/transition_panels_manager.h"
#include "game/gameplay/game_play_manager.h"
#include "game/gameplay/letters_provider.h"
#include "game/gameplay/repeat_level_provider.h"
#include "game/gameplay/tutorial_manager.h"
#include "game/localization/localization_manager.h"
#include "game/localization/text_localization.h"
#include "platform/analytics.h"

namespace game::links {

namespace {
// May give null, so each function below tests the pointer before using it.
TransitionPanelsManager* Panels() { return TransitionPanelsManager::Instance(); }
AudioManager* Sounds() { return AudioManager::Instance(); }
}  // namespace

void ShowWinScreen() {
  if (auto* p = Panels()) p->ShowWinScreen();
}
// Returns a null tween when there is no panels manager, so a caller must test the result before
// chaining a callback to it; a step that waits only for the tween's end would otherwise never run.
engine::TweenPtr HideWinScreen() {
  auto* p = Panels();
  return p ? p->HideWinScreen() : nullptr;
}
void CloseGame() {
  if (auto* p = Panels()) p->CloseGame();
}
engine::TweenPtr HideGamePanel() {
  auto* p = Panels();
  return p ? p->HideGamePanel() : nullptr;
}
engine::TweenPtr ShowGamePanel() {
  auto* p = Panels();
  return p ? p->ShowGamePanel() : nullptr;
}
// Needs both the manager and a window; a null window is dropped here and never reaches the
// manager.
void ShowWindow(engine::GameObject* window) {
  if (auto* p = Panels(); p && window) p->ShowWindow(window);
}
void HideHintScreen() {
  if (auto* p = Panels(); p && p->HintScreen) p->HideWindow(p->HintScreen.get());
}
void ShowRateUsStars() {
  if (auto* p = Panels()) p->ShowRateUsStars();
}
void SetBackButtonInteractable(bool interactable) {
  if (auto* p = Panels(); p && p->BackButton) p->BackButton->interactable = interactable;
}
void StartGameImmediately() {
  if (auto* p = Panels()) p->StartGameImmediately();
}
// Asks Existing() for the layout manager, so the setting is dropped, not stored for later, when
// there is none.
void EnableTouchPhotos(bool enabled) {
  if (auto* layout = GamePanelLayoutManager::Existing()) layout->EnableTouchPhotos(enabled);
}
// The pulse is a ScaleYoyoAnimator on the button's own object; a button without one is left as it
// is.
void SetPulsing(engine::GameObject* button, bool on) {
  if (!button) return;
  if (auto* pulse = button->GetComponent<ScaleYoyoAnimator>()) pulse->SetEnabled(on);
}

void PlayLetterSound() {
  if (auto* s = Sounds()) s->PlayLetterSound();
}
void PlayWinSound() {
  if (auto* s = Sounds()) s->PlayWinSound();
}
void PlayWrongSound() {
  if (auto* s = Sounds()) s->PlayWrongSound();
}
void PlayCoinsSound() {
  if (auto* s = Sounds()) s->PlayCoinsSound();
}
void PlayRevealLetterSound() {
  if (auto* s = Sounds()) s->PlayRevealLetterSound();
}
void PlayHideLettersSound() {
  if (auto* s = Sounds()) s->PlayHideLettersSound();
}
void PlayUIClickSound() {
  if (auto* s = Sounds()) s->PlayUIClickSound();
}

engine::TexturePtr GetTexture(const std::string& imageName) { return LocalizationManager::GetTexture(imageName); }

// Runs the label's TextLocalization set-up again; a label without that component keeps its present
// text.
void LocalizeAgain(engine::Text* label) {
  if (!label) return;
  if (auto* localization = label->gameObject()->GetComponent<TextLocalization>()) localization->Initialize();
}

// ------------------------------------------------ subsystems wired later

void ChangeAchivementValue(int achievementId, int delta) {
  // With the slot unset the delta is lost: nothing queues it for a later install.
  if (seams::achievements.ChangeAchivementValue) seams::achievements.ChangeAchivementValue(achievementId, delta);
}

// The play-session record (completed levels and hint levels) and its
// saving belong to the play-session subsystem.
void SessionAddCompletedLevel(int level) {
  if (seams::progress.SessionAddCompletedLevel) seams::progress.SessionAddCompletedLevel(level);
}
void SessionAddRemoveHint(int level) {
  if (seams::progress.SessionAddRemoveHint) seams::progress.SessionAddRemoveHint(level);
}
void SessionAddRevealHint(int level) {
  if (seams::progress.SessionAddRevealHint) seams::progress.SessionAddRevealHint(level);
}

// The daily quest hands over its day number, answer and completion.
int DailyCurrentDayNumber() { return seams::daily.DailyCurrentDayNumber ? seams::daily.DailyCurrentDayNumber() : 0; }
// An unset slot yields an empty answer, just as the day number above falls back to 0.
std::string DailyAnswer() { return seams::daily.DailyAnswer ? seams::daily.DailyAnswer() : std::string(); }
void DailySaveTimeLastQuestCompleted(const std::string& openQuestTime) {
  if (seams::daily.DailySaveTimeLastQuestCompleted) seams::daily.DailySaveTimeLastQuestCompleted(openQuestTime);
}
void DailyOnDailyEventCompleted() {
  if (seams::daily.DailyOnDailyEventCompleted) seams::daily.DailyOnDailyEventCompleted();
}

bool CheckIfImagesDataExistsOnEnterLevelAndShowDownloadNeed() {
  return seams::Ask(seams::content.CheckImagesAndShowDownloadNeed, true);
}

// Sends one key with one number; the int is widened to long long for the parameter list.
void AnalyticsCustomEvent(const std::string& name, const std::string& key, int value) {
  platform::CustomAnalytics::Shared().CustomEvent(name, {{key, static_cast<long long>(value)}});
}

}  // namespace game::links

namespace game {

// Fills the slots by plain assignment, so a second call just sets them again. The session and
// tutorial lambdas look up their manager on each call and capture nothing, so this may run before
// a manager exists, and no slot keeps a pointer to a destroyed one.
void InstallGameplayLinks() {
  // The level session, for the screens and the windows.
  seams::gameplay.SetCurrentLevelData = [](bool isDaylyQuest) {
    // The bool result of the set-up is dropped, so a caller of this slot can't learn whether it
    // succeeded.
    if (auto* m = GamePlayManager::Existing()) m->SetCurrentLevelData(isDaylyQuest);
  };
  seams::gameplay.AnimateChangingLevel = [] {
    auto* m = GamePlayManager::Existing();
    // Without a session the answer is false, the same as for a session that is not changing level.
    return m && m->AnimateChangingLevel;
  };
  seams::gameplay.IsDaylyQuest = [] {
    auto* m = GamePlayManager::Existing();
    return m && m->IsDaylyQuest;
  };
  seams::gameplay.IsBackLocked = [] {
    auto* m = TutorialManager::Existing();
    return m && m->IsBackLocked();
  };
  seams::gameplay.RepeatRemoveLettersLesson = [] { TutorialManager::RepeatRemoveLettersLesson(); };
  // What the core's players manager asks of the play (the letter pool, the
  // next repeated level).
  seams::gameplay.LettersForLevel = [](const std::string& answer, bool isDaily) {
    // A static call that needs no live session: the answer and the daily flag carry all that is
    // passed in.
    return LettersProvider::GetLettersForLevel(answer, isDaily);
  };
  seams::gameplay.NextRepeatLevel = [] { return RepeatLevelProvider::GetNextRepeatLevel(); };
  // The photo download flow hears of level starts and asks the rate rule;
  // the daily photos go onto the tiles.
  seams::gameplay.RegularLevelStarted = &GamePlayManager::RegularLevelStarted;
  // The rule is static and takes the level as an argument, so it can be asked about a level that
  // has not started yet. The event slot above likewise points at a static member, which stays
  // valid whether or not a session object exists.
  seams::gameplay.IsRateUsDueOnLevel = [](int level) { return GamePlayManager::IsRateUsDueOnLevel(level); };
  seams::gameplay.SetDailyImages = [](const std::vector<engine::TexturePtr>& textures) {
    if (auto* game = GamePlayManager::Instance()) game->SetDailyImages(textures);
  };
}

}  // namespace game
