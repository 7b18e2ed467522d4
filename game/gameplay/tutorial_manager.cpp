/*
 * Leads a new player through two lessons: typing the first answer letter by letter, and using the
 * remove letters hint. The stored tutorial step is read afresh at each decision, and
 * StartTutotialIfNeed matches it with the current level before it starts a lesson. A lesson
 * narrows what can be tapped, listens to the button clicks and moves one shared Cursor from target
 * to target. OnCurrentTutorialEnd takes the lesson's visuals and listeners away again but leaves
 * the stored step alone, so whoever ends a lesson for good must save the next step too.
 */
#include "game/gameplay/tutorial_manager.h"

#include <cmath>
#include <string>

#include "engine/debug.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "game/core/players_manager.h"
#include "game/core/safety_action.h"
#include "game/core/seams.h"
#include "game/gameplay/game_play_manager.h"
#include "game/gameplay/gameplay_links.h"
#include "game/gameplay/text_case.h"
#include "game/gameplay/tutorial_progress.h"

namespace game {

namespace {

constexpr float kDimAlpha = 0.82f;
constexpr engine::Vec2 kCursorRestPosition{22, -40};

// A missing object or one without a canvas is passed over, so callers hand in their scene handles
// unchecked.
void SetCanvasSortingLayer(engine::GameObject* object, int layer) {
  if (!object) return;
  if (auto* canvas = object->GetComponent<engine::Canvas>()) canvas->sortingLayer = layer;
}

void SetCanvasSortingOrder(engine::GameObject* object, int order) {
  if (!object) return;
  if (auto* canvas = object->GetComponent<engine::Canvas>()) canvas->sortingOrder = order;
}

}  // namespace

void TutorialManager::OnDestroy() { SingletonCleanUp(); }

TutorialStep TutorialManager::GetCurrentTutorialStep() { return ReadTutorialStep(); }

// Goes back only from the two steps that follow the remove letters lesson; a player still typing
// the first word, or one who is COMPLETED, keeps the step. The step is saved even when no manager
// exists in the scene.
void TutorialManager::RepeatRemoveLettersLesson() {
  const TutorialStep step = GetCurrentTutorialStep();
  if (step != TutorialStep::HINTS_REVEAL && step != TutorialStep::PRECOMPLETED) return;
  SaveTutorialProgress(TutorialStep::HINTS_REMOVE);
  // 5 is below the 6 and 7 that OnTutorialHintsButtonClicked gives LockScreen and
  // RemoveLettersItem, so within one sorting layer the reveal item lies beneath the lock.
  if (auto* tutorial = Existing()) SetCanvasSortingOrder(tutorial->RevealLetterItem.get(), 5);
}

void TutorialManager::SaveTutorialProgress(TutorialStep step) { WriteTutorialStep(step); }

// True from StartHintLesson, which shows the dimming object, until the tap on remove letters hides
// it; false when the scene has no such object.
bool TutorialManager::IsBackLocked() const {
  return LockScreenHintTutorial && LockScreenHintTutorial->activeInHierarchy();
}

void TutorialManager::Start() {
  // No players manager: a scene without the lobby (the run is ending).
  auto* players = PlayersManager::Instance();
  if (players && players->GetCurrentLevel() == -1 && GetCurrentTutorialStep() == TutorialStep::START_GAME)
    StartCoroutine(OpenFirstLevel());
}

engine::Routine TutorialManager::OpenFirstLevel() {
  co_await engine::WaitForSeconds(0.1);
  links::StartGameImmediately();
  // StartTutotialIfNeed treats START_GAME like LETTERS_IN_ROW, so the same lesson starts whether
  // it runs before or after this save.
  SaveTutorialProgress(TutorialStep::LETTERS_IN_ROW);
}

// Corrects the stored step first and picks the lesson second. The PlayersManager must exist by
// now. PRECOMPLETED at a level of 0 or below starts nothing and waits for the first level above 0.
void TutorialManager::StartTutotialIfNeed() {
  TutorialStep step = GetCurrentTutorialStep();
  engine::Debug::Log(std::string(EnumUtil::ToString(step)));
  const int level = PlayersManager::Instance()->GetCurrentLevel();
  // A hint step does not fit a level below 0, so the player returns to typing. The local copy
  // changes with the stored one, because the choice of lesson below uses the copy.
  if ((step == TutorialStep::HINTS_REMOVE || step == TutorialStep::HINTS_REVEAL) && level < 0) {
    SaveTutorialProgress(TutorialStep::LETTERS_IN_ROW);
    step = TutorialStep::LETTERS_IN_ROW;
  }
  // Any level above 0 ends the tutorial, whatever step was reached. With the check above, this
  // leaves level 0 as the only one where the hint lesson starts from here.
  if (step != TutorialStep::COMPLETED && level > 0) {
    SaveTutorialProgress(TutorialStep::COMPLETED);
    return;
  }
  if (step == TutorialStep::START_GAME || step == TutorialStep::LETTERS_IN_ROW)
    StartLettersInRowLesson();
  else if (step == TutorialStep::HINTS_REMOVE || step == TutorialStep::HINTS_REVEAL)
    StartHintLesson();
}

// ---------------------------------------------------------------- letters in a row

void TutorialManager::StartLettersInRowLesson() {
  // Picks up from the number of letters already entered, so the lesson can start on an empty row
  // or on a half filled one.
  GamePlayManager* game = GamePlayManager::Existing();
  if (!game) return;
  game->DisableAllGuessButtons();
  // In this lesson the answer's letters stand at pool positions 0, 2, 4 and so on: with 3 letters
  // entered the next is at 6. All other pool buttons stay off, which forces the right order.
  const size_t next = static_cast<size_t>(2 * game->TotalEnteredLettersCount());
  if (next < game->GuessButtons.size() && game->GuessButtons[next]) game->GuessButtons[next]->interactable = true;

  // Listeners of an earlier start must go first, or one tap would run OnTutorialLetterTyped twice
  // and push the cursor two cells on.
  for (auto& listener : _poolListeners)
    if (listener.button) listener.button->onClick.RemoveListener(listener.id);
  _poolListeners.clear();
  for (auto& handle : game->GuessButtons) {
    if (!handle) continue;
    _poolListeners.push_back({handle, handle->onClick.AddListener([this] { OnTutorialLetterTyped(); })});
  }

  // The lesson may start again after the player left it for the lobby: the
  // cursor and the stroke follow the letters typed now, not those of before.
  for (auto& tween : moversCursor)
    if (tween && tween->IsActive()) tween->Kill(false);
  moversCursor.clear();
  if (borderDecor && borderDecor->IsActive()) borderDecor->Kill(false);
  borderDecor = nullptr;
  const int typed = game->TotalEnteredLettersCount();
  countClicked = typed;
  ShowStroke(typed > 0, false);

  if (Cursor) {
    if (!_cursorHomeKnown) {
      _cursorHome = Cursor->parent();
      _cursorHomeKnown = true;
    }
    // The hint lesson may have left the cursor under one of its buttons; it goes back to its first
    // parent before a local position is set, since that position is relative to the parent.
    if (_cursorHome && Cursor->parent() != _cursorHome.get()) {
      Cursor->SetParent(_cursorHome.get());
      Cursor->rectTransform().anchoredPosition = kCursorRestPosition;
    }
    // Known once the first letter was typed; before that the cursor rests
    // where the scene put it, on the first letter.
    if (_handStartKnown) {
      auto& rect = Cursor->rectTransform();
      rect.SetLocalPosition(
          {_handStartPosition + (CellWidth + CellSpacing) * static_cast<float>(typed), rect.localPosition().y});
    }
    SetCursorSortingLayer(SORTING_LAYER_IMAGE_UPPER);
    Cursor->SetActive(true);
  }
}

// Shows or hides the stroke around the answer row and sizes it to the answer. With animate the
// fill grows to 1 in one second, otherwise it is full at once; hiding empties it, so that the next
// animated stroke grows from nothing.
void TutorialManager::ShowStroke(bool shown, bool animate) {
  GamePlayManager* game = GamePlayManager::Existing();
  if (!BorderDecorTutorial || !game) return;
  auto* image = BorderDecorTutorial->GetComponent<engine::Image>();
  BorderDecorTutorial->SetActive(shown);
  if (!shown) {
    if (image) image->fillAmount = 0;
    return;
  }
  auto& rect = BorderDecorTutorial->rectTransform();
  // Counts characters and not UTF-8 bytes, since an accented letter takes one cell but several
  // bytes.
  const float length = static_cast<float>(TextCase::Utf8ToU32(game->Answer()).size());
  // With x = -300, cells of 100, a spacing of 10 and 4 letters, the width is 250 * 1.01 + 110 * 4
  // = 692.5 and the height below is 110 * 1.18 = 129.8.
  const float width = std::fabs(rect.localPosition().x + CellWidth * 0.5f) * 1.01f + (CellWidth + CellSpacing) * length;
  const float height = (CellWidth + CellSpacing) * 1.18f;
  rect.SetSizeWithCurrentAnchors(0, width);
  rect.SetSizeWithCurrentAnchors(1, height);
  if (!image) return;
  if (!animate) {
    image->fillAmount = 1;
    return;
  }
  // The tween's functions hold a handle and test it at each call, so an image destroyed midway is
  // no longer written to.
  engine::Handle<engine::Image> stroke(image);
  borderDecor = engine::Tweens::To<float>(
      image, [stroke] { return stroke ? stroke->fillAmount : 1.f; },
      [stroke](float v) {
        if (stroke) stroke->fillAmount = v;
      },
      1.f, 1.0);
}

// Expects the tapped letter to be counted already: after the first tap typed is 1, which opens
// pool button 2 and starts the stroke.
void TutorialManager::OnTutorialLetterTyped() {
  GamePlayManager* game = GamePlayManager::Existing();
  if (!game) return;
  const int typed = game->TotalEnteredLettersCount();
  const size_t next = static_cast<size_t>(2 * typed);
  if (next < game->GuessButtons.size() && game->GuessButtons[next]) game->GuessButtons[next]->interactable = true;
  // The next button is found from the count alone, so the row has to fill without gaps; the answer
  // buttons are switched off after each letter to keep it so.
  game->DisableAllAnswerButtons();

  if (Cursor) {
    auto& rect = Cursor->rectTransform();
    // The start is taken just before the first move, while the cursor still rests on the first
    // letter; later it would be a position halfway along the row.
    if (!_handStartKnown) {
      _handStartPosition = rect.localPosition().x;
      _handStartKnown = true;
    }
    ++countClicked;
    // Measured from the fixed start and not from the present x, so a tap during an earlier move
    // still aims at the right cell: the third tap leads to three steps from the start.
    const float to = _handStartPosition + (CellWidth + CellSpacing) * static_cast<float>(countClicked);
    engine::Handle<engine::GameObject> cursor = Cursor;
    auto tween = engine::Tweens::To<float>(
        Cursor.get(), [cursor] { return cursor ? cursor->rectTransform().localPosition().x : 0.f; },
        [cursor](float x) {
          if (!cursor) return;
          auto& r = cursor->rectTransform();
          r.SetLocalPosition({x, r.localPosition().y});
        },
        to, 1.0);
    moversCursor.push_back(tween);
  }

  if (typed == 1) {
    ShowStroke(true, true);
    SafetyAction::SafeInvoke(FirstLetterTutorialClicked);
  }
}

// ---------------------------------------------------------------- hint lesson

void TutorialManager::SetCursorSortingLayer(int layer) { SetCanvasSortingLayer(Cursor.get(), layer); }

// Hangs the cursor on a button, with its pivot corner on the button's centre. The first parent is
// remembered before the change, because StartLettersInRowLesson needs it to bring the cursor home.
void TutorialManager::PutCursorOn(engine::Button* button, int sortingLayer) {
  if (!Cursor || !button) return;
  if (!_cursorHomeKnown) {
    _cursorHome = Cursor->parent();
    _cursorHomeKnown = true;
  }
  Cursor->SetParent(button->gameObject());
  auto& rect = Cursor->rectTransform();
  rect.pivot = {0, 1};
  rect.anchorMin = {0.5f, 0.5f};
  rect.anchorMax = {0.5f, 0.5f};
  rect.anchoredPosition = {0, 0};
  SetCursorSortingLayer(sortingLayer);
}

// The two marks exclude each other: the lesson shows the hint as free, and OnCurrentTutorialEnd
// brings the price back.
void TutorialManager::SetPriceMark(bool showPrice) {
  if (engine::GameObject* price = GamePlayManager::PriceMark(RemoveLettersBtn.get())) price->SetActive(showPrice);
  if (engine::GameObject* free = GamePlayManager::FreeMark(RemoveLettersBtn.get())) free->SetActive(!showPrice);
}

void TutorialManager::StartHintLesson() {
  // The pool stays off for the whole lesson; OnTutorialRemoveLettersClicked turns the non-empty
  // buttons on again.
  if (GamePlayManager* game = GamePlayManager::Existing()) game->DisableAllGuessButtons();
  if (Cursor) Cursor->SetActive(true);
  if (UseHintLabel) UseHintLabel->SetActive(true);

  // The hints button stands out of the dimmed screen.
  if (HintsBtn)
    if (auto* canvas = HintsBtn->gameObject()->GetComponent<engine::Canvas>()) canvas->overrideSorting = true;
  PutCursorOn(HintsBtn.get(), SORTING_LAYER_IMAGE_UPPER);
  // This later call wins over the layer given to PutCursorOn: the cursor stays in the default
  // layer until the hints button is tapped.
  SetCursorSortingLayer(SORTING_LAYER_DEFAULT);
  SetPriceMark(false);

  if (LockScreenHintTutorial) {
    auto* image = LockScreenHintTutorial->GetComponent<engine::Image>();
    // Made transparent before it is activated, so that the dimming fades in from nothing to 0.82
    // and does not flash at its old colour.
    if (image) image->color = {0, 0, 0, 0};
    LockScreenHintTutorial->SetActive(true);
    if (image) {
      engine::Handle<engine::Image> dim(image);
      engine::Tweens::To<float>(
          image, [dim] { return dim ? dim->color.a : 0.f; },
          [dim](float a) {
            if (dim) dim->color.a = a;
          },
          kDimAlpha, 0.3);
    }
  }

  if (GetCurrentTutorialStep() == TutorialStep::HINTS_REMOVE) {
    if (HintsBtn)
      _hintListeners.push_back({HintsBtn, HintsBtn->onClick.AddListener([this] { OnTutorialHintsButtonClicked(); })});
    if (RemoveLettersBtn)
      _hintListeners.push_back(
          {RemoveLettersBtn, RemoveLettersBtn->onClick.AddListener([this] { OnTutorialRemoveLettersClicked(); })});
  }
}

// Second half of the hint lesson: raises the remove letters item one order above the lock, 7 over
// 6, and moves the cursor onto its button.
void TutorialManager::OnTutorialHintsButtonClicked() {
  SafetyAction::SafeInvoke(TutorialHintsButtonClick);
  SetCanvasSortingOrder(LockScreen.get(), 6);
  SetCanvasSortingOrder(RemoveLettersItem.get(), 7);
  // The hint window is the lesson's place now: the hints button goes back under it.
  if (HintsBtn)
    if (auto* canvas = HintsBtn->gameObject()->GetComponent<engine::Canvas>()) canvas->overrideSorting = false;
  PutCursorOn(RemoveLettersBtn.get(), SORTING_LAYER_IMAGE_UPPER);
}

// Removes only the lesson's own listeners from the button, by their recorded ids. The null test
// matters: a null button would match the records whose button is already gone.
void TutorialManager::RemoveTutorialListeners(engine::Button* button) {
  if (!button) return;
  for (auto it = _hintListeners.begin(); it != _hintListeners.end();) {
    if (it->button.get() == button) {
      button->onClick.RemoveListener(it->id);
      // erase returns the following record, so the iterator advances only in the other branch;
      // advancing here too would skip one.
      it = _hintListeners.erase(it);
    } else {
      ++it;
    }
  }
}

// Closes the lesson in order: input is freed, the visuals are cleared, PRECOMPLETED is saved, and
// RemoveHintUsed is raised last, so its subscribers already find the new step. COMPLETED comes
// later, from StartTutotialIfNeed.
void TutorialManager::OnTutorialRemoveLettersClicked() {
  if (LockScreenHintTutorial) LockScreenHintTutorial->SetActive(false);
  SaveTutorialProgress(TutorialStep::HINTS_REVEAL);
  RemoveTutorialListeners(RemoveLettersBtn.get());
  if (GamePlayManager* game = GamePlayManager::Existing()) game->EnableNonEmptyGuessButtons();
  OnCurrentTutorialEnd();
  SaveTutorialProgress(TutorialStep::PRECOMPLETED);
  RemoveTutorialListeners(HintsBtn.get());
  SafetyAction::SafeInvoke(RemoveHintUsed);
}

// ---------------------------------------------------------------- ending

void TutorialManager::OnCurrentTutorialEnd() {
  // DisableAnimations calls this too, so the test keeps a player who has finished the tutorial
  // from losing the listeners of the hint buttons below.
  if (GetCurrentTutorialStep() == TutorialStep::COMPLETED) return;

  if (BorderDecorTutorial) BorderDecorTutorial->SetActive(false);
  // Running moves are stopped before the cursor is put to rest; a live one would go on writing its
  // x.
  for (auto& tween : moversCursor)
    if (tween && tween->IsActive()) tween->Kill(false);
  moversCursor.clear();
  if (borderDecor && borderDecor->IsActive()) borderDecor->Kill(false);
  borderDecor = nullptr;

  if (Cursor) {
    Cursor->rectTransform().anchoredPosition = kCursorRestPosition;
    Cursor->SetActive(false);
    Cursor->rectTransform().localScale = {1, 1};
  }
  countClicked = 0;
  if (BorderDecorTutorial)
    if (auto* image = BorderDecorTutorial->GetComponent<engine::Image>()) image->fillAmount = 0;
  if (UseHintLabel) UseHintLabel->SetActive(false);

  for (auto& listener : _poolListeners)
    if (listener.button) listener.button->onClick.RemoveListener(listener.id);
  _poolListeners.clear();

  for (engine::Button* button : {RemoveLettersBtn.get(), RevealLetterBtn.get(), HintsBtn.get()})
    if (button) button->onClick.RemoveAllListeners();
  // The recorded ids mean nothing once RemoveAllListeners has run, so the records go with them.
  _hintListeners.clear();

  SetPriceMark(true);
  if (HintsBtn)
    if (auto* canvas = HintsBtn->gameObject()->GetComponent<engine::Canvas>()) canvas->overrideSorting = false;
}

// ---------------------------------------------------------------- lobby

void TutorialManager::OnStartBtnClick() {
  // Only the very first start moves the step on; later clicks change neither the step nor the
  // pulsing.
  if (GetCurrentTutorialStep() != TutorialStep::START_GAME) return;
  SaveTutorialProgress(TutorialStep::LETTERS_IN_ROW);
  links::SetPulsing(NextButton.get(), true);
}

void TutorialManager::OnNextButtonClick() {
  const TutorialStep step = GetCurrentTutorialStep();
  if (step == TutorialStep::COMPLETED) return;
  engine::Debug::Log(std::string(EnumUtil::ToString(step)));
  if (NextButton) {
    engine::Handle<engine::GameObject> next = NextButton;
    // The pulse may have left the button at any size, so the scale runs from its present value to
    // 1 in 0.2 seconds.
    engine::Tweens::To<engine::Vec2>(
        NextButton.get(),
        [next] {
          return next ? next->rectTransform().localScale : engine::Vec2{1, 1};
        },
        [next](engine::Vec2 s) {
          if (next) next->rectTransform().localScale = s;
        },
        engine::Vec2{1, 1}, 0.2);
  }
  links::SetPulsing(NextButton.get(), false);
}

// Pulsing stops before the scales are set to 1, or it could change them again. The stored step
// stays as it is, so an unfinished lesson can start again at the next StartTutotialIfNeed.
void TutorialManager::DisableAnimations() {
  links::SetPulsing(StartButton.get(), false);
  links::SetPulsing(NextButton.get(), false);
  if (StartButton) StartButton->rectTransform().localScale = {1, 1};
  if (NextButton) NextButton->rectTransform().localScale = {1, 1};
  OnCurrentTutorialEnd();
}

}  // namespace game
