#pragma once
// The tutorial of the first two levels: on level -1 a hand cursor leads the
// player from letter to letter (letters in a row); on level 0 the screen is
// dimmed and the cursor leads to the hints button and the free
// remove-letters hint. Stores the progress under "TutorialSteps".
#include <vector>

#include "engine/event.h"
#include "engine/game_object.h"
#include "engine/routine.h"
#include "engine/tween.h"
#include "engine/ui/selectable.h"
#include "game/core/mono_singleton.h"
#include "game/core/tutorial_step.h"

namespace game {

class TutorialManager : public MonoSingleton<TutorialManager> {
 public:
  // Sorting layers of the tutorial's canvases.
  static constexpr int SORTING_LAYER_DEFAULT = 0;
  static constexpr int SORTING_LAYER_IMAGE_UPPER = 1;

  static inline engine::Event<> FirstLetterTutorialClicked;
  static inline engine::Event<> TutorialHintsButtonClick;
  static inline engine::Event<> RemoveHintUsed;

  // Scene references.
  engine::Handle<engine::GameObject> StartButton;
  engine::Handle<engine::GameObject> NextButton;
  engine::Handle<engine::GameObject> UseHintLabel;
  engine::Handle<engine::GameObject> LockScreen;
  engine::Handle<engine::GameObject> LockScreenHintTutorial;
  engine::Handle<engine::GameObject> GuessLettersGroup;
  engine::Handle<engine::Button> RemoveLettersBtn;
  engine::Handle<engine::Button> RevealLetterBtn;
  engine::Handle<engine::Button> HintsBtn;
  engine::Handle<engine::GameObject> RemoveLettersItem;
  engine::Handle<engine::GameObject> RevealLetterItem;
  engine::Handle<engine::GameObject> Cursor;
  engine::Handle<engine::GameObject> BorderDecorTutorial;
  // The pool grid: one cell's width and the horizontal gap between cells.
  float CellWidth = 150;
  float CellSpacing = 20;

  // State.
  float _handStartPosition = 0;
  int countClicked = 0;
  std::vector<engine::TweenPtr> moversCursor;
  engine::TweenPtr borderDecor;

  void Start() override;
  void OnDestroy() override;

  static TutorialStep GetCurrentTutorialStep();
  static void SaveTutorialProgress(TutorialStep step);
  // A new word in the remove-letters lesson's last steps: the lesson comes
  // again on the new word, with the reveal-letter choice under the dimming.
  static void RepeatRemoveLettersLesson();

  void StartTutotialIfNeed();
  void OnCurrentTutorialEnd();
  void DisableAnimations();
  void OnStartBtnClick();
  void OnNextButtonClick();
  bool IsBackLocked() const;

 private:
  engine::Routine OpenFirstLevel();
  void StartLettersInRowLesson();
  void StartHintLesson();
  void OnTutorialLetterTyped();
  // The stroke around the lesson's letters: drawn in over a second on the
  // first letter, or set at once (shown or not) when the lesson starts.
  void ShowStroke(bool shown, bool animate);
  void OnTutorialHintsButtonClicked();
  void OnTutorialRemoveLettersClicked();
  void PutCursorOn(engine::Button* button, int sortingLayer);
  void SetCursorSortingLayer(int layer);
  void RemoveTutorialListeners(engine::Button* button);
  void SetPriceMark(bool showPrice);

  struct Listener {
    engine::Handle<engine::Button> button;
    engine::SubscriptionId id = 0;
  };
  std::vector<Listener> _poolListeners;
  std::vector<Listener> _hintListeners;
  engine::Handle<engine::GameObject> _cursorHome;  // the cursor's parent in the scene
  bool _cursorHomeKnown = false;
  bool _handStartKnown = false;
};

}  // namespace game
