#pragma once
// Fills a text label from a localization key and re-localizes it on every
// change of interface language.
#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/event.h"
#include "engine/object.h"

namespace engine {
class Text;
class Image;
}  // namespace engine

namespace game {

class TextLocalization : public engine::Behaviour {
 public:
  std::string _key;
  bool UseDefaultLanguage = false;
  std::vector<std::string> ParamsForReplace;
  // The engine has one label kind; the four references of the big engines'
  // label kinds all resolve to it (the first is the one set).
  engine::Handle<engine::Text> UiText;
  engine::Handle<engine::Text> MeshText;
  engine::Handle<engine::Text> RichUiText;
  engine::Handle<engine::Text> RichMeshText;

  const std::string& Key() const { return _key; }
  void SetKey(const std::string& key);
  // Re-subscribes, finds the label and re-localizes.
  void Initialize();

  // Replaces "{p}" by the p-th parameter; other placeholders stay.
  static std::string ReplaceParams(std::string text, const std::vector<std::string>& params);
  // Backslash-n pairs become line breaks.
  static std::string ConvertText(const std::string& text);

  void Start() override;
  void OnDestroy() override;

 private:
  void Localize();
  void Show(const std::string& text);
  engine::SubscriptionId _subscription = 0;
};

class ImageLocalization : public engine::Behaviour {
 public:
  engine::Handle<engine::Image> _image;
  std::string _name;

  void OnEnable() override;
  void Start() override;
  void OnDisable() override;

 private:
  void Take();
  void Localize();
  engine::SubscriptionId _subscription = 0;
};

}  // namespace game
