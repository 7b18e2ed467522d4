// The letter pool, the order of repeated levels and the case rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "engine/application.h"
#include "game/gameplay/game_random.h"
#include "game/gameplay/letters_provider.h"
#include "game/gameplay/repeat_level_provider.h"
#include "game/gameplay/text_case.h"
#include "platform/preferences.h"

using game::LettersProvider;
using game::TextCase;
using game::TutorialStep;

namespace {

// Holds each letter once. A three-letter word leaves 23 candidates for nine decoys, so pools drawn
// from it do not run short.
const char* kLatin = "abcdefghijklmnopqrstuvwxyz";

// Sets a culture for one scope. The culture is shared state, so the destructor puts the previous
// one back even when an ASSERT leaves the test early. Guards can be nested, because inner ones are
// destroyed first.
class CultureGuard {
 public:
  explicit CultureGuard(const char* id) : saved_(TextCase::CurrentCulture()) { TextCase::SetCurrentCulture(id); }
  ~CultureGuard() { TextCase::SetCurrentCulture(saved_); }

 private:
  std::string saved_;
};

std::u32string U(const char* utf8) { return TextCase::Utf8ToU32(utf8); }

}  // namespace

TEST(TextCaseTest, TurkishCultureMapsDottedAndDotlessI) {
  CultureGuard tr("tr_TR");
  EXPECT_EQ(TextCase::ToUpper("istanbul"), "İSTANBUL");
  EXPECT_EQ(TextCase::ToLower("ILIK"), "ılık");
  EXPECT_TRUE(TextCase::EqualsIgnoreCase("İĞNE", "iğne"));
  // Lower-casing "IGNE" here gives "ıgne", which differs from "igne" in its first letter.
  EXPECT_FALSE(TextCase::EqualsIgnoreCase("IGNE", "igne"));  // I is dotless ı in Turkish
}

TEST(TextCaseTest, EnglishCultureAndOneLetterPerCharacter) {
  CultureGuard en("en_US");
  EXPECT_EQ(TextCase::ToUpper("istanbul"), "ISTANBUL");
  EXPECT_TRUE(TextCase::EqualsIgnoreCase("IGNE", "igne"));
  EXPECT_EQ(TextCase::ToUpper("straße"), "STRA\u1E9EE");  // never grows into "SS", nor stays small
  EXPECT_TRUE(TextCase::EqualsIgnoreCase("STRA\u1E9EE", "straße"));
  EXPECT_EQ(TextCase::ToLower("STRA\u1E9EE"), "straße");
  // Sizes are in UTF-8 bytes. "İ" takes two bytes, and its lower case must be the single byte of
  // "i", with no combining dot left behind it.
  EXPECT_EQ(TextCase::ToLower("İ").size(), std::string("i").size());
  EXPECT_EQ(TextCase::ToUpper("ёжик"), "ЁЖИК");
  EXPECT_FALSE(TextCase::EqualsIgnoreCase("cat", "cats"));
  EXPECT_FALSE(TextCase::EqualsIgnoreCase("café", "cafe"));
}

TEST(TextCaseTest, AWordAlwaysEqualsTheLettersItIsShownWith) {
  // A Turkish word played where the culture is not Turkish: its dotless i
  // shows as "I", and the row of shown letters must still spell it.
  for (const char* culture : {"en_US", "tr_TR"}) {
    // Lives for one pass of the loop, so each culture is undone before the next one is set.
    CultureGuard guard(culture);
    for (const char* word : {"ılık", "kişi", "straße", "ёжик"})
      EXPECT_TRUE(TextCase::EqualsIgnoreCase(TextCase::ToUpper(word), word)) << culture << " " << word;
  }
  // The tolerance for a dotless i shown as "I" must not merge the two letters in Turkish, where
  // both belong to the alphabet.
  CultureGuard tr("tr_TR");
  EXPECT_FALSE(TextCase::EqualsIgnoreCase("İLİK", "ılık"));
  EXPECT_FALSE(TextCase::EqualsIgnoreCase("ılık", "ilik"));
}

