/*
 * Keeps labels and images in the current interface language by listening to OnChangeLocalization.
 * A label turns its key into text through the manager, fills in the parameters, converts line
 * breaks and shows the result; an image looks up its sprite's bare name in the current language.
 * Labels stay subscribed until destroyed, images only while enabled.
 */
#include "game/localization/text_localization.h"

#include "engine/game_object.h"
#include "engine/ui/graphic.h"
#include "engine/ui/text.h"
#include "game/core/seams.h"
#include "game/core/text_util.h"
#include "game/localization/localization_manager.h"

namespace game {

void TextLocalization::SetKey(const std::string& key) {
  _key = key;
  Localize();
}

void TextLocalization::Start() { Initialize(); }

// May be called repeatedly: the old subscription is removed first, so a language change localizes
// the label once.
void TextLocalization::Initialize() {
  // The manager is made on demand when no scene brought one along.
  LocalizationManager::Instance();
  if (_subscription) LocalizationManager::OnChangeLocalization.Unsubscribe(_subscription);
  engine::Handle<TextLocalization> self(this);
  _subscription = LocalizationManager::OnChangeLocalization.Subscribe([self] {
    if (self) self->Localize();
  });
  if (!UiText) UiText = gameObject()->GetComponent<engine::Text>();
  Localize();
}

void TextLocalization::OnDestroy() {
  if (_subscription) LocalizationManager::OnChangeLocalization.Unsubscribe(_subscription);
  _subscription = 0;
}

std::string TextLocalization::ReplaceParams(std::string text, const std::vector<std::string>& params) {
  return text::ReplaceParams(std::move(text), params);
}

// Works on the two characters backslash and n: a four-character a\nb comes out as three, with a
// real line break in the middle. A backslash before another character, or at the end, is kept.
std::string TextLocalization::ConvertText(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
      out += '\n';
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

void TextLocalization::Show(const std::string& text) {
  for (auto* label : {UiText.get(), MeshText.get(), RichMeshText.get(), RichUiText.get()})
    if (label) label->text = text;
}

// Parameters go in before the line breaks are converted, so a backslash-n pair inside a parameter
// becomes a break too.
void TextLocalization::Localize() {
  const std::string shown =
      ConvertText(ReplaceParams(LocalizationManager::GetTextByKey(_key, UseDefaultLanguage), ParamsForReplace));
  Show(shown);
  if (shown == "[EMPTY]" || shown == "[ERROR KEY " + _key + "]") {
    if (UseDefaultLanguage) {
      Show(ConvertText(LocalizationManager::GetDefaultLanguageTextByKey(_key)));
    } else {
      for (auto* label : {UiText.get(), MeshText.get(), RichMeshText.get(), RichUiText.get()})
        if (label) label->color = {1, 0, 0, 1};
    }
  }
}

// ImageLocalization.

void ImageLocalization::Take() {
  if (!_image) _image = gameObject()->GetComponent<engine::Image>();
  if (_image && _image->sprite) {
    // A sprite loaded by path is named after it; the look-up wants the
    // resource name alone ("image_1_0").
    const std::string& name = _image->sprite->name;
    const size_t slash = name.rfind('/');
    // "Localization/Images/English/image_1_0" gives "image_1_0". The last part is the same in each
    // language's folder, so taking the name again after a switch still works.
    _name = slash == std::string::npos ? name : name.substr(slash + 1);
  }
}

// Localizing here catches up on language changes that happened while the image was disabled and
// unsubscribed.
void ImageLocalization::OnEnable() {
  Take();
  Localize();
  if (!_subscription) {
    engine::Handle<ImageLocalization> self(this);
    _subscription = LocalizationManager::OnChangeLocalization.Subscribe([self] {
      if (self) self->Localize();
    });
  }
}

void ImageLocalization::Start() {
  Take();
  Localize();
}

void ImageLocalization::OnDisable() {
  if (_subscription) LocalizationManager::OnChangeLocalization.Unsubscribe(_subscription);
  _subscription = 0;
}

// Unlike a label, an image does not create the manager. When no sprite is found, the present one
// stays.
void ImageLocalization::Localize() {
  if (!LocalizationManager::Existing()) return;
  auto sprite = LocalizationManager::GetSprite(_name);
  if (sprite && _image) _image->sprite = sprite;
}

}  // namespace game
