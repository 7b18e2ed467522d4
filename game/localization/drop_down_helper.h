#pragma once
// The settings window's language picker: `DropDownHelper` shows the current
// language on its button (code and flag), opens and closes the list that
// drops down from it and makes a tapped language current (texts, words,
// session, tutorial and the photo check follow); `LanguageItem` is one
// entry of that list.
#include "engine/game_object.h"
#include "engine/object.h"
#include "game/core/language.h"
#include "game/core/mono_singleton.h"

namespace engine {
class Image;
class Text;
}  // namespace engine

namespace game {

// One entry of the list: a button with a child "Marker".
class LanguageItem : public engine::Behaviour {
 public:
  game::Language Language = Language::EN;

  // The entry's button calls it.
  void OnClick();
};

class DropDownHelper : public MonoSingleton<DropDownHelper> {
 public:
  static constexpr const char* FLAGS_PATH = "Sprites/Settings/Flags/";
  // Children of the list's content with this tag are not entries.
  static constexpr const char* NOT_AN_ENTRY_TAG = "UI";

  // Scene references.
  engine::Handle<engine::GameObject> ButtonLanguages;  // children "TextLanguage", "ImageFlag"
  engine::Handle<engine::GameObject> DropDown;         // a scroll area; its first child holds the entries
  engine::Handle<engine::GameObject> DialogDownloadScreen;

  Language _currentLanguage = Language::EN;
  engine::Handle<engine::Text> _currentLangText;
  engine::Handle<engine::Image> _currentLangFlag;

  void Start() override;
  void OnDestroy() override;

  void EnableDropDown(bool open);
  void SelectLanguage(Language lang);
  void ShowDialogDownload();
  // Label, flag and marks of `lang`; closes the list and scrolls it home.
  void SetLanguageDataInSettings(Language lang);
  // Marks `lang`'s entry and moves it to the head of the list.
  void SetLanguageToDropDown(Language lang);

 private:
  engine::GameObject* Entries() const;
};

}  // namespace game
