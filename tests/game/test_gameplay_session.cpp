// The rules of the level session on the real main scene: letters, answer
// checking and its delays, hints and their payment, saved letters across a
// restart, moving on, the rating prompt, repeated levels, the level timer
// and the photo tiles.
#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <set>

#include "engine/application.h"
#include "engine/time.h"
#include "engine/ui/graphic.h"
#include "game/content/words_data_manager.h"
#include "game/core/level_count.h"
#include "game/gameplay/level_timer.h"
#include "game/gameplay/photo_image.h"
#include "game/gameplay/repeat_level_provider.h"
#include "test_gameplay_fixture.h"

namespace game {
namespace {

using testing::GameplayTest;

class SessionTest : public GameplayTest {
 protected:
  void SetUp() override {
    GameplayTest::SetUp();
    if (!resourcesLoaded) GTEST_SKIP() << "built resources missing";
  }
  // Level 7 ("sun") unless told otherwise, past the tutorial.
  void PlayLevel(int level = 7, int coins = 100) {
    ReturningPlayer(level, coins);
    OpenLevel();
    ASSERT_EQ(Game()->CurrentLevelNumber(), level);
  }
  std::u32string Word() const { return TextCase::ToUpper(TextCase::Utf8ToU32(Game()->Answer())); }
  static std::string Letter(char32_t c) { return TextCase::U32ToUtf8(c); }
  // Pool positions that hold no letter of the answer.
  std::vector<int> DecoyPositions() const {
    std::vector<int> out;
    std::u32string word = Word();
    for (int p = 0; p < 12; ++p) {
      std::u32string l = TextCase::Utf8ToU32(PoolLabel(p));
      if (!l.empty() && word.find(l[0]) == std::u32string::npos) out.push_back(p);
    }
    return out;
  }
  void TapLetter(char32_t c) {
    int p = PoolPositionOf(Letter(c));
    ASSERT_GE(p, 0);
    Tap(Pool(p));
  }
  // Seeds the generator so that its next draw over [0, n) gives `wanted`.
  static void SeedForDraw(int n, int wanted) {
    for (uint32_t seed = 1; seed < 10000; ++seed) {
      GameRandom::InitState(seed);
      if (GameRandom::Range(0, n) == wanted) {
        GameRandom::InitState(seed);
        return;
      }
    }
    FAIL() << "no seed found";
  }
  static int CountStarts() {
    static int count = 0;
    static bool hooked = false;
    if (!hooked) {
      hooked = true;
      GamePlayManager::RegularLevelStarted.Subscribe([] { ++count; });
    }
    return count;
  }
};

TEST_F(SessionTest, TypedLettersGoToTheFirstEmptySlotAndBackToTheirOwnButton) {
  PlayLevel(7);  // SUN
  TapLetter(U'U');
  TapLetter(U'S');
  EXPECT_EQ(RowText(), "US_");
  const int uPosition = Slots()[0]->gameObject()->GetComponent<AnswerButton>()->IndexOfGuessLetter;
  EXPECT_EQ(PoolLabel(uPosition), "");
  EXPECT_FALSE(Tappable(Pool(uPosition)));
  Tap(Slots()[0]);
  EXPECT_EQ(RowText(), "_S_");
  EXPECT_EQ(PoolLabel(uPosition), "U") << "back on the very button it came from";
  EXPECT_TRUE(Tappable(Pool(uPosition)));
  EXPECT_EQ(Game()->TotalEnteredLettersCount(), 1);
  Tap(Game()->resetAnswerButton.get());
  EXPECT_EQ(RowText(), "___");
  EXPECT_EQ(Game()->TotalEnteredLettersCount(), 0);
  EXPECT_NE(PoolPositionOf("S"), -1);
}

TEST_F(SessionTest, AnyLetterCaseSpellsTheAnswerAndAWrongRowShakesInPlace) {
  PlayLevel(7);
  // The labels are upper case, the table's word lower case.
  TapLetter(U'S');
  TapLetter(U'N');
  TapLetter(U'U');
  EXPECT_EQ(RowText(), "SNU");
  for (int p = 0; p < 12; ++p) EXPECT_FALSE(Tappable(Pool(p))) << "the pool is locked while the row is full";
  auto& row = Game()->AnswerGroup->rectTransform();
  const float start = row.localPosition().x;
  float maxX = start, minX = start;
  for (int i = 0; i < 40; ++i) {  // 0.6 s and a little
    Frame(1.0 / 60);
    maxX = std::max(maxX, row.localPosition().x);
    minX = std::min(minX, row.localPosition().x);
  }
  EXPECT_NEAR(maxX - start, 46, 4);
  EXPECT_NEAR(start - minX, 46, 4);
  EXPECT_FLOAT_EQ(row.localPosition().x, start);
  EXPECT_EQ(RowText(), "SNU");
  EXPECT_EQ(StoredInt("current_level"), 7);
  // Taking a letter out unlocks the pool; the right order then wins.
  Tap(Slots()[1]);
  Tap(Slots()[2]);
  TapLetter(U'U');
  TapLetter(U'N');
  EXPECT_EQ(StoredInt("current_level"), 8);
  EXPECT_EQ(StoredInt("current_coins_amount"), 104);
  EXPECT_FALSE(Game()->HintsBtn->interactable);
}

TEST_F(SessionTest, HintPaymentAndRefusal) {
  struct Case {
    bool remove;
    int coins, freeHints;
    bool applied;
    int coinsAfter, freeAfter;
  };
  const Case cases[] = {
      {true, 100, 0, true, 20, 0},  {true, 79, 1, true, 79, 0}, {true, 79, 0, false, 79, 0},
      {false, 60, 0, true, 0, 0},   {false, 59, 0, false, 59, 0}, {false, 0, 2, true, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.remove ? "remove" : "reveal") + " with " + std::to_string(c.coins) + " coins and " +
                 std::to_string(c.freeHints) + " free");
    Restart();
    platform::PlayerPrefs::DeleteAll();
    platform::PlayerPrefs::SetInt(c.remove ? "FREE_HINT_REMOVE" : "FREE_HINT_REVEAL", c.freeHints);
    PlayLevel(7, c.coins);
    const std::string poolBefore = Game()->BuildSavedPool();
    const std::string storedBefore = Stored("current_guess_letters");
    Tap(Game()->HintsBtn.get());
    Tap(c.remove ? Game()->RemoveLettersBtn.get() : Game()->RevealLetterBtn.get());
    Frames(40);
    EXPECT_EQ(StoredInt("current_coins_amount"), c.coinsAfter);
    EXPECT_EQ(StoredInt(c.remove ? "FREE_HINT_REMOVE" : "FREE_HINT_REVEAL", 0), c.freeAfter);
    EXPECT_EQ(StoredInt(c.remove ? "current_level_remove_hint_is_used" : "RevealHint", 0), c.applied ? 1 : 0);
    if (c.applied) {
      EXPECT_FALSE(Active("Canvas/Windows/HintScreen")) << "the window closes";
      EXPECT_EQ(Game()->CoinsAmountText->text, std::to_string(c.coinsAfter));
    } else {
      EXPECT_EQ(Game()->BuildSavedPool(), poolBefore);
      EXPECT_EQ(Stored("current_guess_letters"), storedBefore);
      EXPECT_FALSE(Game()->RemoveLettersBtn->interactable);
    }
  }
}

TEST_F(SessionTest, RemovingLettersTakesTypedDecoysAwayAndKeepsMisplacedAnswerLetters) {
  PlayLevel(7);  // SUN
  const std::vector<int> decoys = DecoyPositions();
  ASSERT_EQ(decoys.size(), 9u);
  const std::string decoy = PoolLabel(decoys[0]);
  Tap(Pool(decoys[0]));  // a decoy in slot 0
  TapLetter(U'N');       // an answer letter in the wrong slot
  Game()->RemoveLetters();
  Frame();
  EXPECT_EQ(RowText(), "_N_");
  EXPECT_EQ(PoolPositionOf(decoy), -1) << "the typed decoy is gone, not back in the pool";
  for (int p : decoys) EXPECT_EQ(PoolLabel(p), "");
  EXPECT_NE(PoolPositionOf("S"), -1);
  EXPECT_NE(PoolPositionOf("U"), -1);
  EXPECT_EQ(Game()->TotalEnteredLettersCount(), 1);
  // The saved pool keeps the typed N at its place and stars for the removed.
  const std::u32string saved = TextCase::Utf8ToU32(Stored("current_guess_letters"));
  ASSERT_EQ(saved.size(), 12u);
  EXPECT_EQ(std::count(saved.begin(), saved.end(), U'*'), 9);
  EXPECT_FALSE(Game()->RemoveLettersBtn->interactable);
  EXPECT_TRUE(GamePlayManager::UsedMark(Game()->RemoveLettersBtn.get())->activeSelf());
}

TEST_F(SessionTest, RevealSendsAWrongLetterBackAndTakesItsLetterFromAWrongSlot) {
  PlayLevel(7);  // SUN: typed as UNS, every slot wrong
  TapLetter(U'U');
  TapLetter(U'N');
  TapLetter(U'S');
  Frames(40);  // the shake
  SeedForDraw(3, 0);  // slot 0 (U) is drawn, its letter S stands in slot 2
  Game()->RevealLetter();
  Frame();
  EXPECT_EQ(RowText(), "SN_");
  auto* revealed = Slots()[0];
  EXPECT_TRUE(revealed->gameObject()->GetComponent<AnswerButton>()->IsOpenedByHint);
  EXPECT_EQ(GamePlayManager::LabelOf(revealed->gameObject())->color, (engine::Color{0, 1, 0, 1}));
  EXPECT_FALSE(Tappable(revealed));
  EXPECT_NE(PoolPositionOf("U"), -1) << "the wrong letter went back to the pool";
  EXPECT_EQ(PoolPositionOf("S"), -1);
  EXPECT_EQ(Stored("current_answer_letters"), "s**");
  EXPECT_EQ(Game()->TotalEnteredLettersCount(), 2);
  // The reset leaves the revealed letter alone.
  Tap(Game()->resetAnswerButton.get());
  EXPECT_EQ(RowText(), "S__");
  // With a revealed letter in slot 0 the next typed letter goes to slot 1.
  TapLetter(U'U');
  EXPECT_EQ(RowText(), "SU_");
}

TEST_F(SessionTest, AfterAHintTheWinShowsOneSecondAndTheShakeHalfASecondLater) {
  PlayLevel(7);
  TapLetter(U'S');
  TapLetter(U'U');
  SeedForDraw(3, 1);  // a right slot is drawn first and drawn again
  Game()->RevealLetter();
  EXPECT_EQ(StoredInt("current_level"), 8) << "the stored state changes at once";
  Frames(50);  // 0.83 s
  EXPECT_FALSE(Active("Canvas/Windows/WinScreen"));
  Frames(12);
  EXPECT_TRUE(Active("Canvas/Windows/WinScreen"));

  Restart();
  PlayLevel(8);  // CROWN? any word: fill all but the last slot with wrong letters
  const std::u32string word = Word();
  const int n = static_cast<int>(word.size());
  std::vector<int> decoys = DecoyPositions();
  for (int i = 0; i < n - 1; ++i) Tap(Pool(decoys[static_cast<size_t>(i)]));
  auto& row = Game()->AnswerGroup->rectTransform();
  const float start = row.localPosition().x;
  SeedForDraw(n, n - 1);
  Game()->RevealLetter();
  Frames(28);  // 0.47 s
  EXPECT_FLOAT_EQ(row.localPosition().x, start);
  Frames(5);
  EXPECT_GT(row.localPosition().x, start) << "the shake has begun";
  EXPECT_EQ(StoredInt("current_level"), 8);
}

TEST_F(SessionTest, RestartKeepsRevealedLettersAndRemovedPositionsAndReturnsTypedLetters) {
  PlayLevel(7, 500);
  TapLetter(U'N');  // typed into slot 0
  Game()->RemoveLetters();
  SeedForDraw(3, 1);
  Game()->RevealLetter();  // slot 1 gets U
  Frame();
  ASSERT_EQ(RowText(), "NU_");
  const std::u32string saved = TextCase::Utf8ToU32(Stored("current_guess_letters"));

  Restart();
  OpenLevel();
  EXPECT_EQ(RowText(), "_U_") << "typed letters stand in the pool again";
  EXPECT_EQ(GamePlayManager::LabelOf(Slots()[1]->gameObject())->color, (engine::Color{0, 1, 0, 1}));
  EXPECT_EQ(Game()->TotalEnteredLettersCount(), 1);
  int letters = 0;
  for (int p = 0; p < 12; ++p) {
    const bool empty = PoolLabel(p).empty();
    EXPECT_EQ(empty, saved[static_cast<size_t>(p)] == U'*') << "position " << p;
    EXPECT_EQ(Tappable(Pool(p)), !empty);
    letters += empty ? 0 : 1;
    auto* image = Pool(p)->gameObject()->GetComponent<engine::Image>();
    EXPECT_EQ(image->sprite, empty ? Game()->ButtonEmptySpite : Game()->ButtonNormalSpite);
  }
  EXPECT_EQ(letters, 2) << "S and N; U was taken by the reveal";
  EXPECT_FALSE(Game()->RemoveLettersBtn->interactable) << "the remove hint stays used";
  TapLetter(U'S');
  TapLetter(U'N');
  EXPECT_EQ(StoredInt("current_level"), 8);
}

TEST_F(SessionTest, ContinueTappedTwiceMovesOnOnce) {
  PlayLevel(7);
  TapLetter(U'S');
  TapLetter(U'U');
  TapLetter(U'N');
  Frames(30);
  const int startsBefore = CountStarts();
  auto* next = Find("Canvas/Windows/WinScreen")->Find("Card/ContinueButton");
  Tap(next);
  Tap(next);
  EXPECT_TRUE(Game()->AnimateChangingLevel);
  PressBack();  // ignored while the level changes
  EXPECT_TRUE(Active("Canvas/PanelGamePlay"));
  Frames(90);
  EXPECT_EQ(CountStarts() - startsBefore, 1);
  EXPECT_EQ(Game()->CurrentLevelNumber(), 8);
  EXPECT_EQ(StoredInt("current_level"), 8);
  EXPECT_EQ(Game()->CoinsAmountText->text, "104");
  EXPECT_FALSE(Game()->AnimateChangingLevel);
}

TEST_F(SessionTest, RatingPromptOnLevelsTwentySeventyAndOneHundredTwenty) {
  struct Case {
    int level;
    bool rated;
    bool opens;
  };
  const Case cases[] = {{20, false, true}, {21, false, false}, {70, false, true},
                        {120, false, true}, {20, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE("level " + std::to_string(c.level) + (c.rated ? " rated" : ""));
    Restart();
    platform::PlayerPrefs::DeleteAll();
    platform::PlayerPrefs::SetInt("UserRatedGame", c.rated ? 1 : 0);
    PlayLevel(c.level);
    EXPECT_EQ(Game()->IsShowingRateUsOnStart(), c.opens);
    Frames(35);  // 20 set-up frames + 35: 0.92 s
    EXPECT_FALSE(Active("Canvas/Windows/RateUsStars"));
    Frames(10);
    EXPECT_EQ(Active("Canvas/Windows/RateUsStars"), c.opens);
    EXPECT_EQ(StoredInt("RateDialogOnCurrentLevelShown", 0), c.opens ? 1 : 0);
  }
}

TEST_F(SessionTest, BeyondTheTableRepeatedLevelsArePlayedWithTheirNumberHidden) {
  ReturningPlayer(5000);
  OpenLevel();
  EXPECT_TRUE(Game()->isRepeat);
  const int repeating = StoredInt("RepeatingCurrentLevel");
  EXPECT_GE(repeating, 1);
  EXPECT_LE(repeating, LevelCount::TotalLevels);
  EXPECT_EQ(Game()->CurrentLevelNumber(), repeating);
  EXPECT_FALSE(Active("Canvas/PanelGamePlay/TopBar/LevelNumber"));
  TypeWord(Game()->Answer());
  EXPECT_EQ(StoredInt("current_level"), 5000);
  EXPECT_NE(StoredInt("RepeatingCurrentLevel"), repeating);
  EXPECT_GE(RepeatLevelProvider::Holder().Levels.size(), 2u);
}

TEST_F(SessionTest, ARepeatingLevelMissingFromTheTableIsReplaced) {
  ReturningPlayer(5000);
  platform::PlayerPrefs::SetInt("RepeatingCurrentLevel", 400);  // picked for a longer table
  OpenLevel();
  EXPECT_TRUE(Game()->isRepeat);
  EXPECT_FALSE(Game()->Answer().empty());
  const int level = StoredInt("RepeatingCurrentLevel");
  EXPECT_GE(level, 1);
  EXPECT_LE(level, LevelCount::TotalLevels);
  EXPECT_EQ(Game()->CurrentLevelNumber(), level);
}

TEST_F(SessionTest, LevelTimerAcrossPausesTheLobbyAndTheNextLevel) {
  PlayLevel(7);
  auto* timer = LevelTimer::Existing();
  ASSERT_NE(timer, nullptr);
  EXPECT_TRUE(timer->needTrackTime);
  const float t0 = timer->TotalTime;
  Frames(120);  // 2 s
  engine::Application::Get().SetFocus(false);
  EXPECT_NEAR(platform::PlayerPrefs::GetFloat("current_level_duration"), t0 + 2, 0.05);
  engine::Application::Get().SetFocus(true);
  Frames(60);
  Panels()->CloseGame();
  Frames(30);
  EXPECT_FALSE(timer->needTrackTime);
  // Counted until the panel has faded out (0.16 s).
  const float stored = platform::PlayerPrefs::GetFloat("current_level_duration");
  EXPECT_NEAR(stored, t0 + 3 + 0.16, 0.05);
  Frames(120);  // time in the lobby does not count
  Panels()->StartGame(false);
  Frames(1);
  EXPECT_NEAR(timer->TotalTime, stored, 0.05);
  Frames(15);
  TypeWord("sun");
  EXPECT_FALSE(timer->needTrackTime);
  const float finished = timer->TotalTime;
  Frames(60);
  EXPECT_FLOAT_EQ(timer->TotalTime, finished) << "kept for the finish report";
  Tap(Find("Canvas/Windows/WinScreen")->Find("Card/ContinueButton"));
  Frames(90);
  ASSERT_EQ(Game()->CurrentLevelNumber(), 8);
  EXPECT_LT(timer->TotalTime, 1.0f) << "the next level starts at 0";
}

TEST_F(SessionTest, PhotoTilesGrowShrinkAndBlockTapsWhileAnimating) {
  PlayLevel(7);
  auto tile = [](int i) { return Game()->Images[static_cast<size_t>(i)]->gameObject()->parent(); };
  auto* first = tile(0)->GetComponent<PhotoImage>();
  const float normal = tile(0)->rectTransform().size().y;
  ASSERT_GT(normal, 0);
  EXPECT_FLOAT_EQ(first->ImageSize, normal);
  Tap(tile(0));
  EXPECT_TRUE(first->isExpanded());
  Tap(tile(3));  // blocked while the first one animates
  EXPECT_FALSE(tile(3)->GetComponent<PhotoImage>()->isExpanded());
  Frames(20);
  EXPECT_FLOAT_EQ(tile(0)->rectTransform().size().y, 900);
  Tap(tile(0));
  Frames(20);
  EXPECT_FALSE(first->isExpanded());
  EXPECT_FLOAT_EQ(tile(0)->rectTransform().size().y, normal);
  // An enlarged tile is back to normal on the next level.
  Tap(tile(1));
  Frames(20);
  TypeWord("sun");
  Frames(30);
  EXPECT_FLOAT_EQ(tile(1)->rectTransform().size().y, normal);
  EXPECT_FALSE(tile(1)->GetComponent<PhotoImage>()->isExpanded());
}

// Four 512 x 512 JPEG photos of a level in the data folder.
void WritePhotos(const std::filesystem::path& folder, int level) {
  std::filesystem::create_directories(folder);
  for (int i = 0; i < 4; ++i) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 512, 512, 24, SDL_PIXELFORMAT_RGB24);
    SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, static_cast<Uint8>(60 * i), 120, 200));
    const auto path = folder / ("image_" + std::to_string(level) + "_" + std::to_string(i) + ".jpg");
    ASSERT_EQ(IMG_SaveJPG(s, path.string().c_str(), 85), 0);
    SDL_FreeSurface(s);
  }
}

