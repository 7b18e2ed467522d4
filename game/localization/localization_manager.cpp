/*
 * Holds the interface language and its key table as static state shared by the whole game, and
 * answers text and image lookups from it. Awake picks the starting language and hands it to
 * SetLocalization, which loads the table, stores the choice and then notifies listeners. A
 * language with no table moves on to a fallback by calling SetLocalization again from inside the
 * load. Lookups never return an error code: missing text gives a bracketed marker, a missing image
 * gives null.
 */
#include "game/localization/localization_manager.h"

#include "engine/application.h"
#include "engine/debug.h"
#include "engine/resources.h"
#include "game/content/csv_reader.h"
#include "game/content/files_localization_manager.h"
#include "game/core/language.h"
#include "game/core/safety_action.h"
#include "game/core/seams.h"
#include "platform/data_folder.h"
#include "platform/preferences.h"

namespace game {

namespace {
// The constant exists for its initializer, which subscribes the reset during static
// initialization, before a manager object is needed.
const bool kResetHook = [] {
  engine::Application::Get().onReset.Subscribe([] { LocalizationManager::ResetState(); });
  return true;
}();

std::string ImagePath(const std::string& language, const std::string& name) {
  return "Localization/Images/" + language + "/" + name;
}
}  // namespace

// Listeners are dropped as well, so a label that lives through a reset hears of later changes only
// after subscribing again. The stored preference is left alone.
void LocalizationManager::ResetState() {
  _localization = DefaultLocalizationName;
  localizationLibrary.clear();
  _reportedMissingKeys.clear();
  OnChangeLocalization.Clear();
}

const std::string& LocalizationManager::Localization() { return _localization; }

// Row 0 is taken as the heading and skipped, as are rows without a key. emplace does not
// overwrite, so the first text stored for a key stays.
LocalizationManager::Library LocalizationManager::ParseTable(std::string_view csvText) {
  Library table;
  const CsvGrid grid = CSVReader::SplitCsvGrid(csvText);
  for (int row = 1; row < grid.Rows(); ++row) {
    const std::string* key = grid.Cell(0, row);
    if (!key || key->empty()) continue;
    for (int column = 1; column < grid.Columns(); ++column) {
      const std::string* cell = grid.Cell(column, row);
      if (!cell || cell->empty()) continue;
      if (!table.emplace(*key, *cell).second) engine::Debug::LogError("Key " + *key + " already exist");
    }
  }
  return table;
}

// Goes through the full SetLocalization, so the fallback can itself fall back: Ukrainian without a
// table tries Russian, and Russian without one tries English. The chain stops there because the
// loader does not switch away from English.
void LocalizationManager::SwitchToDefaultLanguage() {
  SetLocalization(_localization == "Ukrainian" || _localization == "Belarusian" ? "Russian" : DefaultLocalizationName);
}

namespace {
// A language without a table of its own is an expected case (it falls
// back), so it is looked up without the resources' missing-path error.
std::optional<std::string> LoadTable(const std::string& path) {
  if (!engine::Resources::Exists(path)) return std::nullopt;
  return engine::Resources::LoadText(path);
}
}  // namespace

LocalizationManager::Library LocalizationManager::LoadLocalizeFileHelper() {
  auto text = LoadTable(LocalizationFilePath());
  if (!text) {
    // The English table ends every fallback; without it there is nothing
    // more to try.
    if (_localization == DefaultLocalizationName) {
      engine::Debug::LogError("Localization: no table at " + LocalizationFilePath());
      return {};
    }
    SwitchToDefaultLanguage();
    // The path is built from _localization, which the switch has just changed, so this reads the
    // table of whichever language the chain ended on.
    text = LoadTable(LocalizationFilePath());
    if (!text) return {};
  }
  return ParseTable(*text);
}

void LocalizationManager::SetLocalization(const std::string& name) {
  _localization = name;
  if (!platform::DataFolder::Exists(name + ".csv")) {
    if (auto* files = FilesLocalizationManager::Instance()) files->CopyFileToPersistent(name);
  }
  localizationLibrary = LoadLocalizeFileHelper();
  // Written after the load because a nested fallback call stores its own name first. For Ukrainian
  // falling back to Russian, "Russian" is written and then replaced by "Ukrainian", while
  // _localization stays "Russian". Listeners are likewise called once by each level, and the table
  // is in place before they run.
  platform::PlayerPrefs::SetString(LOCALIZATION_KEY, name);
  SafetyAction::SafeInvoke(OnChangeLocalization);
  SafetyAction::SafeInvoke(seams::InterfaceLanguageChanged);
}

void LocalizationManager::Awake() {
  engine::DontDestroyOnLoad(gameObject());
  std::string name = platform::PlayerPrefs::HasKey(LOCALIZATION_KEY)
                         ? platform::PlayerPrefs::GetString(LOCALIZATION_KEY)
                         : Languages::SystemLanguageName();
  // No locale, or one the platform does not name: English from the start.
  if (name == Languages::UNKNOWN_SYSTEM_LANGUAGE) name = DefaultLocalizationName;
  SetLocalization(name);
  localizationLibrary = LoadLocalizeFileHelper();
}

// The default-language path parses the English table afresh on each call and leaves the current
// table untouched, so it costs far more than the ordinary lookup.
std::string LocalizationManager::GetTextByKey(const std::string& key, bool needDefaultValue) {
  if (key.empty() || _localization.empty()) return "[EMPTY]";
  if (needDefaultValue) {
    const auto text = engine::Resources::LoadText(LocalizationPath + DefaultLocalizationName);
    const Library english = text ? ParseTable(*text) : Library();
    auto it = english.find(key);
    return it != english.end() ? it->second : "[ERROR KEY " + key + "]";
  }
  auto it = localizationLibrary.find(key);
  if (it != localizationLibrary.end()) return it->second;
  // Labels ask again on every language change: one line a key is enough.
  if (_reportedMissingKeys.insert(_localization + "/" + key).second)
    engine::Debug::LogError("Localization: the " + _localization + " table has no text for the key \"" + key + "\"");
  return "[ERROR KEY " + key + "]";
}

// Existence is tested before loading so that a missing localized image is not reported as an
// error. If the language's own file exists but fails to load, the English one is still tried.
engine::SpritePtr LocalizationManager::GetSprite(const std::string& name) {
  if (name.empty()) return nullptr;
  const std::string own = ImagePath(_localization, name);
  if (engine::Resources::Exists(own))
    if (auto sprite = engine::Resources::LoadSprite(own)) return sprite;
  const std::string fallback = ImagePath(DefaultLocalizationName, name);
  return engine::Resources::Exists(fallback) ? engine::Resources::LoadSprite(fallback) : nullptr;
}

engine::TexturePtr LocalizationManager::GetTexture(const std::string& name) {
  if (name.empty()) return nullptr;
  const std::string own = ImagePath(_localization, name);
  if (engine::Resources::Exists(own))
    if (auto texture = engine::Resources::LoadTexture(own)) return texture;
  const std::string fallback = ImagePath(DefaultLocalizationName, name);
  return engine::Resources::Exists(fallback) ? engine::Resources::LoadTexture(fallback) : nullptr;
}

}  // namespace game
