// A fresh install played headless through both lessons and the first level,
// on the real main scene.
#include "test_gameplay_fixture.h"

#include "engine/time.h"
#include "game/gameplay/level_timer.h"

namespace game {
namespace {

using testing::GameplayTest;

TEST_F(GameplayTest, FreshInstallPlaysBothLessonsAndTheFirstLevel) {
  PICTORA_REQUIRE_RESOURCES(resourcesLoaded);
  RunIntoLobby();
  // Level -1 opens by itself about 0.1 s after the main scene starts.
  Frames(5);
  EXPECT_FALSE(Active("Canvas/PanelGamePlay"));
  Frames(3);
  ASSERT_TRUE(Active("Canvas/PanelGamePlay"));
  EXPECT_FALSE(Active("Canvas/Lobby"));
  EXPECT_EQ(StoredInt("TutorialSteps"), 1);
  EXPECT_EQ(Game()->CurrentLevelNumber(), -1);
  const std::u32string lesson = TextCase::ToUpper(TextCase::Utf8ToU32(Game()->Answer()));
  ASSERT_GE(lesson.size(), 2u);
  ASSERT_LE(lesson.size(), 5u);
  EXPECT_FALSE(Active("Canvas/PanelGamePlay/TopBar/LevelNumber"));
  EXPECT_FALSE(Active("Canvas/PanelGamePlay/ResetButton"));
  EXPECT_FALSE(Game()->HintsBtn->interactable);

  // The word stands on every second button; only its first letter can be tapped.
  for (size_t i = 0; i < lesson.size(); ++i)
    EXPECT_EQ(PoolLabel(static_cast<int>(2 * i)), TextCase::U32ToUtf8(lesson[i]));
  for (int p = 0; p < 12; ++p) EXPECT_EQ(Tappable(Pool(p)), p == 0) << "pool position " << p;
  auto* cursor = Find("Canvas/PanelGamePlay/Letters/Row1/TutorialAnchor/Cursor");
  ASSERT_NE(cursor, nullptr);
  EXPECT_TRUE(cursor->activeInHierarchy());
  Frames(200);  // the splash picture fades away
  Shot("gameplay_lesson_letters.png");

  // Letter by letter: the next letter opens, typed ones stay put, the cursor moves a cell.
  const float handStart = cursor->rectTransform().localPosition().x;
  Tap(Pool(0));
  EXPECT_EQ(RowText(), TextCase::U32ToUtf8(lesson[0]) + std::string(lesson.size() - 1, '_'));
  EXPECT_TRUE(Tappable(Pool(2)));
  EXPECT_FALSE(Tappable(Slots()[0])) << "typed letters cannot be taken back in the lesson";
  Frames(70);
  EXPECT_NEAR(cursor->rectTransform().localPosition().x - handStart, 150 + 16, 0.5);
  EXPECT_TRUE(Active("Canvas/PanelGamePlay/Letters/Row1/TutorialAnchor/BorderDecorTutorial"));
  Shot("gameplay_lesson_letters_typing.png");
  for (size_t i = 1; i < lesson.size(); ++i) {
    EXPECT_TRUE(Tappable(Pool(static_cast<int>(2 * i))));
    Tap(Pool(static_cast<int>(2 * i)));
  }

  // Solved: paid, stored and the win screen slides in.
  EXPECT_EQ(StoredInt("current_level"), 0);
  EXPECT_EQ(StoredInt("current_coins_amount"), 104);
  EXPECT_EQ(StoredInt("TutorialSteps"), 2);
  EXPECT_FALSE(cursor->activeSelf());
  Frames(30);
  EXPECT_TRUE(Active("Canvas/Windows/WinScreen"));
  Shot("gameplay_win.png");

  // Continue: the coins count up and level 0 is set up.
  Tap(Find("Canvas/Windows/WinScreen")->Find("Card/ContinueButton"));
  Frames(70);
  ASSERT_EQ(Game()->CurrentLevelNumber(), 0);
  EXPECT_EQ(Game()->CoinsAmountText->text, "104");
  EXPECT_FALSE(Game()->AnimateChangingLevel);

  // Level 0: dimmed, back key ignored, the hints button leads to a free removal.
  auto* dim = Find("Canvas/PanelGamePlay/LockScreenHintTutorial");
  ASSERT_NE(dim, nullptr);
  EXPECT_TRUE(dim->activeInHierarchy());
  EXPECT_TRUE(TutorialManager::Existing()->IsBackLocked());
  Frames(30);
  Shot("gameplay_lesson_hint.png");
  PressBack();
  EXPECT_TRUE(Active("Canvas/PanelGamePlay"));
  EXPECT_TRUE(Tappable(Game()->HintsBtn.get()));

  Tap(Game()->HintsBtn.get());
  Frames(5);
  EXPECT_TRUE(Active("Canvas/Windows/HintScreen"));
  Shot("gameplay_hint_window.png");
  Tap(Game()->RemoveLettersBtn.get());
  Frames(30);
  EXPECT_EQ(StoredInt("current_coins_amount"), 104) << "the lesson's hint is free";
  EXPECT_EQ(StoredInt("TutorialSteps"), 5);
  EXPECT_EQ(StoredInt("current_level_remove_hint_is_used"), 1);
  const std::string saved = Stored("current_guess_letters");
  EXPECT_EQ(TextCase::Utf8ToU32(saved).size(), 12u);
  EXPECT_EQ(std::count(saved.begin(), saved.end(), '*'), 9) << saved;
  EXPECT_FALSE(dim->activeInHierarchy());

  TypeWord(Game()->Answer());
  EXPECT_EQ(StoredInt("TutorialSteps"), 4);
  EXPECT_EQ(StoredInt("current_level"), 1);
  EXPECT_EQ(StoredInt("current_coins_amount"), 108);
  EXPECT_FALSE(platform::PlayerPrefs::HasKey("current_guess_letters")) << "the next level starts afresh";
  Frames(30);
  Tap(Find("Canvas/Windows/WinScreen")->Find("Card/ContinueButton"));
  Frames(70);

  // Level 1 without hints pays 4 coins.
  ASSERT_EQ(Game()->CurrentLevelNumber(), 1);
  EXPECT_TRUE(Active("Canvas/PanelGamePlay/TopBar/LevelNumber"));
  EXPECT_EQ(Game()->TextLevelNumber->text, "Level 1");
  EXPECT_TRUE(Active("Canvas/PanelGamePlay/ResetButton"));
  Frames(10);
  Shot("gameplay_level.png");
  const std::string word = Game()->Answer();
  TypeWord(word);
  EXPECT_EQ(StoredInt("current_level"), 2);
  EXPECT_EQ(StoredInt("current_coins_amount"), 112);
  EXPECT_EQ(StoredInt("TutorialSteps"), 4);

  // Level 2 with a wrong row: the row shakes and keeps its letters.
  Frames(30);
  Tap(Find("Canvas/Windows/WinScreen")->Find("Card/ContinueButton"));
  Frames(70);
  ASSERT_EQ(Game()->CurrentLevelNumber(), 2);
  const std::u32string answer = TextCase::ToUpper(TextCase::Utf8ToU32(Game()->Answer()));
  for (size_t i = 0; i < answer.size(); ++i) {
    int p = PoolPositionOf(TextCase::U32ToUtf8(answer[answer.size() - 1 - i]));
    if (i == 0)
      for (int q = 0; q < 12; ++q)
        if (!PoolLabel(q).empty() && answer.find(TextCase::Utf8ToU32(PoolLabel(q))[0]) == std::u32string::npos) p = q;
    Tap(Pool(p));
  }
  Frames(2);
  EXPECT_NE(Game()->AnswerGroup->rectTransform().localPosition().x, 0.f);
  Shot("gameplay_wrong_answer_shake.png");
  Frames(40);
  EXPECT_EQ(StoredInt("current_level"), 2);
  EXPECT_EQ(Game()->TotalEnteredLettersCount(), static_cast<int>(answer.size()));
}

}  // namespace
}  // namespace game