TEST_F(SessionTest, PicturesAboveOneHundredComeFromTheLanguageFolder) {
  WritePhotos(dataDir_ / "en", 101);
  PlayLevel(101);
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(Game()->Images[static_cast<size_t>(i)]->texture);
    EXPECT_EQ(Game()->Images[static_cast<size_t>(i)]->texture->width(), 512);
  }
  EXPECT_EQ(Game()->UsedTextures.size(), 4u);
  EXPECT_EQ(GamePlayManager::_pathToStreamFile, "en/");
  // A missing photo ends the loading there: later widgets show nothing.
  std::filesystem::remove(dataDir_ / "en" / "image_101_2.jpg");
  Restart();
  OpenLevel();
  EXPECT_TRUE(Game()->Images[1]->texture);
  EXPECT_FALSE(Game()->Images[2]->texture);
  EXPECT_FALSE(Game()->Images[3]->texture);
  EXPECT_EQ(Game()->Answer(), "letter") << "the rest of the set-up still ran";
  EXPECT_EQ(CountLogs("cannot load the photo en/image_101_2.jpg"), 1u);
  // Level 100 uses the built-in pictures.
  Restart();
  PlayLevel(100);
  EXPECT_TRUE(Game()->Images[0]->texture);
  EXPECT_TRUE(Game()->UsedTextures.empty());
}

TEST_F(SessionTest, ASavedPoolWithAStarShowsThatButtonEmpty) {
  ReturningPlayer(7);
  platform::PlayerPrefs::SetString("CurrentAnswerFalse", "sun");
  platform::PlayerPrefs::SetString("current_guess_letters", "SUN*abcdefgh");
  OpenLevel();
  EXPECT_EQ(PoolLabel(3), "");
  EXPECT_FALSE(Pool(3)->interactable);
  EXPECT_EQ(Pool(3)->gameObject()->GetComponent<engine::Image>()->sprite, Game()->ButtonEmptySpite);
  EXPECT_EQ(PoolLabel(4), "A");
}

}  // namespace
}  // namespace game
