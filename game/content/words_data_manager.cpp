/*
 * Builds the level-to-word map of the player's language out of two CSV tables: the built-in
 * resource, then the copy in the data folder. `UpdateDataWords` drives it: it picks the language,
 * loads the alphabet, lets `PutWords` merge each table and derives the level totals from the map's
 * size. `PutWords` splits the tables by level number, so they don't compete for a level.
 * `RefuseWordTable` judges a whole table before it is used or stored, `RefuseWord` a single word
 * while merging.
 */
#include "game/content/words_data_manager.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cctype>

#include "engine/application.h"
#include "engine/debug.h"
#include "engine/resources.h"
#include "game/content/files_localization_manager.h"
#include "game/content/words_server_manager.h"
#include "game/core/game_constants.h"
#include "game/core/level_count.h"
#include "game/core/players_manager.h"
#include "game/core/seams.h"
#include "platform/data_folder.h"
#include "platform/number_text.h"
#include "platform/preferences.h"

namespace game {

namespace {

// The value is unused; initialising it subscribes the handler at program start. `Alphabet` is
// static and outlives the component, so a reset has to clear it here.
const bool kResetHook = [] {
  engine::Application::Get().onReset.Subscribe([] { WordsDataManager::Alphabet.clear(); });
  return true;
}();

// A signed 32-bit decimal number, optionally surrounded by blanks and with
// a leading sign.
std::optional<int> ParseLevelNumber(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  return platform::ParseNumber<int>(text);
}

std::string NameOf(SystemLanguage language) { return std::string(EnumUtil::ToString(language)); }

}  // namespace

void WordsDataManager::Start() { UpdateDataWords(); }

int WordsDataManager::FindLanguageColumn(const CsvGrid& grid, const std::string& languageName) {
  int column = 1;
  for (int c = 1; c < grid.Columns(); ++c) {
    const std::string* cell = grid.Cell(c, 0);
    if (cell && *cell == languageName) column = c;
  }
  return column;
}

std::optional<std::string> WordsDataManager::RefuseWord(std::string_view word, std::string_view alphabet) {
  std::u32string letters;
  for (int32_t at = 0, length = static_cast<int32_t>(word.size()); at < length;) {
    UChar32 c = 0;
    // Decodes one code point and moves `at` past it, so length is counted in letters and not
    // bytes: a 12-letter Cyrillic word takes 24 bytes and still fits the pool.
    U8_NEXT(word.data(), at, length, c);
    if (c < 0) return "it is not valid UTF-8";
    letters += static_cast<char32_t>(c);
  }
  // Also true for no letters at all, which covers the empty word.
  if (std::all_of(letters.begin(), letters.end(), [](char32_t c) { return u_isUWhiteSpace(static_cast<UChar32>(c)); }))
    return "the word is empty";
  // Every letter of the answer stands in the pool of 12.
  const auto pool = static_cast<size_t>(GameConstants::GUESS_LETTERS_COUNT);
  if (letters.size() > pool)
    return "the word has " + std::to_string(letters.size()) + " letters, more than " + std::to_string(pool);
  // Without an alphabet the letter check is off; this happens with the default argument or when
  // `SetAlphabet` found no cell.
  if (alphabet.empty()) return std::nullopt;
  auto utf8 = [](char32_t c) {
    char bytes[U8_MAX_LENGTH];
    int32_t n = 0;
    U8_APPEND_UNSAFE(bytes, n, static_cast<UChar32>(c));
    return std::string(bytes, static_cast<size_t>(n));
  };
  for (char32_t c : letters) {
    const char32_t lower = static_cast<char32_t>(u_tolower(static_cast<UChar32>(c)));
    // The letter is tried as written and in lower case, so "A" passes against an alphabet that
    // lists "a".
    if (alphabet.find(utf8(c)) == std::string_view::npos && alphabet.find(utf8(lower)) == std::string_view::npos)
      return "the letter \"" + utf8(c) + "\" is not in the alphabet";
  }
  return std::nullopt;
}

bool WordsDataManager::PutWords(std::unordered_map<std::string, std::string>& words, const std::string& languageName,
                                std::string_view csvText, bool builtIn, std::string_view alphabet) {
  const CsvGrid grid = CSVReader::SplitCsvGrid(csvText);
  // Header, one level and the extra last row make three; with fewer there is nothing to put, which
  // is no error.
  if (grid.Rows() < 3) return true;
  const int column = FindLanguageColumn(grid, languageName);
  // The last row of the grid is the extra one beyond the last line.
  for (int row = 1; row < grid.Rows() - 1; ++row) {
    const std::string* word = grid.Cell(column, row);
    const std::string* key = grid.Cell(0, row);
    if (!word || word->empty()) {
      // An empty cell: the level does not exist in this language. Every
      // language has the two tutorial levels, so there it is a fault.
      const auto level = ParseLevelNumber(key ? *key : std::string_view());
      if (builtIn && level && (*level == -1 || *level == 0))
        engine::Debug::LogError("WordsDataManager: level " + std::to_string(*level) + " of " + languageName +
                                " is refused: the word is empty");
      continue;
    }
    const auto level = ParseLevelNumber(key ? *key : std::string_view());
    if (!level) {
      engine::Debug::LogError("WordsDataManager: level number \"" + (key ? *key : std::string()) + "\" in row " +
                              std::to_string(row) + " is not an integer");
      return false;
    }
    // The tables meet at level 100: the built-in one supplies 100 and below, the stored one 101
    // and up. A built-in level that also stands in the stored table is skipped here.
    if (builtIn ? *level > GameConstants::LEVELS_AT_START_COUNT : *level <= GameConstants::LEVELS_AT_START_COUNT)
      continue;
    // A word that cannot be played leaves the level out, as if the table
    // lacked it (a repeated level is played in its place).
    if (auto reason = RefuseWord(*word, alphabet)) {
      engine::Debug::LogError("WordsDataManager: level " + std::to_string(*level) + " of " + languageName +
                              " is refused: " + *reason);
      // The map is not emptied before a reload, so a word put earlier under this key would
      // otherwise stay playable.
      words.erase(*key);
      continue;
    }
    words[*key] = *word;
  }
  return true;
}

// The alphabet stands in row 1 under the language's header cell. A missing cell gives an empty
// alphabet, which lets words through without the letter check.
void WordsDataManager::SetAlphabet(SystemLanguage language) {
  const CsvGrid grid = CSVReader::SplitCsvGrid(Alphabets);
  const std::string* cell = grid.Cell(FindLanguageColumn(grid, NameOf(language)), 1);
  Alphabet = cell ? *cell : std::string();
  AlphabetNonStatic = Alphabet;
}

bool WordsDataManager::FillDataWordsFromFile(SystemLanguage language) {
  const std::string fileName = std::string(WORDS_FILE_NAME) + ".csv";
  // Used twice: at first, and again after a refused file is deleted. In both cases an absent file
  // is first copied into the data folder, then read.
  auto read = [&fileName]() -> std::optional<std::string> {
    if (!platform::DataFolder::Exists(fileName))
      if (auto* files = FilesLocalizationManager::Instance()) files->CopyFileToPersistent(WORDS_FILE_NAME);
    std::string error;
    auto text = platform::DataFolder::ReadText(fileName, &error);
    if (!text) engine::Debug::LogWarning("WordsDataManager: cannot read " + fileName + ": " + error);
    return text;
  };
  auto text = read();
  // No stored table counts as success, so the reload goes on with the built-in levels alone.
  if (!text) return true;
  if (auto refused = RefuseWordTable(*text)) {
    // Kept, it would stay in use for good: the backend answers "not
    // modified" to the date stored with it.
    engine::Debug::LogWarning("WordsDataManager: the stored " + fileName + " is dropped (" + *refused +
                              "); it is fetched whole again");
    std::string error;
    if (!platform::DataFolder::Delete(fileName, &error))
      engine::Debug::LogWarning("WordsDataManager: cannot delete " + fileName + ": " + error);
    // With the date gone, the next request falls back to `DEFAULT_LAST_MOD_DATE`.
    platform::PlayerPrefs::DeleteKey(std::string(WordsServerManager::LAST_MOD_DATE_KEY) +
                                     WordsServerManager::CATEGORY_WORDS);
    text = read();
    if (!text) return true;
  }
  return PutWords(AllWords, NameOf(language), *text, false, Alphabet);
}

bool WordsDataManager::UpdateDataWords() {
  auto* players = PlayersManager::Instance();
  // The cast goes through int, so `Language` and `SystemLanguage` must keep the same numbers.
  // Without a players manager the language is English.
  CurrentLanguage =
      players ? static_cast<SystemLanguage>(static_cast<int>(players->GetCurrentLanguage())) : SystemLanguage::English;
  // Must come before the words are put, as both `PutWords` calls check letters against `Alphabet`.
  SetAlphabet(CurrentLanguage);
  const auto builtIn = engine::Resources::LoadText(WORDS_RESOURCE);
  if (builtIn && !PutWords(AllWords, NameOf(CurrentLanguage), *builtIn, true, Alphabet)) return false;
  if (!FillDataWordsFromFile(CurrentLanguage)) return false;
  // The two tutorial levels, -1 and 0, are not counted: words for levels -1 to 150 are 152 entries
  // and give 150. It counts entries and is not the highest level number, so a refused word lowers
  // it by one.
  LevelCount::TotalLevels = static_cast<int>(AllWords.size()) - 2;
  LevelsAmount = LevelCount::TotalLevels;
  return true;
}

std::optional<std::string> WordsDataManager::RefuseWordTable(std::string_view csvText) {
  const CsvGrid grid = CSVReader::SplitCsvGrid(csvText);
  if (grid.Rows() < 3) return "it has no rows of levels";
  // A missing column must be caught here, because `FindLanguageColumn` would quietly fall back to
  // column 1 and supply another language's words.
  for (Language language : Languages::All) {
    const std::string column = Languages::SystemName(language);
    bool found = false;
    for (int c = 1; c < grid.Columns() && !found; ++c) found = grid.Cell(c, 0) && *grid.Cell(c, 0) == column;
    if (!found) return "it has no column " + column;
  }
  // Slot = level + 1, so 102 slots: level -1 is slot 0 and level 100 is slot 101.
  std::vector<bool> builtInRows(GameConstants::LEVELS_AT_START_COUNT + 2, false);  // levels -1 to 100
  for (int row = 1; row < grid.Rows() - 1; ++row) {
    bool hasWord = false;
    for (int c = 1; c < grid.Columns() && !hasWord; ++c) hasWord = !grid.IsEmpty(c, row);
    // A row without a word in any language doesn't count as present, so a built-in level left
    // blank throughout is reported missing below.
    if (!hasWord) continue;
    const std::string* key = grid.Cell(0, row);
    const auto level = ParseLevelNumber(key ? *key : std::string_view());
    // `PutWords` would stop halfway at such a row; refusing the table beforehand avoids a partial
    // reload.
    if (!level) return "row " + std::to_string(row) + " has no level number";
    // The cell must be spelled just as `GetWord` looks it up: "007" parses to 7 but doesn't count
    // as level 7.
    if (*level >= -1 && *level <= GameConstants::LEVELS_AT_START_COUNT && *key == std::to_string(*level))
      builtInRows[static_cast<size_t>(*level + 1)] = true;
  }
  for (size_t i = 0; i < builtInRows.size(); ++i)
    if (!builtInRows[i]) return "it has no row for level " + std::to_string(static_cast<int>(i) - 1);
  return std::nullopt;
}

// The pointer leads into `AllWords`; a later reload may change the text behind it or erase the
// entry, so don't keep it.
const std::string* WordsDataManager::GetWord(int level) const {
  auto it = AllWords.find(std::to_string(level));
  return it == AllWords.end() ? nullptr : &it->second;
}

}  // namespace game
