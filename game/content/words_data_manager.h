#pragma once
// The answer words of the current language, merged from the built-in word
// table (levels up to LEVELS_AT_START_COUNT) and the persistent copy in the
// data folder (levels above it), and the language's alphabet.
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "game/content/csv_reader.h"
#include "game/core/language.h"
#include "game/core/mono_singleton.h"

namespace game {

class WordsDataManager : public MonoSingleton<WordsDataManager> {
 public:
  static constexpr const char* WORDS_RESOURCE = "Localization/WordsLocalization";
  static constexpr const char* WORDS_FILE_NAME = "WordsLocalization";

  // The alphabet table (set by the scene from "Localization/Alphabets").
  std::string Alphabets;
  // Level-number text -> answer word of the current language.
  std::unordered_map<std::string, std::string> AllWords;
  // The current language's alphabet; read by the letter pool.
  static inline std::string Alphabet;
  std::string AlphabetNonStatic;
  SystemLanguage CurrentLanguage = SystemLanguage::English;
  int LevelsAmount = 0;

  void Start() override;

  // Reloads the words of the player's current language. A row with a word
  // whose level number is not an integer ends the reload there: the words
  // put before it stay and TotalLevels keeps its value. Returns false then.
  bool UpdateDataWords();
  void SetAlphabet(SystemLanguage language);
  // Puts the persistent table's words (levels above 100); false on a
  // non-integer level number. A stored table that RefuseWordTable refuses
  // is dropped with its download date, so the next download fetches the
  // table whole, and the built-in copy takes its place.
  bool FillDataWordsFromFile(SystemLanguage language);

  // The word of a level, or null when the table has none.
  const std::string* GetWord(int level) const;

  // The column of a language in a table: the last header cell (columns 1
  // and up) equal to the name, else column 1.
  static int FindLanguageColumn(const CsvGrid& grid, const std::string& languageName);
  // Puts the words of a table into `words`. Built-in text supplies levels
  // up to LEVELS_AT_START_COUNT, downloaded text only those above it.
  // A word that RefuseWord refuses is left out with one log line naming
  // the level and language, as is an empty tutorial word; the level is then
  // one the table lacks. False (with a log line) at a non-integer level
  // number.
  static bool PutWords(std::unordered_map<std::string, std::string>& words, const std::string& languageName,
                       std::string_view csvText, bool builtIn, std::string_view alphabet = {});
  // Why a word cannot be played, or nothing: invalid UTF-8, blank, more
  // letters than the pool holds, or (with an alphabet) a letter that the
  // alphabet lacks in either case.
  static std::optional<std::string> RefuseWord(std::string_view word, std::string_view alphabet);

  // Why a word table must not be used (downloaded or stored), or nullopt
  // when it may: it needs a column for every language of the game,
  // a row for every level from -1 to LEVELS_AT_START_COUNT, and an integer
  // level number in every row that has a word (a table cut short or an
  // error page fails this).
  static std::optional<std::string> RefuseWordTable(std::string_view csvText);
};

}  // namespace game
