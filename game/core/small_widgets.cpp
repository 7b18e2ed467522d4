/*
 * Holds small components that each act on their own object: tint, pulse, number formatting, word
 * colouring and choice of win content. The two text components rewrite the label's current text,
 * so they depend on localization having put the template there first, and both listen for a
 * language change to do their work again. Subscriptions and the endless pulse begin in OnEnable
 * and end in OnDisable.
 */
#include "game/core/small_widgets.h"

#include <algorithm>
#include <cstdio>

#include "engine/game_object.h"
#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text.h"
#include "game/core/game_constants.h"
#include "game/core/panel_tweens.h"
#include "game/core/seams.h"
#include "game/core/text_util.h"
#include "platform/preferences.h"

namespace game {

// ButtonChildTintTransition.

void ButtonChildTintTransition::Start() {
  _textDefaultColor = engine::Color::White();
  _textTintColor = {1, 1, 1, 0.5f};
  _imageTintColor = {1, 1, 1, 0.5f};
}

void ButtonChildTintTransition::OnDown() {
  // Direct children are tinted, not deeper descendants, and a child carrying both a label and an
  // image gets both colours.
  for (auto& child : gameObject()->children()) {
    if (auto* label = child->GetComponent<engine::Text>()) label->color = _textTintColor;
    if (auto* image = child->GetComponent<engine::Image>()) image->color = _imageTintColor;
  }
}

void ButtonChildTintTransition::OnUp() {
  for (auto& child : gameObject()->children()) {
    if (auto* label = child->GetComponent<engine::Text>()) label->color = _textDefaultColor;
    if (auto* image = child->GetComponent<engine::Image>()) image->color = _textDefaultColor;
  }
}

// ScaleYoyoAnimator.

void ScaleYoyoAnimator::OnEnable() {
  // Each enabling starts from full size, whatever scale the last pulse stopped at. The tween then
  // runs from 1 to TargetValue and back.
  gameObject()->rectTransform().localScale = {1, 1};
  _scaleTwinner = tweens::ScaleTo(gameObject(), {TargetValue, TargetValue}, 1.0, engine::Ease::OutQuad);
  _scaleTwinner->SetLoops(-1, engine::LoopType::Yoyo);
}

void ScaleYoyoAnimator::OnDisable() {
  // A tween with -1 loops never finishes by itself, so it has to be killed here.
  if (_scaleTwinner) _scaleTwinner->Kill(false);
  _scaleTwinner = nullptr;
}

// StartButtonAnimControl.

void StartButtonAnimControl::Awake() {
  auto* pulse = gameObject()->GetComponent<ScaleYoyoAnimator>();
  auto* button = gameObject()->GetComponent<engine::Button>();
  // The key's presence counts, not its value: OnTap stores 0, and that is enough to keep the pulse
  // off in later runs.
  if (platform::PlayerPrefs::HasKey(START_BUTTON_CLICKED_KEY)) return;
  if (button) {
    // The handle lets the listener find out that this component is gone, which a raw pointer could
    // not tell it.
    engine::Handle<StartButtonAnimControl> self(this);
    _tapListener = button->onClick.AddListener([self] {
      if (self) self->OnTap();
    });
  }
  if (pulse) pulse->SetEnabled(true);
}

void StartButtonAnimControl::OnTap() {
  if (auto* pulse = gameObject()->GetComponent<ScaleYoyoAnimator>()) pulse->SetEnabled(false);
  gameObject()->rectTransform().localScale = {1, 1};
  platform::PlayerPrefs::SetInt(START_BUTTON_CLICKED_KEY, 0);
}

// NumberInText.

void NumberInText::ApplyNumber() {
  if (auto* label = gameObject()->GetComponent<engine::Text>())
    label->text = text::ReplaceParams(label->text, {std::to_string(Number)});
}

void NumberInText::StartFormatting() {
  // The one-frame wait gives the label time to receive its localized template before the number
  // goes in.
  StartCoroutine([](NumberInText* self) -> engine::Routine {
    co_await engine::NextFrame();
    self->ApplyNumber();
  }(this));
}

void NumberInText::OnEnable() {
  StartFormatting();
  // The labels have put their templates back when this is raised: the
  // number goes in again at once, not at the label's next enabling.
  engine::Handle<NumberInText> self(this);
  _languageChanged = seams::InterfaceLanguageChanged.Subscribe([self] {
    if (self) self->ApplyNumber();
  });
}

void NumberInText::OnDisable() {
  if (_languageChanged) seams::InterfaceLanguageChanged.Unsubscribe(_languageChanged);
  _languageChanged = 0;
}

void NumberInText::Start() {
  // The false argument includes labels that have not started yet, so the template can be in place
  // before the formatting queued next.
  if (seams::localization.LocalizeLabelAgain) seams::localization.LocalizeLabelAgain(gameObject(), false);
  StartFormatting();
}

// ColorPartOfText.

std::string ColorPartOfText::ToRGBHex(engine::Color c) {
  // Truncation turns 0.5 into 127, written 7F. The clamp keeps each component at two digits, so
  // "#", six digits and the terminator fill the 8 bytes exactly.
  auto byte = [](float v) { return static_cast<int>(std::clamp(v, 0.f, 1.f) * 255.f); };
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02X%02X%02X", byte(c.r), byte(c.g), byte(c.b));
  return buf;
}

std::string ColorPartOfText::MarkWords(const std::string& text, const std::vector<int>& indexes, engine::Color color) {
  std::string out;
  size_t start = 0;
  int index = 0;
  // With index 1 and white, "a b" becomes "a <color=#FFFFFF>b</color> ", trailing space included.
  // Two spaces in a row enclose an empty piece that takes an index of its own, and an empty text
  // gives one space.
  while (true) {
    const size_t space = text.find(' ', start);
    std::string piece = text.substr(start, space == std::string::npos ? std::string::npos : space - start);
    if (std::find(indexes.begin(), indexes.end(), index) != indexes.end())
      piece = "<color=" + ToRGBHex(color) + ">" + piece + "</color>";
    out += piece;
    out += ' ';
    if (space == std::string::npos) break;
    start = space + 1;
    ++index;
  }
  return out;
}

void ColorPartOfText::OnEnable() {
  engine::Handle<ColorPartOfText> self(this);
  // Clears the flag and leaves the marking to the next Update, which then works on the new
  // language's text.
  _subscription = seams::InterfaceLanguageChanged.Subscribe([self] {
    if (self) self->_colorTaskIsDone = false;
  });
}

void ColorPartOfText::OnDisable() {
  if (_subscription) seams::InterfaceLanguageChanged.Unsubscribe(_subscription);
  _subscription = 0;
}

void ColorPartOfText::Update() {
  if (_colorTaskIsDone) return;
  if (auto* label = gameObject()->GetComponent<engine::Text>())
    label->text = MarkWords(label->text, IndexesOfWordToMark, ColorToMark);
  // Marking works on its own output if repeated: the tags would be wrapped again and the added
  // spaces would shift nothing but grow the text. The flag limits it to once per text.
  _colorTaskIsDone = true;
}

// LevelCompleteWindow.

bool LevelCompleteWindow::ShowsReward(bool isDaylyQuest) {
  return isDaylyQuest || GameConstants::COINS_PRIZE_FOR_ONE_LEVEL() > 0;
}

void LevelCompleteWindow::OnEnable() {
  // With no link to ask, the level counts as regular and the coin prize decides.
  const bool reward = ShowsReward(seams::Ask(seams::gameplay.IsDaylyQuest, false));
  if (_rewardContent) _rewardContent->SetActive(reward);
  if (_noRewardContent) _noRewardContent->SetActive(!reward);
}

}  // namespace game
