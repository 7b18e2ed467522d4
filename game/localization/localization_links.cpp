#include "game/localization/localization_links.h"

#include "engine/game_object.h"
#include "game/core/seams.h"
#include "game/localization/drop_down_helper.h"
#include "game/localization/localization_manager.h"
#include "game/localization/text_localization.h"

namespace game {

void InstallLocalizationLinks() {
  // The language list opens only once its helper has started.
  seams::localization.EnableDropDown = [](bool open) {
    if (auto* helper = DropDownHelper::Existing(); helper && helper->started()) helper->EnableDropDown(open);
  };
  // The core's players manager reads the interface language.
  seams::localization.InterfaceLanguage = [] { return LocalizationManager::Localization(); };
  // The core's labels (numbers in text, the level label) localize again.
  seams::localization.LocalizeLabelAgain = [](engine::GameObject* object, bool onlyStarted) {
    auto* localization = object ? object->GetComponent<TextLocalization>() : nullptr;
    if (localization && (!onlyStarted || localization->started())) localization->Initialize();
  };
  seams::localization.SetLabelKey = [](engine::GameObject* object, const std::string& key) {
    if (auto* localization = object ? object->GetComponent<TextLocalization>() : nullptr) {
      localization->ParamsForReplace.clear();
      localization->SetKey(key);
    }
  };
}

}  // namespace game
