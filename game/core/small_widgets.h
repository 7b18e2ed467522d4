#pragma once
// Small interface components: the press tint for a button's children, the
// pulsing scale, the lobby start button's one-time pulse, a label that
// formats a number into its localized text, a label that colours chosen
// words, and the win screen's choice of content.
#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/event.h"
#include "engine/math.h"
#include "engine/object.h"
#include "engine/routine.h"
#include "engine/tween.h"

namespace engine {
class Button;
}

namespace game {

class ButtonChildTintTransition : public engine::Behaviour {
 public:
  engine::Color _textDefaultColor;
  engine::Color _textTintColor;
  engine::Color _imageTintColor;

  void Start() override;
  void OnDown();  // labels get _textTintColor, images _imageTintColor
  void OnUp();    // labels and images get _textDefaultColor
};

class ScaleYoyoAnimator : public engine::Behaviour {
 public:
  engine::TweenPtr _scaleTwinner;
  float TargetValue = 0.8f;

  void OnEnable() override;
  void OnDisable() override;
};

class StartButtonAnimControl : public engine::Behaviour {
 public:
  static constexpr const char* START_BUTTON_CLICKED_KEY = "StartButtonClicked";
  void Awake() override;

 private:
  void OnTap();
  engine::SubscriptionId _tapListener = 0;
};

// On a label that also carries a TextLocalization.
class NumberInText : public engine::Behaviour {
 public:
  int32_t Number = 0;

  void OnEnable() override;
  void OnDisable() override;
  void Start() override;
  // Formats Number into the label's current text now.
  void ApplyNumber();

 private:
  void StartFormatting();
  // After a change of language the label holds its new template.
  engine::SubscriptionId _languageChanged = 0;
};

class ColorPartOfText : public engine::Behaviour {
 public:
  std::vector<int> IndexesOfWordToMark;
  engine::Color ColorToMark = engine::Color::White();
  bool _colorTaskIsDone = false;

  // "#RRGGBB" of the colour, each component clamped to 0..1, times 255,
  // truncated; alpha ignored.
  static std::string ToRGBHex(engine::Color c);
  // The text with the listed words (split at each space) wrapped in
  // colour tags, every piece followed by one space.
  static std::string MarkWords(const std::string& text, const std::vector<int>& indexes, engine::Color color);

  void OnEnable() override;
  void OnDisable() override;
  void Update() override;

 private:
  engine::SubscriptionId _subscription = 0;
};

class LevelCompleteWindow : public engine::Behaviour {
 public:
  engine::Handle<engine::GameObject> _rewardContent;
  engine::Handle<engine::GameObject> _noRewardContent;

  // The reward content when the level is the daily quest or a regular
  // level pays coins; the no-reward content otherwise.
  static bool ShowsReward(bool isDaylyQuest);
  void OnEnable() override;
};

}  // namespace game
