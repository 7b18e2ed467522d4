/*
 * Switches the game to a language tapped in the settings list and redraws the picker to match. An
 * entry's tap goes to SelectLanguage, which updates the picker first, then the session, the stored
 * language, the text table and the words, in that order; afterwards the entry has the language's
 * data checked. The drawing methods change only scene objects and _currentLanguage, so calling
 * them alone stores nothing. Null scene references are tolerated: the step that needs one is
 * skipped.
 */
#include "game/localization/drop_down_helper.h"

#include "engine/debug.h"
#include "engine/resources.h"
#include "engine/ui/graphic.h"
#include "engine/ui/scroll_rect.h"
#include "engine/ui/text.h"
#include "game/content/updates_manager.h"
#include "game/content/updates_reciever.h"
#include "game/content/words_data_manager.h"
#include "game/core/players_manager.h"
#include "game/core/seams.h"
#include "game/core/transition_panels_manager.h"
#include "game/localization/localization_manager.h"

namespace game {

namespace {
// The scroll position of the list's top end.
constexpr engine::Vec2 kListTop{1.0001f, 1.0001f};
}  // namespace

// ---- LanguageItem

void LanguageItem::OnClick() {
  auto* updates = UpdatesManager::Instance();
  // A confirmed download keeps its language: the dialog comes back instead.
  if (updates && updates->IsDownloadInProcess) {
    if (auto* reciever = UpdatesReciever::Instance()) updates->ShowPackData(reciever->ImagesNeededToDownload, true);
    return;
  }
  // Selecting comes first, so the data check runs with the new language already stored. The check
  // also runs when the tapped language was current and SelectLanguage only closed the list.
  if (auto* helper = DropDownHelper::Instance()) helper->SelectLanguage(Language);
  if (updates) static_cast<void>(updates->CheckDataOnLanguageChanging(Language));  // it offers the pack itself
}

// ---- DropDownHelper

void DropDownHelper::Start() {
  LocalizationManager::Instance();  // the interface language is the default language
  _currentLanguage = PlayersManager::GetCurrentLanguage();
  if (ButtonLanguages) {
    if (auto* label = ButtonLanguages->Find("TextLanguage")) _currentLangText = label->GetComponent<engine::Text>();
    if (auto* flag = ButtonLanguages->Find("ImageFlag")) _currentLangFlag = flag->GetComponent<engine::Image>();
  }
  SetLanguageDataInSettings(_currentLanguage);
}

void DropDownHelper::OnDestroy() { SingletonCleanUp(); }

// Null when the list is unset or has no children, so callers test the result.
engine::GameObject* DropDownHelper::Entries() const {
  return DropDown && DropDown->childCount() > 0 ? DropDown->GetChild(0) : nullptr;
}

// Button and list swap places: one is shown while the other is hidden. The scroll is stopped
// before it is placed, or leftover movement could carry the list away from its top.
void DropDownHelper::EnableDropDown(bool open) {
  if (ButtonLanguages) ButtonLanguages->SetActive(!open);
  if (!DropDown) return;
  DropDown->SetActive(open);
  if (auto* scroll = DropDown->GetComponent<engine::ScrollRect>()) {
    scroll->StopMovement();
    scroll->SetNormalizedPosition(kListTop);
  }
}

void DropDownHelper::SetLanguageDataInSettings(Language lang) {
  _currentLanguage = lang;
  EnableDropDown(false);
  if (_currentLangText) _currentLangText->text = Languages::Name(lang);
  if (_currentLangFlag) _currentLangFlag->sprite = engine::Resources::LoadSprite(FLAGS_PATH + Languages::Code(lang));
  SetLanguageToDropDown(lang);
  if (engine::GameObject* entries = Entries()) entries->rectTransform().SetLocalPosition({0, 0});
}

void DropDownHelper::SetLanguageToDropDown(Language lang) {
  engine::GameObject* entries = Entries();
  if (!entries) return;
  // A copy: moving an entry to the front reorders the children.
  std::vector<engine::GameObject*> children;
  for (const auto& child : entries->children()) children.push_back(child.get());
  // Only the matching entry moves, so the others keep their relative order: A B C becomes C A B
  // after picking C, then B C A after picking B. A child without a LanguageItem never counts as
  // current.
  for (engine::GameObject* child : children) {
    if (child->tag == NOT_AN_ENTRY_TAG) continue;
    auto* item = child->GetComponent<LanguageItem>();
    const bool current = item && item->Language == lang;
    if (current) child->SetAsFirstSibling();
    if (auto* marker = child->Find("Marker")) marker->SetActive(current);
  }
}

void DropDownHelper::SelectLanguage(Language lang) {
  // Picking the stored language again must not restart the session or clear the saved letters, so
  // it only closes the list.
  if (lang == PlayersManager::GetCurrentLanguage()) {
    EnableDropDown(false);
    return;
  }
  engine::Debug::Log("SelectLanguage " + Languages::Name(lang));
  SetLanguageDataInSettings(lang);
  // The open session ends in the old language; the next one records the new.
  if (seams::progress.SessionEnd) seams::progress.SessionEnd();
  if (auto* players = PlayersManager::Instance()) players->SaveCurrentLanguage(lang);
  if (seams::progress.SessionStart) seams::progress.SessionStart();
  LocalizationManager::SetLocalization(Languages::SystemName(lang));
  if (auto* words = WordsDataManager::Instance(); words && !words->UpdateDataWords())
    engine::Debug::LogWarning("SelectLanguage: the words of " + Languages::SystemName(lang) + " did not load");
  // The letters kept for the level in progress belong to the old word.
  if (auto* players = PlayersManager::Instance()) players->ClearAllSavedLetters();
  // This comes last because the lesson restarts on the new word, which needs the new language's
  // words loaded above.
  if (seams::gameplay.RepeatRemoveLettersLesson) seams::gameplay.RepeatRemoveLettersLesson();
}

void DropDownHelper::ShowDialogDownload() {
  if (auto* panels = TransitionPanelsManager::Instance(); panels && DialogDownloadScreen)
    panels->ShowWindow(DialogDownloadScreen.get());
}

}  // namespace game
