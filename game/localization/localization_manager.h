#pragma once
// The interface language and its text table, lookups by key, localized
// images, and OnChangeLocalization after every switch of language.
// Tables are the resources "Localization/<Language>" (key, then texts).
#include <set>
#include <string>
#include <unordered_map>

#include "engine/event.h"
#include "engine/render/texture.h"
#include "game/core/mono_singleton.h"

namespace game {

class LocalizationManager : public MonoSingleton<LocalizationManager> {
 public:
  using Library = std::unordered_map<std::string, std::string>;

  static constexpr const char* DefaultLocalizationName = "English";
  static constexpr const char* LOCALIZATION_KEY = "localization";
  static inline std::string LocalizationPath = "Localization/";
  static inline Library localizationLibrary;
  static inline engine::Event<> OnChangeLocalization;

  // The current interface language's name ("English").
  static const std::string& Localization();
  // Switches the interface language: copies its table to the data folder
  // when missing, loads it (falling back to Russian for Ukrainian and
  // Belarusian, else English), stores the name asked for in "localization"
  // and raises OnChangeLocalization.
  static void SetLocalization(const std::string& name);
  static std::string LocalizationFilePath() { return LocalizationPath + _localization; }

  // "[EMPTY]" for an empty key or language; "[ERROR KEY <key>]" when the
  // key is missing. With needDefaultValue the English table is read.
  static std::string GetTextByKey(const std::string& key, bool needDefaultValue = false);
  static std::string GetDefaultLanguageTextByKey(const std::string& key) { return GetTextByKey(key, true); }
  // "Localization/Images/<language>/<name>", else the English one; null
  // for an empty name or when neither exists.
  static engine::SpritePtr GetSprite(const std::string& name);
  static engine::TexturePtr GetTexture(const std::string& name);

  // Builds a key table from table text: for every later row, the first
  // non-empty cell after the key; a repeated key logs "Key <key> already exist".
  static Library ParseTable(std::string_view csvText);

  // The interface language at start: the preference "localization", else
  // the device's system language.
  void Awake() override;

  // Back to the state before the first switch (English, empty table, no
  // listeners); the engine's Reset calls it between runs.
  static void ResetState();

 private:
  static Library LoadLocalizeFileHelper();
  static void SwitchToDefaultLanguage();
  static inline std::string _localization = DefaultLocalizationName;
  // "<language>/<key>" of every missing key already logged.
  static inline std::set<std::string> _reportedMissingKeys;
};

}  // namespace game
