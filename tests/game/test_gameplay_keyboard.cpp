// Typing on the game panel: letters through the text input, Backspace,
// and the places where the keyboard must not reach the level.
#include <gtest/gtest.h>

#include "game/core/language.h"
#include "test_gameplay_fixture.h"

namespace game::testing {
namespace {

class KeyboardTest : public GameplayTest {
 protected:
  // Each letter arrives as its own text-input event, one frame apart.
  void Type(const std::string& utf8) {
    for (char32_t c : TextCase::Utf8ToU32(utf8)) {
      engine::InputEvent e;
      e.type = engine::InputEvent::Type::Text;
      e.text = TextCase::U32ToUtf8(c);
      engine::Input::Queue(e);
      Frame();
    }
  }
  static void Press(engine::Key key) {
    engine::InputEvent e;
    e.type = engine::InputEvent::Type::KeyDown;
    e.key = key;
    engine::Input::Queue(e);
    Frame();
  }
  static void Backspace() { Press(engine::Key::Backspace); }
};

TEST_F(KeyboardTest, TypingSolvesALevelInEveryAlphabet) {
  PICTORA_REQUIRE_RESOURCES(resourcesLoaded);
  struct Case {
    Language language;
    const char* culture;
    int level;
    const char* typed;  // as a player types it, any case
  };
  const int english = LevelWithDistinctLetters();
  ASSERT_GT(english, 0);
  const std::string englishWord = TextCase::ToLower(BuiltInWord(english));
  const Case cases[] = {
      {Language::EN, "en_US", english, englishWord.c_str()},
      {Language::TR, "tr_TR", 1, "ayı"},   // dotless i
      {Language::TR, "tr_TR", 5, "KEDİ"},  // dotted capital I, typed with Shift
      {Language::RU, "ru_RU", 3, "рис"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    Restart();
    TextCase::SetCurrentCulture(c.culture);
    ReturningPlayer(c.level);
    platform::PlayerPrefs::SetInt(PlayersManager::CURRENT_LANGUAGE_KEY, static_cast<int>(c.language));
    OpenLevel();
    ASSERT_EQ(Game()->CurrentLevelNumber(), c.level);
    ASSERT_EQ(TextCase::ToUpper(Game()->Answer()), TextCase::ToUpper(std::string(c.typed)));
    // A key that shows on no button is refused and changes nothing.
    Type("7");
    EXPECT_EQ(RowText(), std::string(TextCase::Utf8ToU32(Game()->Answer()).size(), '_'));
    Type(c.typed);
    Frames(5);
    EXPECT_EQ(StoredInt("current_level"), c.level + 1) << "row " << RowText();
    EXPECT_TRUE(Active("Canvas/Windows/WinScreen"));
  }
}

TEST_F(KeyboardTest, BackspaceTakesBackTypedLettersAndLeavesARevealedOne) {
  PICTORA_REQUIRE_RESOURCES(resourcesLoaded);
  const int level = LevelWithDistinctLetters();
  ReturningPlayer(level, 500);
  OpenLevel();
  Game()->RevealLetter();
  Frames(30);
  const std::u32string word = TextCase::Utf8ToU32(Game()->Answer());
  auto slots = Slots();
  int revealed = -1;
  for (size_t i = 0; i < slots.size(); ++i)
    if (slots[i]->gameObject()->GetComponent<AnswerButton>()->IsOpenedByHint) revealed = static_cast<int>(i);
  ASSERT_GE(revealed, 0);
  // Type every letter but the revealed one and one more, so the row stays open.
  const size_t leftEmpty = revealed == static_cast<int>(word.size()) - 1 ? word.size() - 2 : word.size() - 1;
  int typed = 0;
  for (size_t i = 0; i < word.size(); ++i) {
    if (static_cast<int>(i) == revealed || i == leftEmpty) continue;
    Type(TextCase::U32ToUtf8(word[i]));
    ++typed;
  }
  ASSERT_GT(typed, 0);
  for (int i = 0; i < typed + 2; ++i) Backspace();
  EXPECT_EQ(RowText(), std::string(static_cast<size_t>(revealed), '_') + SlotLabel(revealed) +
                           std::string(word.size() - static_cast<size_t>(revealed) - 1, '_'));
  EXPECT_TRUE(Slots()[static_cast<size_t>(revealed)]->gameObject()->GetComponent<AnswerButton>()->IsOpenedByHint);
  // Every pool letter is back: the word can be typed again from the start.
  for (size_t i = 0; i < word.size(); ++i)
    if (static_cast<int>(i) != revealed) Type(TextCase::U32ToUtf8(word[i]));
  Frames(5);
  EXPECT_EQ(StoredInt("current_level"), level + 1);
}

TEST_F(KeyboardTest, TypingDoesNotReachTheLevelUnderTheHintsWindow) {
  PICTORA_REQUIRE_RESOURCES(resourcesLoaded);
  ReturningPlayer(LevelWithDistinctLetters());
  OpenLevel();
  const std::string first = TextCase::U32ToUtf8(TextCase::Utf8ToU32(Game()->Answer())[0]);
  const std::string empty = RowText();
  Tap(Game()->HintsBtn.get());
  Frames(20);
  ASSERT_TRUE(Active("Canvas/Windows/HintScreen"));
  Type(first);
  Backspace();
  EXPECT_EQ(RowText(), empty);
  PressBack();
  Frames(30);
  ASSERT_FALSE(Active("Canvas/Windows/HintScreen"));
  Type(first);
  EXPECT_EQ(RowText(), TextCase::ToUpper(first) + empty.substr(1));
}

TEST_F(KeyboardTest, TheLettersInARowLessonTakesOnlyTheExpectedLetter) {
  PICTORA_REQUIRE_RESOURCES(resourcesLoaded);
  RunIntoLobby();
  Frames(8);
  ASSERT_EQ(Game()->CurrentLevelNumber(), -1);
  const std::u32string lesson = TextCase::Utf8ToU32(TextCase::ToLower(Game()->Answer()));
  ASSERT_GE(lesson.size(), 2u);
  const std::string empty = RowText();
  // A decoy, and the word's second letter before its first: both refused.
  Type(TextCase::ToLower(PoolLabel(1)));
  if (lesson[1] != lesson[0]) Type(TextCase::U32ToUtf8(lesson[1]));
  EXPECT_EQ(RowText(), empty);
  Type(TextCase::U32ToUtf8(lesson[0]));
  EXPECT_EQ(SlotLabel(0), TextCase::ToUpper(TextCase::U32ToUtf8(lesson[0])));
  // Typed letters cannot be taken back during the lesson.
  Backspace();
  EXPECT_EQ(SlotLabel(0), TextCase::ToUpper(TextCase::U32ToUtf8(lesson[0])));
  for (size_t i = 1; i < lesson.size(); ++i) Type(TextCase::U32ToUtf8(lesson[i]));
  Frames(10);
  EXPECT_EQ(StoredInt("TutorialSteps"), 2);
}

TEST_F(KeyboardTest, CtrlHOpensTheHintsAndEnterGoesOnFromTheWinScreen) {
  PICTORA_REQUIRE_RESOURCES(resourcesLoaded);
  const int level = LevelWithDistinctLetters();
  ReturningPlayer(level);
  OpenLevel();
  Press(engine::Key::CtrlH);
  Frames(5);
  EXPECT_TRUE(Active("Canvas/Windows/HintScreen"));
  PressBack();
  Frames(30);
  ASSERT_FALSE(Active("Canvas/Windows/HintScreen"));
  Type(TextCase::ToLower(Game()->Answer()));
  Frames(30);
  ASSERT_TRUE(Active("Canvas/Windows/WinScreen"));
  Press(engine::Key::Enter);
  Frames(90);
  EXPECT_FALSE(Active("Canvas/Windows/WinScreen"));
  EXPECT_EQ(Game()->CurrentLevelNumber(), level + 1);
  EXPECT_EQ(RowText(), std::string(TextCase::Utf8ToU32(Game()->Answer()).size(), '_'));
}

}  // namespace
}  // namespace game::testing