TEST(TextCaseTest, BrokenUtf8BecomesReplacementCharacters) {
  std::string broken = "a\xC3";
  broken += "\xFF";
  // 0xC3 opens a two-byte sequence that 0xFF cannot continue. Each bad byte becomes its own
  // U+FFFD, so the broken start does not swallow what follows it.
  EXPECT_EQ(TextCase::Utf8ToU32(broken), (std::u32string{U'a', U'\uFFFD', U'\uFFFD'}));
  EXPECT_EQ(TextCase::U32ToUtf8(TextCase::Utf8ToU32("żółw")), "żółw");
}

class LettersProviderTest : public ::testing::Test {
 protected:
  // A fixed seed makes the draws, and so any failure, repeatable from run to run.
  void SetUp() override { game::GameRandom::InitState(1234); }
  // Constructed before SetUp and destroyed after TearDown, so the lower-casing of words in these
  // tests does not depend on a culture set elsewhere.
  CultureGuard culture_{"en_US"};
};

TEST_F(LettersProviderTest, TutorialPlacementPutsTheWordOnEverySecondButton) {
  for (TutorialStep step : {TutorialStep::START_GAME, TutorialStep::LETTERS_IN_ROW}) {
    // The generator is not seeded again between runs, so each run continues the sequence and the
    // decoys vary.
    for (int run = 0; run < 50; ++run) {
      std::u32string pool = LettersProvider::GetLettersForLevel("Cat", false, step, kLatin);
      ASSERT_EQ(pool.size(), 12u);
      // Letter i stands at position 2 * i, in lower case: "Cat" gives c at 0, a at 2 and t at 4.
      EXPECT_EQ(pool[0], U'c');
      EXPECT_EQ(pool[2], U'a');
      EXPECT_EQ(pool[4], U't');
      // A set drops duplicates. Three word letters and nine decoys reach 12 only if no decoy
      // repeats and none is c, a or t.
      std::set<char32_t> distinct(pool.begin(), pool.end());
      EXPECT_EQ(distinct.size(), 12u) << "nine different decoys, none in the word";
    }
  }
}

TEST_F(LettersProviderTest, RandomPlacementRules) {
  struct Case {
    const char* word;
    bool daily;
    TutorialStep step;
  };
  // The daily level uses random placement even during the tutorial.
  const Case cases[] = {
      {"apple", false, TutorialStep::COMPLETED},       {"HOUSE", false, TutorialStep::HINTS_REMOVE},
      {"river", true, TutorialStep::START_GAME},       {"balloon", true, TutorialStep::LETTERS_IN_ROW},
      {"abcdefghijk", false, TutorialStep::COMPLETED},
  };
  for (const Case& c : cases) {
    std::u32string word = TextCase::ToLower(U(c.word));
    // A random placement may match the tutorial positions by chance, so one differing run out of
    // 200 is enough.
    bool everNotInRow = false;
    for (int run = 0; run < 200; ++run) {
      // Follow where each letter went: a fresh pool for a word of distinct
      // positions is checked through the placement order it implies.
      game::GameRandom::InitState(static_cast<uint32_t>(run));
      std::u32string pool = LettersProvider::GetLettersForLevel(c.word, c.daily, c.step, kLatin);
      ASSERT_EQ(pool.size(), 12u) << c.word;
      // Word letters are struck out of this copy one at a time, so the two p's of "apple" must
      // occupy two places. The seven places left unmarked are the decoys. '#' is not in the
      // alphabet, so a mark cannot be mistaken for a letter.
      std::u32string rest = pool;
      for (char32_t letter : word) {
        auto it = std::find(rest.begin(), rest.end(), letter);
        ASSERT_NE(it, rest.end()) << c.word;
        *it = U'#';
      }
      // Every non-answer letter is a distinct decoy outside the word.
      std::set<char32_t> decoys;
      for (char32_t d : rest)
        if (d != U'#') {
          EXPECT_EQ(word.find(d), std::u32string::npos) << c.word;
          EXPECT_TRUE(decoys.insert(d).second) << c.word;
          EXPECT_TRUE(d >= U'a' && d <= U'z');
        }
      // The tutorial puts the first two letters at 0 and 2, so a mismatch in either place shows
      // that another placement was used.
      if (pool.substr(0, 1) != word.substr(0, 1) || pool[2] != word[1]) everNotInRow = true;
    }
    EXPECT_TRUE(everNotInRow) << c.word << " must not stand in the tutorial positions";
  }
}

