#include "game/content/words_data_manager.h"

#include <cctype>
#include <charconv>

#include "engine/application.h"
#include "engine/debug.h"
#include "engine/resources.h"
#include "game/content/files_localization_manager.h"
#include "game/core/game_constants.h"
#include "game/core/level_count.h"
#include "game/core/players_manager.h"
#include "game/core/seams.h"
#include "platform/data_folder.h"

namespace game {

namespace {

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
  int value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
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

bool WordsDataManager::PutWords(std::unordered_map<std::string, std::string>& words, const std::string& languageName,
                                std::string_view csvText, bool builtIn) {
  const CsvGrid grid = CSVReader::SplitCsvGrid(csvText);
  if (grid.Rows() < 3) return true;
  const int column = FindLanguageColumn(grid, languageName);
  // The last row of the grid is the extra one beyond the last line.
  for (int row = 1; row < grid.Rows() - 1; ++row) {
    const std::string* word = grid.Cell(column, row);
    if (!word || word->empty()) continue;
    const std::string* key = grid.Cell(0, row);
    const auto level = ParseLevelNumber(key ? *key : std::string_view());
    if (!level) {
      engine::Debug::LogError("WordsDataManager: level number \"" + (key ? *key : std::string()) + "\" in row " +
                              std::to_string(row) + " is not an integer");
      return false;
    }
    if (builtIn ? *level > GameConstants::LEVELS_AT_START_COUNT : *level <= GameConstants::LEVELS_AT_START_COUNT)
      continue;
    words[*key] = *word;
  }
  return true;
}

void WordsDataManager::SetAlphabet(SystemLanguage language) {
  const CsvGrid grid = CSVReader::SplitCsvGrid(Alphabets);
  const std::string* cell = grid.Cell(FindLanguageColumn(grid, NameOf(language)), 1);
  Alphabet = cell ? *cell : std::string();
  AlphabetNonStatic = Alphabet;
}

bool WordsDataManager::FillDataWordsFromFile(SystemLanguage language) {
  const std::string fileName = std::string(WORDS_FILE_NAME) + ".csv";
  if (!platform::DataFolder::Exists(fileName)) {
    if (auto* files = FilesLocalizationManager::Instance()) files->CopyFileToPersistent(WORDS_FILE_NAME);
  }
  std::string error;
  const auto text = platform::DataFolder::ReadText(fileName, &error);
  if (!text) {
    engine::Debug::LogWarning("WordsDataManager: cannot read " + fileName + ": " + error);
    return true;
  }
  return PutWords(AllWords, NameOf(language), *text, false);
}

bool WordsDataManager::UpdateDataWords() {
  auto* players = PlayersManager::Instance();
  CurrentLanguage =
      players ? static_cast<SystemLanguage>(static_cast<int>(players->GetCurrentLanguage())) : SystemLanguage::English;
  SetAlphabet(CurrentLanguage);
  const auto builtIn = engine::Resources::LoadText(WORDS_RESOURCE);
  if (builtIn && !PutWords(AllWords, NameOf(CurrentLanguage), *builtIn, true)) return false;
  if (!FillDataWordsFromFile(CurrentLanguage)) return false;
  LevelCount::TotalLevels = static_cast<int>(AllWords.size()) - 2;
  LevelsAmount = LevelCount::TotalLevels;
  return true;
}

std::optional<std::string> WordsDataManager::RefuseDownloadedTable(std::string_view csvText) {
  const CsvGrid grid = CSVReader::SplitCsvGrid(csvText);
  if (grid.Rows() < 3) return "it has no rows of levels";
  for (Language language : Languages::All) {
    const std::string column = Languages::SystemName(language);
    bool found = false;
    for (int c = 1; c < grid.Columns() && !found; ++c) found = grid.Cell(c, 0) && *grid.Cell(c, 0) == column;
    if (!found) return "it has no column " + column;
  }
  std::vector<bool> builtInRows(GameConstants::LEVELS_AT_START_COUNT + 2, false);  // levels -1 to 100
  for (int row = 1; row < grid.Rows() - 1; ++row) {
    bool hasWord = false;
    for (int c = 1; c < grid.Columns() && !hasWord; ++c) hasWord = !grid.IsEmpty(c, row);
    if (!hasWord) continue;
    const std::string* key = grid.Cell(0, row);
    const auto level = ParseLevelNumber(key ? *key : std::string_view());
    if (!level) return "row " + std::to_string(row) + " has no level number";
    if (*level >= -1 && *level <= GameConstants::LEVELS_AT_START_COUNT && *key == std::to_string(*level))
      builtInRows[static_cast<size_t>(*level + 1)] = true;
  }
  for (size_t i = 0; i < builtInRows.size(); ++i)
    if (!builtInRows[i]) return "it has no row for level " + std::to_string(static_cast<int>(i) - 1);
  return std::nullopt;
}

const std::string* WordsDataManager::GetWord(int level) const {
  auto it = AllWords.find(std::to_string(level));
  return it == AllWords.end() ? nullptr : &it->second;
}

namespace {
// The core's players manager reads a level's word through this link.
const bool kLevelAnswerLink = [] {
  seams::LevelAnswer = [](int level) {
    const std::string* word = WordsDataManager::Instance() ? WordsDataManager::Instance()->GetWord(level) : nullptr;
    return word ? *word : std::string();
  };
  return true;
}();
}  // namespace

}  // namespace game
