#pragma once
// Where the word puzzle play reaches the rest of the game: the windows and
// panels, sounds, localized texts and pictures, and the subsystems that
// are wired in later (achievements, play sessions, the daily quest, the
// pack download check, analytics). One place, so that the session's own
// code reads as the rules do.
#include <string>

#include "engine/render/texture.h"
#include "engine/tween.h"

namespace engine {
class GameObject;
class Text;
}  // namespace engine

namespace game::links {

// Windows and panels.
void ShowWinScreen();
engine::TweenPtr HideWinScreen();
void CloseGame();
engine::TweenPtr HideGamePanel();
engine::TweenPtr ShowGamePanel();
void ShowWindow(engine::GameObject* window);
void HideHintScreen();
void ShowRateUsStars();
void SetBackButtonInteractable(bool interactable);
void StartGameImmediately();
void EnableTouchPhotos(bool enabled);
// Switches the pulsing scale animation of a lobby button on or off.
void SetPulsing(engine::GameObject* button, bool on);

// Sounds.
void PlayLetterSound();
void PlayWinSound();
void PlayWrongSound();
void PlayCoinsSound();
void PlayRevealLetterSound();
void PlayHideLettersSound();
void PlayUIClickSound();

// Localization: the built-in picture of the current language, and a
// label's text localized again from its key.
engine::TexturePtr GetTexture(const std::string& imageName);
void LocalizeAgain(engine::Text* label);

// Later subsystems; each does nothing until its subsystem is there.
void ChangeAchivementValue(int achievementId, int delta);
void SessionAddCompletedLevel(int level);
void SessionAddRemoveHint(int level);
void SessionAddRevealHint(int level);
int DailyCurrentDayNumber();
std::string DailyAnswer();
void DailySaveTimeLastQuestCompleted(const std::string& openQuestTime);
void DailyOnDailyEventCompleted();
// True when the photos of the level that is now current are on the device;
// otherwise it offers their download and answers false.
bool CheckIfImagesDataExistsOnEnterLevelAndShowDownloadNeed();
void AnalyticsCustomEvent(const std::string& name, const std::string& key, int value);

}  // namespace game::links

namespace game {

// Fills seams::gameplay (game/core/seams.h) with the level session's and the
// tutorial's answers.
void InstallGameplayLinks();

}  // namespace game
