#pragma once
// The level session: sets up a regular or daily level on the game panel
// (photos, header, letter pool, answer rows, hint controls), moves letters
// between the pool and the answer slots, checks a full row, pays and moves
// on after a correct answer, shakes the row after a wrong one, and holds
// the entry points of the two hints.
#include <functional>
#include <string>
#include <vector>

#include "engine/event.h"
#include "engine/game_object.h"
#include "engine/render/texture.h"
#include "engine/routine.h"
#include "engine/tween.h"
#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text.h"
#include "game/core/benefit_type.h"
#include "game/core/mono_singleton.h"

namespace game {

class AnswerButton;

class GamePlayManager : public MonoSingleton<GamePlayManager> {
 public:
  static constexpr int START_LEVEL_TO_SHOW_RATE_US_PROMO = 20;
  static constexpr int LEVEL_FREQUENCY_TO_SHOW_RATE_US_PROMO = 50;
  static constexpr float WRONG_ANSWER_SHAKE_AMPLITUDE = 46;
  static constexpr float WRONG_ANSWER_SHAKE_TIME = 0.05f;
  static constexpr int WRONG_ANSWER_SHAKE_COUNT = 3;
  // The letters of a wrong row are tinted this colour while it shakes.
  static constexpr engine::Color WRONG_ANSWER_TINT{1.f, 0.42f, 0.45f, 1.f};
  static constexpr const char* UI_TAG = "UI";

  // Raised at the end of every regular level set-up.
  static inline engine::Event<> RegularLevelStarted;
  // Raised on a correct answer of a regular level; true for a repeated level.
  static inline engine::Event<bool> RegularLevelCompleted;

  // Scene references.
  std::vector<engine::Handle<engine::RawImage>> Images;  // the four photo widgets
  engine::Handle<engine::Text> TextLevelNumber;
  engine::Handle<engine::Text> CoinsAmountText;
  engine::Handle<engine::Text> CoinsPrizeForLevel;
  engine::Handle<engine::GameObject> AnswerGroup;
  engine::Handle<engine::GameObject> AnswerLevelComplete;
  engine::Handle<engine::GameObject> GuessLettersGroup;
  // Pool button i shows pool position i (the buttons stand in two rows).
  std::vector<engine::Handle<engine::Button>> GuessButtons;
  engine::Handle<engine::Button> RemoveLettersBtn;
  engine::Handle<engine::Button> RevealLetterBtn;
  engine::Handle<engine::Button> HintsBtn;
  engine::SpritePtr ButtonEmptySpite;
  engine::SpritePtr ButtonNormalSpite;
  // The answer-slot template: builds a fresh, empty, untappable slot under
  // the given row and returns it.
  std::function<engine::GameObject*(engine::GameObject* row)> AnswerButtonTemplate;
  // The solved-answer row's letter template (the slot template when unset).
  std::function<engine::GameObject*(engine::GameObject* row)> SolvedLetterTemplate;
  engine::Handle<engine::GameObject> resetAnswerButton;
  engine::Handle<engine::GameObject> ReceivedCoinsScreen;
  engine::Handle<engine::Text> Text;

  // Session state.
  int _currentLevel = 0;
  std::string _answer;
  bool IsDaylyQuest = false;
  std::string OpenQuestTimeResponce;
  bool isRepeat = false;
  int _totalEnteredLettersCount = 0;
  std::vector<engine::TexturePtr> UsedTextures;
  static inline std::string _pathToStreamFile;
  bool _goingNext = false;
  bool AnimateChangingLevel = false;
  float _coinsAnimTime = 0.5f;

  void Awake() override;
  void OnDestroy() override;

  const std::string& Answer() const { return _answer; }
  int TotalEnteredLettersCount() const { return _totalEnteredLettersCount; }
  int CurrentLevelNumber() const { return _currentLevel; }

  // Level set-up.
  bool SetCurrentLevelData(bool isDaylyQuest);
  void SetDailyImages(const std::vector<engine::TexturePtr>& textures);
  bool CurrentLevelExistsInGame(int level) const;
  void ResetImages();
  engine::Routine GetSpritesFromStream(int level, bool unused);
  void AddTexture(engine::TexturePtr texture);

  // Letters.
  void OnGuessBtnClicked(engine::Button* button);
  void OnAnswerBtnClick(engine::Button* slot);
  void ResetAllEnteredButtons();
  void SetLetterToAnswer(const std::string& letter, int position);
  void ClearGuessButton(engine::Button* button);
  void ClearAnswerButton(engine::Button* slot);
  void DisableAllGuessButtons();
  void EnableNonEmptyGuessButtons();
  void DisableAllAnswerButtons();
  void EnableAllAnswerButtons();

  // Answer checking and moving on.
  void CheckEnteredCharsCount(bool fromHint);
  void GoToNextLevel();
  void AnimateCoinsAmount();
  bool IsShowingRateUsOnStart() const;
  // The rate dialog is due when `level` starts (the player has not rated
  // the game nor seen the dialog on the current level).
  static bool IsRateUsDueOnLevel(int level);
  void ShowRateDialogIfNeed();
  void ShowBoughtCoinsDialog();

  // Hints.
  void RemoveLetters();
  void RevealLetter();
  void SetHintsButtonInteractable();
  void DisableHintButtons();
  // During the tutorial a hint is free (regular levels only).
  bool IsTutorialRemoveHint() const;
  bool IsTutorialRevealHint() const;

  // The answer slots in row order (children tagged "UI" skipped).
  std::vector<engine::Button*> AnswerSlots() const;
  static engine::Text* LabelOf(const engine::GameObject* object);
  static std::string LabelTextOf(const engine::Button* button);
  int GuessButtonIndex(const engine::Button* button) const;
  // The marks of a hint button: the price, the "free" mark and (on the
  // remove-letters button) the used mark; by name, else children 0, 1, 2.
  static engine::GameObject* PriceMark(const engine::Button* hintButton);
  static engine::GameObject* FreeMark(const engine::Button* hintButton);
  static engine::GameObject* UsedMark(const engine::Button* hintButton);
  // The saved form of the pool: labels, "*" for empty buttons, and the
  // typed letters back at the positions they came from.
  std::string BuildSavedPool() const;

 private:
  void SetLevelHeader();
  void SetCurrentLevelImages();
  void ReleaseUsedTextures();
  void FillGuessingLetters();
  void SetUpGuessingButtons();
  void FillCurrentAnswerData();
  void CheckAnswer(bool fromHint);
  void OnCorrectAnswerImmediately();
  void UpdateAchievmentsOnLevelComplete();
  void OnCorrectAnswer();
  void AnimateWrongAnswer();
  void RefreshLevel();
  void ReduceAcountOnHintUsed(BenefitType kind);
  engine::Routine ScheduleAfter(double seconds, std::function<void()> action);
  engine::Routine MoveOnRoutine();
  engine::Routine EnableAnswerLayoutNextFrame();
  engine::Routine ShowRateDialogLater();

  engine::TweenPtr coinsTween_;
  std::vector<engine::TweenPtr> shakeTweens_;
  // The row's letter labels and their colours before the wrong-answer tint.
  std::vector<std::pair<engine::Handle<engine::Text>, engine::Color>> tintedLetters_;
  void RestoreWrongAnswerTint();
};

}  // namespace game