TEST_F(LettersProviderTest, NoLetterLandsTwoPlacesAfterThePreviousOne) {
  // Distinct letters make the placement order readable from the pool.
  const std::u32string word = U"abcdefghijk";
  // Shares no letter with the word, so find() can only hit the word's own letter and never a
  // decoy.
  const char* decoyAlphabet = "lmnopqrstuvwxyz";
  for (int run = 0; run < 500; ++run) {
    game::GameRandom::InitState(static_cast<uint32_t>(run));
    std::u32string pool =
        LettersProvider::GetLettersForLevel("abcdefghijk", false, TutorialStep::COMPLETED, decoyAlphabet);
    // The first letter has no predecessor. Starting at -3 makes the excluded place -1, which no
    // position equals; starting at -2 would wrongly forbid position 0.
    int previous = -3;
    for (char32_t letter : word) {
      // A letter that is not found gives npos, which becomes -1 in the cast and is caught by the
      // next check.
      int position = static_cast<int>(pool.find(letter));
      ASSERT_NE(position, -1);
      EXPECT_NE(position, previous + 2) << "run " << run;
      previous = position;
    }
  }
}

TEST_F(LettersProviderTest, TwelveLetterWordEndsEvenWhenOnlyTheExcludedPlaceIsLeft) {
  // Seeds are tried until the last free place is the excluded one; the call
  // must still end, with the whole word in the pool.
  int endedOnExcluded = 0;
  // Stops at the first seed that reaches the case; the limit keeps the search finite if none does.
  for (int run = 0; run < 3000 && endedOnExcluded == 0; ++run) {
    game::GameRandom::InitState(static_cast<uint32_t>(run));
    std::u32string pool = LettersProvider::GetLettersForLevel("abcdefghijkl", false, TutorialStep::COMPLETED, kLatin);
    std::u32string sorted = pool;
    std::sort(sorted.begin(), sorted.end());
    // Twelve letters fill the pool without decoys, so sorting must give back exactly the word.
    ASSERT_EQ(sorted, U"abcdefghijkl");
    // With k at 5, for example, l is counted at 7, the place normally excluded for it.
    if (static_cast<int>(pool.find(U'l')) == static_cast<int>(pool.find(U'k')) + 2) ++endedOnExcluded;
  }
  EXPECT_GT(endedOnExcluded, 0) << "the excluded-last-place case was not reached";
}

TEST_F(LettersProviderTest, RepeatedLettersUpperCaseWordsAndShortAlphabets) {
  std::u32string pool = LettersProvider::GetLettersForLevel("BOOK", false, TutorialStep::COMPLETED, kLatin);
  // Decoys come from outside the word, so the count is exactly the two o's of BOOK.
  EXPECT_EQ(std::count(pool.begin(), pool.end(), U'o'), 2);
  EXPECT_EQ(std::count(pool.begin(), pool.end(), U'b'), 1);
  EXPECT_EQ(std::count(pool.begin(), pool.end(), U'O'), 0) << "answer letters are lower-cased";

  {
    // Under en_US the "I" of "KIŞI" would become a dotted i; Turkish gives "kışı", checked at 0,
    // 2, 4 and 6. The block ends the guard, so the cases below run in English again.
    CultureGuard tr("tr_TR");
    pool =
        LettersProvider::GetLettersForLevel("KIŞI", false, TutorialStep::START_GAME, "abcçdefgğhıijklmnoöprsştuüvyz");
    EXPECT_EQ(pool.substr(0, 1), U"k");
    EXPECT_EQ(pool[2], U'ı');
    EXPECT_EQ(pool[4], U'ş');
    EXPECT_EQ(pool[6], U'ı');
  }

  // An alphabet too short for distinct decoys must not make the call endless.
  pool = LettersProvider::GetLettersForLevel("cat", false, TutorialStep::COMPLETED, "catdog");
  // Outside "cat" the alphabet offers only d, o and g. Three word letters and three decoys leave
  // six of the 12 places, which are filled with stars.
  EXPECT_EQ(std::count(pool.begin(), pool.end(), U'*'), 6);
  EXPECT_EQ(std::count(pool.begin(), pool.end(), U'd'), 1);

  // A word longer than the pool keeps its first 12 letters.
  pool = LettersProvider::GetLettersForLevel("abcdefghijklmn", false, TutorialStep::COMPLETED, kLatin);
  std::u32string sorted = pool;
  std::sort(sorted.begin(), sorted.end());
  // The last two letters, m and n, are dropped, and no place is left for decoys.
  EXPECT_EQ(sorted, U"abcdefghijkl");
}

