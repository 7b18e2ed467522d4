// The tutorial's step machine, the free-hint badges, the achievements a
// solved level moves and the prize per reward variant.
#include <algorithm>
#include <utility>
#include <vector>

#include "game/core/seams.h"
#include "game/core/small_widgets.h"
#include "game/daily/daily_quest_manager.h"
#include "game/gameplay/free_hints_manager.h"
#include "game/gameplay/tutorial_progress.h"
#include "game/localization/localization_manager.h"
#include "game/scenes/scenes.h"
#include "test_gameplay_fixture.h"

namespace game {
namespace {

// Each test stores a player first, then opens a scene, and judges the result by the stored
// preferences, the cursor and the achievement calls recorded here.
class TutorialTest : public testing::GameplayTest {
 protected:
  void SetUp() override {
    GameplayTest::SetUp();
    PICTORA_REQUIRE_RESOURCES(resourcesLoaded);
  }
  // Only writes preferences, so it has to run before the level or the lobby is opened. The step
  // goes in as its raw number, past WriteTutorialStep.
  static void Player(int level, TutorialStep step, int coins = 100) {
    ReturningPlayer(level, coins);
    platform::PlayerPrefs::SetInt("TutorialSteps", static_cast<int>(step));
  }
  static bool CursorShown() { return TutorialManager::Existing()->Cursor->activeInHierarchy(); }
  // Pairs of id and delta in the order they arrive. Declared before changeLink_ because members
  // are destroyed in reverse: the link is undone first, so its callback can't reach a vector that
  // is already gone.
  std::vector<std::pair<int, int>> achievements;
  // The level achievements only (coins move others).
  seams::ScopedLink<std::function<void(int, int)>> changeLink_{seams::achievements.ChangeAchivementValue,
                                                               [this](int id, int delta) {
                                                                 // In the tests below, 4 moves with each solved
                                                                 // regular level and 5 only when no letter was
                                                                 // revealed.
                                                                 if (id == 4 || id == 5)
                                                                   achievements.emplace_back(id, delta);
                                                               }};
};

// The mapping happens on reading alone: the stored number stays 3 while the getter answers
// PRECOMPLETED. COMPLETED comes back as written.
TEST_F(TutorialTest, StepThreeReadsBackAsFive) {
  WriteTutorialStep(TutorialStep::HINTS_REVEAL);
  EXPECT_EQ(TutorialManager::GetCurrentTutorialStep(), TutorialStep::PRECOMPLETED);
  EXPECT_EQ(StoredInt("TutorialSteps"), 3);
  WriteTutorialStep(TutorialStep::COMPLETED);
  EXPECT_EQ(TutorialManager::GetCurrentTutorialStep(), TutorialStep::COMPLETED);
}

TEST_F(TutorialTest, LevelSetUpMovesTheStep) {
  struct Case {
    int level;
    TutorialStep stored;
    TutorialStep after;
    // Whether the tutorial cursor is visible once the level is open.
    bool lesson;
  };
  // Levels above 0 end the tutorial whatever step was stored, and level -1 goes back to the letter
  // lesson. Level 0 keeps its step, and of its two rows only HINTS_REMOVE shows the cursor.
  const Case cases[] = {
      {5, TutorialStep::HINTS_REMOVE, TutorialStep::COMPLETED, false},  // restored past the tutorial
      {1, TutorialStep::LETTERS_IN_ROW, TutorialStep::COMPLETED, false},
      {-1, TutorialStep::HINTS_REMOVE, TutorialStep::LETTERS_IN_ROW, true},  // falls back
      {0, TutorialStep::HINTS_REMOVE, TutorialStep::HINTS_REMOVE, true},
      {0, TutorialStep::PRECOMPLETED, TutorialStep::PRECOMPLETED, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("level " + std::to_string(c.level) + " step " + std::to_string(static_cast<int>(c.stored)));
    Restart();
    // Must come before Player, which would otherwise have its level and step wiped; it also drops
    // the step the previous case left behind.
    platform::PlayerPrefs::DeleteAll();
    Player(c.level, c.stored);
    OpenLevel();
    EXPECT_EQ(StoredInt("TutorialSteps"), static_cast<int>(c.after));
    EXPECT_EQ(CursorShown(), c.lesson);
  }
}

TEST_F(TutorialTest, ComingBackToTheLetterLessonRestartsCursorAndStrokeWithTheLetters) {
  Player(-1, TutorialStep::LETTERS_IN_ROW);
  OpenLevel();
  auto* cursor = Find("Canvas/PanelGamePlay/Letters/Row1/TutorialAnchor/Cursor");
  const char* stroke = "Canvas/PanelGamePlay/Letters/Row1/TutorialAnchor/BorderDecorTutorial";
  ASSERT_NE(cursor, nullptr);
  // The baseline is taken before any tap, so later checks measure only how far the cursor moved.
  const float handStart = cursor->rectTransform().localPosition().x;
  // One typed letter moves the cursor by 166, so the two taps below should move it by 332.
  const float cell = 150 + 16;
  Tap(Pool(0));
  Tap(Pool(2));
  Frames(70);
  ASSERT_NEAR(cursor->rectTransform().localPosition().x - handStart, 2 * cell, 0.5);
  ASSERT_TRUE(Active(stroke));

  PressBack();  // to the lobby in the middle of the lesson
  Frames(30);
  ASSERT_TRUE(Active("Canvas/Lobby"));
  Panels()->StartGame(false);
  Frames(70);
  // Read from the game, so the checks hold whether the typed letters survive the trip to the lobby
  // or not. With 2 kept, the cursor is 332 from its start and position 4 is tappable; with 0, it
  // is at the start and position 0 is tappable.
  const int typed = Game()->TotalEnteredLettersCount();
  // The lesson's letters lie at pool positions 0, 2, 4 and so on, and exactly one position may be
  // tappable at a time.
  for (int p = 0; p < 12; ++p) EXPECT_EQ(Tappable(Pool(p)), p == 2 * typed) << "pool position " << p;
  EXPECT_NEAR(cursor->rectTransform().localPosition().x - handStart, typed * cell, 0.5);
  EXPECT_EQ(Active(stroke), typed > 0);
  Shot("gameplay_lesson_letters_again.png");
  // And the lesson goes on from there, one cell a letter.
  Tap(Pool(2 * typed));
  Frames(70);
  EXPECT_NEAR(cursor->rectTransform().localPosition().x - handStart, (typed + 1) * cell, 0.5);
  EXPECT_TRUE(Active(stroke));
}

TEST_F(TutorialTest, PlayAtTheStartStepStoresTheLessonAndPulsesUntilTappedAgain) {
  Player(-1, TutorialStep::START_GAME);
  LocalizationManager::SetLocalization("English");
  ASSERT_TRUE(engine::SceneManager::LoadScene(LOBBY_SCENE));
  Frame();
  auto* play = Find("Canvas/Lobby/PlayButton");
  auto* pulse = play->GetComponent<ScaleYoyoAnimator>();
  EXPECT_FALSE(pulse->enabled()) << "the first-tap pulse was already done";
  play->GetComponent<engine::Button>()->onClick.Invoke();  // before the lesson opens by itself
  EXPECT_EQ(StoredInt("TutorialSteps"), static_cast<int>(TutorialStep::LETTERS_IN_ROW));
  EXPECT_TRUE(pulse->enabled()) << "the next button pulses";
  Frames(30);
  PressBack();
  Frames(30);
  ASSERT_TRUE(Active("Canvas/Lobby"));
  // The second tap ends the pulse but leaves the step alone, since the lesson has already been
  // stored.
  play->GetComponent<engine::Button>()->onClick.Invoke();
  EXPECT_FALSE(pulse->enabled()) << "tapped as the next button";
  EXPECT_EQ(StoredInt("TutorialSteps"), static_cast<int>(TutorialStep::LETTERS_IN_ROW));
}

TEST_F(TutorialTest, LevelZeroSolvedWithoutTheHintCompletesOnLevelOne) {
  Player(0, TutorialStep::HINTS_REMOVE);
  OpenLevel();
  EXPECT_TRUE(TutorialManager::Existing()->IsBackLocked());
  // Letters stay locked during the lesson; the player goes through the hint
  // window anyway but closes it, then the lesson ends only with the level.
  EXPECT_FALSE(Tappable(Pool(0)));
  // These three calls take the place of the walk through the hint window: they end the current
  // lesson, unlock the letters and hide the lock screen, so the word can be typed with no hint
  // used.
  TutorialManager::Existing()->OnCurrentTutorialEnd();
  Game()->EnableNonEmptyGuessButtons();
  Find("Canvas/PanelGamePlay/LockScreenHintTutorial")->SetActive(false);
  TypeWord(Game()->Answer());
  // Solving level 0 doesn't complete the tutorial by itself; the step moves to 4 only after
  // Continue has opened level 1.
  EXPECT_EQ(StoredInt("TutorialSteps"), 2);
  EXPECT_TRUE(achievements.empty()) << "tutorial levels move no achievement";
  Frames(30);
  Tap(Find("Canvas/Windows/WinScreen")->Find("Card/ContinueButton"));
  Frames(70);
  EXPECT_EQ(Game()->CurrentLevelNumber(), 1);
  EXPECT_EQ(StoredInt("TutorialSteps"), 4);
}

TEST_F(TutorialTest, SolvingMovesLevelAchievementsOnlyForRegularLevels) {
  const int level = LevelWithDistinctLetters();
  Player(level, TutorialStep::COMPLETED);
  OpenLevel();
  TypeWord(Game()->Answer());
  // Compares the whole vector, so an extra call, a repeated one or another order fails too.
  EXPECT_EQ(achievements, (std::vector<std::pair<int, int>>{{4, 1}, {5, 1}}));
  EXPECT_EQ(StoredInt("current_level"), level + 1);

  // Restart leaves the fixture's own vector alone, so the first level's pairs would be counted
  // again below.
  achievements.clear();
  Restart();
  OpenLevel();  // the next level, with a reveal first
  Game()->RevealLetter();
  Frames(5);
  // One slot is already filled by the reveal, so only the rest are typed.
  FillRemainingSlots();
  EXPECT_EQ(StoredInt("current_level"), level + 2);
  EXPECT_EQ(std::count(achievements.begin(), achievements.end(), std::make_pair(4, 1)), 1);
  EXPECT_EQ(std::count(achievements.begin(), achievements.end(), std::make_pair(5, 1)), 0) << "a hint was used";
}

TEST_F(TutorialTest, TheOtherRewardVariantPaysNothingForARegularLevel) {
  // Replaced before the level opens, so both the prize label and the payment see the other
  // variant; it lasts until the test body ends.
  const seams::ScopedLink otherVariant(seams::analytics.IsDefaultRewardConfig, [] { return false; });
  const int level = LevelWithDistinctLetters();
  Player(level, TutorialStep::COMPLETED, 240);
  OpenLevel();
  EXPECT_EQ(Game()->CoinsPrizeForLevel->text, "+0");
  TypeWord(Game()->Answer());
  EXPECT_EQ(StoredInt("current_coins_amount"), 240);
  EXPECT_EQ(StoredInt("current_level"), level + 1);
}

TEST_F(TutorialTest, FreeHintBadgesFollowTheCounts) {
  Player(LevelWithDistinctLetters(), TutorialStep::COMPLETED);
  OpenLevel();
  Tap(Game()->HintsBtn.get());
  ASSERT_TRUE(Active("Canvas/Windows/HintScreen"));
  engine::GameObject* card = Game()->RevealLetterBtn->gameObject()->parent();
  // The badge is found as the sibling right after its button. The name check below catches a
  // changed card layout before the wrong object is tested.
  auto badgeOf = [card](engine::Button* button) -> engine::GameObject* {
    const int index = button->gameObject()->GetSiblingIndex();
    return card->GetChild(static_cast<size_t>(index + 1));
  };
  engine::GameObject* badge = badgeOf(Game()->RevealLetterBtn.get());
  ASSERT_EQ(badge->name, "FreeHintsCount");
  EXPECT_FALSE(badge->activeSelf());
  // The count is changed by a difference: +3 shows the badge and swaps the price mark for the free
  // mark, and -3 brings it back to 0 and undoes both.
  Players()->ChangeFreeHintsCount(BenefitType::FREE_HINT_REVEAL, 3);
  EXPECT_TRUE(badge->activeSelf());
  EXPECT_EQ(GamePlayManager::LabelOf(badge)->text, "3");
  EXPECT_TRUE(GamePlayManager::FreeMark(Game()->RevealLetterBtn.get())->activeSelf());
  EXPECT_FALSE(GamePlayManager::PriceMark(Game()->RevealLetterBtn.get())->activeSelf());
  Frames(2);
  Shot("gameplay_hint_window_free.png");
  Players()->ChangeFreeHintsCount(BenefitType::FREE_HINT_REVEAL, -3);
  EXPECT_FALSE(badge->activeSelf());
  EXPECT_TRUE(GamePlayManager::PriceMark(Game()->RevealLetterBtn.get())->activeSelf());
}

TEST_F(TutorialTest, TheDailyLevelShowsNoLessonAndPaysSixteen) {
  Player(-1, TutorialStep::LETTERS_IN_ROW);
  OpenLobby();
  // Set before the start, so that the daily level is built on this word.
  DailyQuestManager::Instance()->Answer = "Moon";
  Panels()->StartGame(true);
  Frames(20);
  EXPECT_TRUE(Game()->IsDaylyQuest);
  // The same level and step do show the cursor in a regular game, so it is the daily mode that
  // hides it.
  EXPECT_FALSE(CursorShown());
  EXPECT_EQ(Game()->CoinsPrizeForLevel->text, "+16");
  EXPECT_FALSE(Active("Canvas/PanelGamePlay/TopBar/LevelNumber"));
  EXPECT_TRUE(Game()->HintsBtn->interactable);
  // Decoded first so that size() counts letters and not UTF-8 bytes.
  const std::u32string pool = TextCase::Utf8ToU32(Stored("DaylyGuessLetters"));
  EXPECT_EQ(pool.size(), 12u);
  TypeWord("moon");
  // Player's default 100 coins plus the prize of 16.
  EXPECT_EQ(StoredInt("current_coins_amount"), 116);
  EXPECT_EQ(StoredInt("current_level"), -1) << "the daily level leaves the regular level alone";
}

}  // namespace
}  // namespace game
