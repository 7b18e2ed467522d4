#pragma once
// Fetches a newer word table from the backend once per run, as soon as a
// backend token and a network are there. The request is conditional
// ("If-Modified-Since" with the date of the table on the device), so the
// backend sends the table only when it changed; a new table is checked,
// stored whole in the data folder and put in use at once.
#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/routine.h"
#include "game/core/language.h"

namespace game {

class WordsServerManager : public engine::Behaviour {
 public:
  static constexpr const char* CATEGORY_WORDS = "WordsLocalization";
  static constexpr const char* LAST_MOD_DATE_KEY = "LastModDate_";
  static constexpr const char* DEFAULT_LAST_MOD_DATE = "Tue, 18 Sep 2018 14:42:45 GMT";

  std::string AuthToken;
  std::string BackToken;
  bool GettingWordsData = false;
  std::vector<SystemLanguage> Languages;

  void Update() override;
  engine::Routine GetLocalizationFile(std::string category, std::string language);
};

}  // namespace game