TEST_F(LettersProviderTest, FiveDistinctLettersGiveTwelveDistinctLetters) {
  for (int run = 0; run < 100; ++run) {
    std::u32string pool = LettersProvider::GetLettersForLevel("plant", false, TutorialStep::COMPLETED, kLatin);
    // Five different word letters plus seven decoys; a repeated decoy or one taken from the word
    // would make the set smaller.
    EXPECT_EQ(std::set<char32_t>(pool.begin(), pool.end()).size(), 12u);
  }
}

// Clears both the stored record and the running application's state before and after each test, so
// no cycle leaks from one test into another.
class RepeatLevelProviderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::PlayerPrefs::DeleteAll();
    engine::Application::Get().Reset();  // a new run: the record is read again
    game::GameRandom::InitState(99);
  }
  void TearDown() override {
    platform::PlayerPrefs::DeleteAll();
    engine::Application::Get().Reset();
  }
  // Resets the application but keeps the preferences, so the next use sees only what was really
  // stored.
  static void Restart() { engine::Application::Get().Reset(); }
};

TEST_F(RepeatLevelProviderTest, CyclesCoverEveryLevelOnceAndStartAgain) {
  std::set<int> firstCycle;
  for (int i = 0; i < 3; ++i) firstCycle.insert(game::RepeatLevelProvider::GetNextRepeatLevel(3));
  // Three picks fill the set only if none repeats; their order is random and not checked.
  EXPECT_EQ(firstCycle, (std::set<int>{1, 2, 3}));
  int fourth = game::RepeatLevelProvider::GetNextRepeatLevel(3);
  EXPECT_GE(fourth, 1);
  EXPECT_LE(fourth, 3);
  // The fourth pick finds all three levels used, so the record is emptied and holds that pick
  // alone.
  EXPECT_EQ(game::RepeatLevelProvider::Holder().Levels, std::vector<int>{fourth});
  EXPECT_EQ(platform::PlayerPrefs::GetString("GeneratedRepeatedLevels"),
            "{\"Levels\":[" + std::to_string(fourth) + "]}");
}

TEST_F(RepeatLevelProviderTest, RecordSurvivesARestart) {
  platform::PlayerPrefs::SetString("GeneratedRepeatedLevels", "{\"Levels\":[2,3]}");
  Restart();
  // With 2 and 3 already played, 1 is the only level left of three, whatever the seed.
  EXPECT_EQ(game::RepeatLevelProvider::GetNextRepeatLevel(3), 1);
  Restart();
  // Read back after a second restart, which proves that the pick was stored, appended at the end.
  EXPECT_EQ(game::RepeatLevelProvider::Holder().Levels, (std::vector<int>{2, 3, 1}));
}

TEST_F(RepeatLevelProviderTest, LevelsOutsideTheTableStartANewCycle) {
  // Left from a longer table: two entries, none of them within 1..2 missing.
  platform::PlayerPrefs::SetString("GeneratedRepeatedLevels", "{\"Levels\":[1,2,150]}");
  Restart();
  int picked = game::RepeatLevelProvider::GetNextRepeatLevel(2);
  EXPECT_TRUE(picked == 1 || picked == 2);
  // The old entries are all dropped, 150 included, and the new cycle begins with the pick.
  EXPECT_EQ(game::RepeatLevelProvider::Holder().Levels, std::vector<int>{picked});
}

TEST_F(RepeatLevelProviderTest, BrokenRecordStartsEmpty) {
  platform::PlayerPrefs::SetString("GeneratedRepeatedLevels", "not json");
  Restart();
  int picked = game::RepeatLevelProvider::GetNextRepeatLevel(1);
  // A table of one level leaves no choice, so the result is certain without a fixed seed.
  EXPECT_EQ(picked, 1);
  EXPECT_EQ(game::RepeatLevelProvider::GetNextRepeatLevel(0), 1) << "no table: a clear fallback, no crash";
}
