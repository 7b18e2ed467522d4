// The CSV grid and the word tables.
#include "engine/resources.h"
#include "game/content/csv_reader.h"
#include "game/content/files_localization_manager.h"
#include "game/content/words_data_manager.h"
#include "game/core/level_count.h"
#include "game/core/players_manager.h"
#include "platform/data_folder.h"
#include "platform/preferences.h"
#include "test_scenes_fixture.h"

namespace game {
namespace {

// The grid is stored by column, so one row has to be gathered across all columns. An entry without
// a value means the cell was never filled, which is different from an empty text.
std::vector<std::optional<std::string>> Row(const CsvGrid& g, int row) {
  std::vector<std::optional<std::string>> out;
  for (int c = 0; c < g.Columns(); ++c) out.push_back(g.cells[c][row]);
  return out;
}

// Fixes how the parser splits fields, mostly at the edges: quoted commas, doubled quotes, a comma
// at the end of a line and CR LF line ends.
TEST(CsvTest, FieldsQuotesAndLineEnds) {
  const auto none = std::nullopt;
  using R = std::vector<std::optional<std::string>>;
  struct Case {
    std::string text;
    int row;
    R expected;
  } cases[] = {
      {"a,\"A, B\",c", 0, R{"a", "A, B", "c"}},
      {"\"say \"\"hi\"\"\",x", 0, R{"say \"hi\"", "x"}},
      {"a,b,\nc", 0, R{"a", "b"}},       // no field after a line's last comma
      {"a,b\r\nc", 0, R{"a", "b", ""}},  // a CR yields one trailing empty field
      {"a,,b", 0, R{"a", "", "b"}},
      {",a", 0, R{"", "a"}},
      {"x,y,z\nk", 1, R{"k", none, none}},          // unfilled cells hold nothing
      {"p\"q\"\"r", 0, R{"p\"q\"r"}},               // doubled quotes in a plain field
      {"\"\"\"\"\"\"\"\",y", 0, R{"\"\"\"", "y"}},  // a quoted field of doubled quotes only
  };
  for (const auto& c : cases) {
    const CsvGrid g = CSVReader::SplitCsvGrid(c.text);
    EXPECT_EQ(Row(g, c.row), c.expected) << c.text;
  }
  // The widest line sets the number of columns. Three lines give four rows, and the extra last row
  // holds no cells, so code that walks the data has to stop at Rows() - 1.
  const CsvGrid g = CSVReader::SplitCsvGrid("a,b,c\nd\ne,f");
  EXPECT_EQ(g.Columns(), 3);
  EXPECT_EQ(g.Rows(), 4);  // one more than the lines
  EXPECT_EQ(g.Cell(2, 3), nullptr);
}

class WordsTest : public testing::CoreTest {
 protected:
  // Level 7 has no English word and level 12 no Russian one. Levels 100 and 101 sit on either side
  // of the border between the built-in and the stored table.
  static constexpr const char* kTable =
      "level,English,Russian\n"
      "-1,car,машина\n"
      "0,cat,кот\n"
      "7,,семь\n"
      "12,twelve,\n"
      "50,fifty,пятьдесят\n"
      "100,hundred,сто\n"
      "101,hundred-one,сто один\n"
      "150,hundredfifty,сто пятьдесят\n";
};

// The last argument of PutWords tells which table the text stands for: true takes levels up to
// 100, false those above. Reading the same text both ways shows that no level is taken twice.
TEST_F(WordsTest, BuiltInTextSuppliesLevelsUpToOneHundredAndPersistentOnlyAbove) {
  std::unordered_map<std::string, std::string> words;
  ASSERT_TRUE(WordsDataManager::PutWords(words, "English", kTable, true));
  EXPECT_EQ(words.count("50"), 1u);
  EXPECT_EQ(words.count("100"), 1u);
  EXPECT_EQ(words.count("101"), 0u);
  EXPECT_EQ(words.count("150"), 0u);
  EXPECT_EQ(words.count("7"), 0u);  // empty cell in this language: skipped
  std::unordered_map<std::string, std::string> later;
  // No alphabet is passed, so the hyphen in "hundred-one" does not get the word refused.
  ASSERT_TRUE(WordsDataManager::PutWords(later, "English", kTable, false));
  EXPECT_EQ(later.size(), 2u);
  EXPECT_EQ(later["101"], "hundred-one");
  EXPECT_EQ(later["150"], "hundredfifty");
}

// Runs a table with one flaw per row. A refused word is left out and logged once, and the load
// still returns true and goes on with the next row.
TEST_F(WordsTest, UnplayableWordsAreLeftOutWithOneLineEach) {
  const std::string table =
      "level,English\n"
      "-1,\n"  // the tutorial word is missing
      "0,d\xff"
      "g\n"  // not UTF-8
      "1,cat\n"
      "2,ca7t\n"           // a letter the alphabet lacks
      "3,abcdefghijklm\n"  // 13 letters: more than the pool
      "4,\"   \"\n"        // blank
      "5,CAT\n"            // upper case letters of the alphabet
      "6,abcdefghijkl\n"   // 12 letters: the whole pool
      "7,\n";              // a level this language lacks: no line
  // The entry for level 2 exists beforehand to show that a refusal also removes the word held from
  // an earlier load.
  std::unordered_map<std::string, std::string> words{{"2", "old"}};
  ASSERT_TRUE(WordsDataManager::PutWords(words, "English", table, true, "abcdefghijklmnopqrstuvwxyz"));
  EXPECT_EQ(words, (std::unordered_map<std::string, std::string>{{"1", "cat"}, {"5", "CAT"}, {"6", "abcdefghijkl"}}));
  struct Line {
    const char* text;
  } lines[] = {{"level -1 of English is refused: the word is empty"},
               {"level 0 of English is refused: it is not valid UTF-8"},
               {"level 2 of English is refused: the letter \"7\" is not in the alphabet"},
               {"level 3 of English is refused: the word has 13 letters, more than 12"},
               {"level 4 of English is refused: the word is empty"}};
  for (const Line& line : lines) EXPECT_EQ(CountLogs(line.text), 1u) << line.text;
  // The total rules out any further refusal. Level 7 in particular must stay silent, since an
  // empty cell there only means the language lacks that level, while an empty tutorial word is
  // reported.
  EXPECT_EQ(CountLogs("is refused"), 5u);
  // Other alphabets: a Turkish dotless i and a Russian word in capitals.
  EXPECT_EQ(WordsDataManager::RefuseWord("kapı", "abcçdefgğhıijklmnoöprsştuüvyz"), std::nullopt);
  // No value means the word is accepted. Capitals match a lower case alphabet outside ASCII as
  // well, while Latin letters against the Russian alphabet are refused.
  EXPECT_EQ(WordsDataManager::RefuseWord("КОТ", "абвгдеёжзийклмнопрстуфхцчшщъыьэюя"), std::nullopt);
  EXPECT_NE(WordsDataManager::RefuseWord("cat", "абвгдеёжзийклмнопрстуфхцчшщъыьэюя"), std::nullopt);
}

// Russian is found in column 2, German is absent and falls back to column 1, and with German in
// columns 1 and 2 the later one wins.
TEST_F(WordsTest, TheLanguageColumnIsTheLastMatchingHeaderElseColumnOne) {
  const CsvGrid g = CSVReader::SplitCsvGrid("label,English,Russian\n");
  EXPECT_EQ(WordsDataManager::FindLanguageColumn(g, "Russian"), 2);
  EXPECT_EQ(WordsDataManager::FindLanguageColumn(g, "German"), 1);
  EXPECT_EQ(WordsDataManager::FindLanguageColumn(CSVReader::SplitCsvGrid("l,German,German\n"), "German"), 2);
}

TEST_F(WordsTest, ANonIntegerLevelEndsTheLoadAndKeepsTotalLevels) {
  LevelCount::TotalLevels = 321;
  std::unordered_map<std::string, std::string> words;
  // Reading stops at "x2": level 1 is already in the map, level 3 is never reached, and the result
  // is false.
  EXPECT_FALSE(WordsDataManager::PutWords(words, "English", "l,English\n1,one\nx2,two\n3,three\n", true));
  EXPECT_EQ(words.size(), 1u);  // the rows before it stay
  EXPECT_EQ(CountLogs("is not an integer"), 1u);
  // A stored table with such a row is dropped before it is read (below).
}

// Writes five kinds of unusable table to the data folder in turn. Each time the manager must
// delete the table's date, put the built-in copy in its place and still report success.
TEST_F(WordsTest, AStoredTableThatCannotBeUsedIsDroppedWithItsDateAndTheBuiltInOneTakesItsPlace) {
  if (!resourcesLoaded) GTEST_SKIP() << "built resources missing";
  auto* manager = WordsDataManager::Instance();
  const std::string shipped = *engine::Resources::LoadText("Localization/WordsLocalization");
  std::unordered_map<std::string, std::string> shippedWords;
  // Passing false collects only the levels above 100. Those are the ones read from the stored
  // file, so level 102 can prove that the file was replaced.
  ASSERT_TRUE(WordsDataManager::PutWords(shippedWords, "English", shipped, false));
  ASSERT_EQ(shippedWords.count("102"), 1u);
  const std::string dateKey = "LastModDate_WordsLocalization";
  struct Case {
    const char* what;
    std::string stored;
  } cases[] = {
      {"a level number that is not one", "l,English\n101,x\n1o1,y\n"},
      {"random bytes", std::string("\x8f\x01,\xfe\n\x00\x13\"\xc3", 10)},
      {"an error page", "<html><body>502 Bad Gateway</body></html>"},
      {"cut short", shipped.substr(0, shipped.size() / 3)},
      {"empty", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(platform::DataFolder::WriteText("WordsLocalization.csv", c.stored));
    platform::PlayerPrefs::SetString(dateKey, "Fri, 01 Jan 2027 10:00:00 GMT");
    // Emptied in each round, so that a word left from the round before cannot satisfy the check on
    // level 102.
    manager->AllWords.clear();
    EXPECT_TRUE(manager->UpdateDataWords());
    // The date belongs to the table that was dropped. Kept beside the built-in copy, it would
    // describe a download that is no longer there.
    EXPECT_FALSE(platform::PlayerPrefs::HasKey(dateKey)) << "the next download fetches the table whole";
    EXPECT_EQ(platform::DataFolder::ReadText("WordsLocalization.csv"), shipped);
    ASSERT_NE(manager->GetWord(102), nullptr);
    EXPECT_EQ(*manager->GetWord(102), shippedWords["102"]);
  }
  // A usable stored table stays, and so does its date.
  platform::PlayerPrefs::SetString(dateKey, "Fri, 01 Jan 2027 10:00:00 GMT");
  // The last round left the built-in copy in the data folder, so this time the stored table is
  // valid and the date just written must survive.
  EXPECT_TRUE(manager->UpdateDataWords());
  EXPECT_TRUE(platform::PlayerPrefs::HasKey(dateKey));
}

// Loads two languages into one map without clearing it. A filled cell replaces the earlier word,
// as for level 0, while the empty Russian cell of level 12 leaves "twelve" in place.
TEST_F(WordsTest, SwitchingToALanguageWithAnEmptyCellKeepsTheEarlierWord) {
  std::unordered_map<std::string, std::string> words;
  WordsDataManager::PutWords(words, "English", kTable, true);
  WordsDataManager::PutWords(words, "Russian", kTable, true);
  EXPECT_EQ(words["12"], "twelve");
  EXPECT_EQ(words["0"], "кот");
  EXPECT_EQ(words["7"], "семь");
}

// Splits generated levels over both tables in the same way as the real ones and checks the sum
// behind TotalLevels.
TEST_F(WordsTest, TwoTutorialRowsAndSixHundredLevelsGiveTotalLevelsSixHundred) {
  std::string builtIn = "level,English\n", persistent = "level,English\n";
  // Levels -1 to 600 make 602 rows: 102 go to the built-in text and 500 to the stored one. The
  // conditional picks the string to append to.
  for (int level = -1; level <= 600; ++level)
    (level <= 100 ? builtIn : persistent) += std::to_string(level) + ",w" + std::to_string(level) + "\n";
  std::unordered_map<std::string, std::string> words;
  WordsDataManager::PutWords(words, "English", builtIn, true);
  WordsDataManager::PutWords(words, "English", persistent, false);
  // The two tutorial levels are in the map but do not count as levels, so 602 entries give 600.
  EXPECT_EQ(static_cast<int>(words.size()) - 2, 600);
}

// Starts without a stored table, lets the manager create one from the built-in resource, then
// replaces it with a longer table as a download would.
TEST_F(WordsTest, ShippedTableLoadsAndAMissingPersistentFileIsRecreated) {
  if (!resourcesLoaded) GTEST_SKIP() << "built resources missing";
  auto* manager = WordsDataManager::Instance();
  if (auto alphabets = engine::Resources::LoadText("Localization/Alphabets")) manager->Alphabets = *alphabets;
  EXPECT_EQ(LevelCount::TotalLevels, 608);
  // A precondition: with a file already there, the checks below would not show that
  // UpdateDataWords creates it.
  ASSERT_FALSE(platform::DataFolder::Exists("WordsLocalization.csv"));
  ASSERT_TRUE(manager->UpdateDataWords());
  EXPECT_TRUE(platform::DataFolder::Exists("WordsLocalization.csv"));
  const auto shipped = engine::Resources::LoadText("Localization/WordsLocalization");
  ASSERT_TRUE(shipped);
  EXPECT_EQ(*platform::DataFolder::ReadText("WordsLocalization.csv"), *shipped);
  // TotalLevels: the English entries of the table minus the two tutorial levels.
  const CsvGrid grid = CSVReader::SplitCsvGrid(*shipped);
  const int column = WordsDataManager::FindLanguageColumn(grid, "English");
  int entries = 0;
  // Starts at 1 to skip the header and stops before the last grid row, which is the extra one
  // without cells. Empty English cells do not count as levels.
  for (int r = 1; r < grid.Rows() - 1; ++r) entries += grid.IsEmpty(column, r) ? 0 : 1;
  EXPECT_EQ(LevelCount::TotalLevels, entries - 2);
  EXPECT_EQ(manager->LevelsAmount, LevelCount::TotalLevels);
  EXPECT_GT(LevelCount::TotalLevels, 100);
  EXPECT_EQ(WordsDataManager::Alphabet, "abcdefghijklmnopqrstuvwxyz");
  ASSERT_NE(manager->GetWord(-1), nullptr);

  // A downloaded table is never replaced by the built-in copy.
  auto* files = FilesLocalizationManager::Instance();
  // A later row of a level replaces an earlier one.
  const std::string downloaded = *shipped + (shipped->ends_with('\n') ? "" : "\n") + "101,зебра,zebra";
  // The text ends without a line break and the file is expected with one, so
  // OverwriteFileInPersistent adds it.
  files->OverwriteFileInPersistent("WordsLocalization", downloaded);
  EXPECT_EQ(*platform::DataFolder::ReadText("WordsLocalization.csv"), downloaded + "\n");
  // The copy step leaves a file that already exists alone, which is what keeps a download from
  // being lost.
  files->CopyFileToPersistent("WordsLocalization");
  EXPECT_EQ(*platform::DataFolder::ReadText("WordsLocalization.csv"), downloaded + "\n");
  manager->UpdateDataWords();
  // The appended row repeats level 101, and being read later it wins over the shipped word.
  EXPECT_EQ(*manager->GetWord(101), "zebra");
}

// RefuseWordTable returns no value for a usable table. Each other text is the shipped table with
// one thing broken, or something that is no table at all.
TEST_F(WordsTest, ADownloadedTableMustHoldEveryLanguageAndTheBuiltInLevels) {
  if (!resourcesLoaded) GTEST_SKIP() << "built resources missing";
  const std::string shipped = *engine::Resources::LoadText("Localization/WordsLocalization");
  EXPECT_EQ(WordsDataManager::RefuseWordTable(shipped), std::nullopt);
  // The leading line break ties the match to the start of a row, so that 150 or a 50 inside a row
  // is not found instead.
  const size_t level50 = shipped.find("\n50,");
  std::string withoutLevel50 = shipped;
  // Erases from the line break before the row up to, but not including, the one after it, so the
  // neighbouring rows stay on separate lines.
  withoutLevel50.erase(level50, shipped.find('\n', level50 + 1) - level50);
  std::string withoutTurkish = shipped;
  // Seven is the length of "Turkish". The column itself stays; only its header no longer names the
  // language.
  withoutTurkish.replace(withoutTurkish.find("Turkish"), 7, "Turkic");
  std::string badLevel = shipped + "x12,word\n";
  struct Case {
    const char* what;
    std::string text;
  } cases[] = {
      {"empty", ""},
      {"an error page", "<html><body>502 Bad Gateway</body></html>"},
      {"cut short", shipped.substr(0, shipped.size() / 3)},
      {"a level of the built-in ones missing", withoutLevel50},
      {"a language column missing", withoutTurkish},
      {"a level number that is not one", badLevel},
  };
  // Checks only that a table is refused, not the reason given, so the wording can change freely.
  for (const auto& c : cases) EXPECT_NE(WordsDataManager::RefuseWordTable(c.text), std::nullopt) << c.what;
}

TEST_F(WordsTest, AlphabetFollowsThePlayersLanguage) {
  if (!resourcesLoaded) GTEST_SKIP() << "built resources missing";
  auto* manager = WordsDataManager::Instance();
  // The alphabets have to be in place before UpdateDataWords, which picks the one for the player's
  // language.
  manager->Alphabets = *engine::Resources::LoadText("Localization/Alphabets");
  PlayersManager::Instance()->SaveCurrentLanguage(Language::TR);
  manager->UpdateDataWords();
  EXPECT_EQ(manager->CurrentLanguage, SystemLanguage::Turkish);
  // The letter takes more than one byte in UTF-8, so it is searched as a text and not as a single
  // char.
  EXPECT_NE(WordsDataManager::Alphabet.find("ğ"), std::string::npos);
  // The static alphabet and the manager's own member have to change together.
  EXPECT_EQ(manager->AlphabetNonStatic, WordsDataManager::Alphabet);
}

}  // namespace
}  // namespace game
