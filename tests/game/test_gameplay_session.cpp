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
#include "engine/ui/text.h"
#include "game/content/words_data_manager.h"
#include "game/core/audio_manager.h"
#include "game/core/level_count.h"
#include "game/core/seams.h"
#include "game/gameplay/level_timer.h"
#include "game/gameplay/photo_image.h"
#include "game/gameplay/repeat_level_provider.h"
#include "test_gameplay_fixture.h"

namespace game {
namespace {

using testing::GameplayTest;

// Four JPEG photos of a level (512 x 512 unless told) in the data folder:
// a level above 100 opens only with its photos on the device.
void WritePhotos(const std::filesystem::path& folder, int level, int side = 512) {
  // Creates missing parent folders too and accepts a folder that is already there, so the helper
  // can run once per level.
  std::filesystem::create_directories(folder);
  for (int i = 0; i < 4; ++i) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, side, side, 24, SDL_PIXELFORMAT_RGB24);
    // The red part is 0, 60, 120 and 180, which makes the four photos differ.
    SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, static_cast<Uint8>(60 * i), 120, 200));
    // Level 101 gives image_101_0.jpg to image_101_3.jpg, the names the game looks for.
    const auto path = folder / ("image_" + std::to_string(level) + "_" + std::to_string(i) + ".jpg");
    ASSERT_EQ(IMG_SaveJPG(s, path.string().c_str(), 85), 0);
    SDL_FreeSurface(s);
  }
}

// Tests play through taps on the real buttons and then compare the visible row, the pool and the
// stored preferences. PlayLevel keeps the word in w, and Row, Blank and TapIndex work from that
// copy, so a test that opens a level in another way must set w before using them.
class SessionTest : public GameplayTest {
 protected:
  void SetUp() override {
    GameplayTest::SetUp();
    // A skip in SetUp also keeps the test body from running.
    if (!resourcesLoaded) GTEST_SKIP() << "built resources missing";
  }
  // A level whose word has different letters unless told otherwise, past
  // the tutorial.
  void PlayLevel(int level = 0, int coins = 100) {
    // Distinct letters tie each letter to one slot and one pool button, which the index helpers
    // rely on.
    if (level == 0) level = LevelWithDistinctLetters();
    ASSERT_GT(level, 0);
    ReturningPlayer(level, coins);
    OpenLevel();
    ASSERT_EQ(Game()->CurrentLevelNumber(), level);
    w = Word();
  }
  // The row text of the word's letters at the given indexes ('_' for none).
  std::string Row(std::initializer_list<int> indexes) const {
    // The place in the list is the slot and the number is the letter's index in the word. For CAT,
    // Row({2, 1}) gives "TA_": slots not listed count as empty.
    std::string out;
    for (int i : indexes) out += i < 0 ? std::string("_") : Letter(w[static_cast<size_t>(i)]);
    for (size_t k = indexes.size(); k < w.size(); ++k) out += "_";
    return out;
  }
  std::string Blank() const { return std::string(w.size(), '_'); }
  std::u32string w;  // the level's word, upper case
  std::u32string Word() const { return TextCase::ToUpper(TextCase::Utf8ToU32(Game()->Answer())); }
  static std::string Letter(char32_t c) { return TextCase::U32ToUtf8(c); }
  // Pool positions that hold no letter of the answer.
  std::vector<int> DecoyPositions() const {
    std::vector<int> out;
    std::u32string word = Word();
    // Buttons that are already empty are skipped, so after a removal the list holds just the
    // decoys still shown.
    for (int p = 0; p < 12; ++p) {
      std::u32string l = TextCase::Utf8ToU32(PoolLabel(p));
      if (!l.empty() && word.find(l[0]) == std::u32string::npos) out.push_back(p);
    }
    return out;
  }
  void TapIndex(size_t i) { TapLetter(w.at(i)); }
  void TypeRest() {
    // Goes from left to right. A typed letter lands in the first empty slot, so letter i reaches
    // slot i as long as all slots before it are filled; slots opened by a hint are passed over.
    auto slots = Slots();
    for (size_t i = 0; i < slots.size(); ++i)
      if (GamePlayManager::LabelTextOf(slots[i]).empty()) TapIndex(i);
  }
  void TapLetter(char32_t c) {
    int p = PoolPositionOf(Letter(c));
    ASSERT_GE(p, 0);
    Tap(Pool(p));
  }
  // Seeds the generator so that its next draw over [0, n) gives `wanted`.
  static void SeedForDraw(int n, int wanted) {
    // Tries seeds until one gives the wanted draw, then sets that seed again, because the trial
    // used the draw up. Nothing else may draw between this call and the code under test.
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
    // The count runs on across tests and the handler is added once, on the first call. Callers
    // therefore compare two readings, and the first must be taken before the event they wait for.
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
  PlayLevel();
  TapIndex(1);
  TapIndex(0);
  // Letter 1 was typed first and so stands in slot 0.
  EXPECT_EQ(RowText(), Row({1, 0}));
  // Remembers the pool button the letter came from, which is where it has to return.
  const int position = Slots()[0]->gameObject()->GetComponent<AnswerButton>()->IndexOfGuessLetter;
  EXPECT_EQ(PoolLabel(position), "");
  EXPECT_FALSE(Tappable(Pool(position)));
  Tap(Slots()[0]);
  // Slot 1 keeps its letter; the row does not close up over the gap.
  EXPECT_EQ(RowText(), Row({-1, 0}));
  EXPECT_EQ(PoolLabel(position), Letter(w[1])) << "back on the very button it came from";
  EXPECT_TRUE(Tappable(Pool(position)));
  EXPECT_EQ(Game()->TotalEnteredLettersCount(), 1);
  Tap(Game()->resetAnswerButton.get());
  EXPECT_EQ(RowText(), Blank());
  EXPECT_EQ(Game()->TotalEnteredLettersCount(), 0);
  EXPECT_NE(PoolPositionOf(Letter(w[0])), -1);
}

TEST_F(SessionTest, AnyLetterCaseSpellsTheAnswerAndAWrongRowShakesInPlace) {
  PlayLevel();
  const int level = Game()->CurrentLevelNumber();
  // The labels are upper case, the table's word lower case. Typed rotated
  // by one, every slot is wrong.
  for (size_t i = 1; i <= w.size(); ++i) TapIndex(i % w.size());
  const std::string rotated = RowText();
  for (int p = 0; p < 12; ++p) EXPECT_FALSE(Tappable(Pool(p))) << "the pool is locked while the row is full";
  auto& row = Game()->AnswerGroup->rectTransform();
  // The swing is measured from the resting place, and the row must end on it exactly or it would
  // drift with each wrong answer.
  const float start = row.localPosition().x;
  float maxX = start, minX = start;
  auto letterColors = [] {
    std::vector<engine::Color> colors;
    for (engine::Button* slot : Slots()) colors.push_back(GamePlayManager::LabelOf(slot->gameObject())->color);
    return colors;
  };
  const engine::Color typedColor = engine::Color::White();
  Frame(1.0 / 60);  // the shake starts in the next frame
  for (engine::Color c : letterColors()) EXPECT_EQ(c, GamePlayManager::WRONG_ANSWER_TINT) << "red while shaking";
  ASSERT_TRUE(AudioManager::Instance()->WrongSound);
  EXPECT_EQ(AudioManager::Instance()->lastPlayed(), AudioManager::Instance()->WrongSound) << "the buzz";
  // With the frame above this makes 40 frames, or 0.67 s.
  for (int i = 0; i < 39; ++i) {  // 0.6 s and a little
    Frame(1.0 / 60);
    if (i == 20) Shot("gameplay_wrong_answer_tinted.png");
    maxX = std::max(maxX, row.localPosition().x);
    minX = std::min(minX, row.localPosition().x);
  }
  // The tolerance is there because frames sample the swing and can miss its peak.
  EXPECT_NEAR(maxX - start, 46, 4);
  EXPECT_NEAR(start - minX, 46, 4);
  EXPECT_FLOAT_EQ(row.localPosition().x, start);
  for (engine::Color c : letterColors()) EXPECT_EQ(c, typedColor) << "the letters' own colour after the shake";
  EXPECT_EQ(RowText(), rotated);
  EXPECT_EQ(StoredInt("current_level"), level);
  // Taking the letters out unlocks the pool; the right order then wins.
  Tap(Game()->resetAnswerButton.get());
  TypeRest();
  // Progress and coins are stored with the last tap, before another frame runs. The win adds 4
  // coins to the 100.
  EXPECT_EQ(StoredInt("current_level"), level + 1);
  EXPECT_EQ(StoredInt("current_coins_amount"), 104);
  EXPECT_FALSE(Game()->HintsBtn->interactable);
}

// The cases stand on both sides of each price: removing costs 80 coins, revealing 60. A free hint
// is used before coins, so 79 coins and one free removal leave 79 and 0. One coin short with no
// free hint is refused.
TEST_F(SessionTest, HintPaymentAndRefusal) {
  struct Case {
    bool remove;
    int coins, freeHints;
    bool applied;
    int coinsAfter, freeAfter;
  };
  const Case cases[] = {
      {true, 100, 0, true, 20, 0}, {true, 79, 1, true, 79, 0},   {true, 79, 0, false, 79, 0},
      {false, 60, 0, true, 0, 0},  {false, 59, 0, false, 59, 0}, {false, 0, 2, true, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.remove ? "remove" : "reveal") + " with " + std::to_string(c.coins) + " coins and " +
                 std::to_string(c.freeHints) + " free");
    // The running game is dropped first and the preferences after it, so no case sees the coins or
    // used hints of the one before.
    Restart();
    platform::PlayerPrefs::DeleteAll();
    platform::PlayerPrefs::SetInt(c.remove ? "FREE_HINT_REMOVE" : "FREE_HINT_REVEAL", c.freeHints);
    PlayLevel(0, c.coins);
    // Both the pool on screen and the stored one are kept, to show that a refused hint changes
    // neither.
    const std::string poolBefore = Game()->BuildSavedPool();
    const std::string storedBefore = Stored("current_guess_letters");
    Tap(Game()->HintsBtn.get());
    Tap(c.remove ? Game()->RemoveLettersBtn.get() : Game()->RevealLetterBtn.get());
    // 0.67 s, enough for the window to close after a hint that was applied.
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
      // Also holds for a refused reveal: 59 coins and no free removal do not reach 80 either.
      EXPECT_FALSE(Game()->RemoveLettersBtn->interactable);
    }
  }
}

TEST_F(SessionTest, RemovingLettersTakesTypedDecoysAwayAndKeepsMisplacedAnswerLetters) {
  PlayLevel();
  const std::vector<int> decoys = DecoyPositions();
  // Each letter of the word has one place in the pool of 12; the rest are decoys.
  ASSERT_EQ(decoys.size(), 12 - w.size());
  const std::string decoy = PoolLabel(decoys[0]);
  Tap(Pool(decoys[0]));  // a decoy in slot 0
  TapIndex(2);           // an answer letter in the wrong slot
  Game()->RemoveLetters();
  Frame();
  // Slot 0 loses its decoy, and letter 2 stays in slot 1 although it belongs in slot 2.
  EXPECT_EQ(RowText(), Row({-1, 2}));
  EXPECT_EQ(PoolPositionOf(decoy), -1) << "the typed decoy is gone, not back in the pool";
  for (int p : decoys) EXPECT_EQ(PoolLabel(p), "");
  for (size_t i = 0; i < w.size(); ++i) {
    // Letter 2 is still in the row, so it is not looked for in the pool.
    if (i == 2) continue;
    EXPECT_NE(PoolPositionOf(Letter(w[i])), -1);
  }
  EXPECT_EQ(Game()->TotalEnteredLettersCount(), 1);
  // The saved pool keeps the typed letter at its place and stars for the removed.
  const std::u32string saved = TextCase::Utf8ToU32(Stored("current_guess_letters"));
  ASSERT_EQ(saved.size(), 12u);
  // The typed letter's button is blank on screen, yet its place in the saved text is no star. This
  // is how a restart can tell a typed letter from a removed one.
  EXPECT_EQ(std::count(saved.begin(), saved.end(), U'*'), static_cast<long>(12 - w.size()));
  EXPECT_FALSE(Game()->RemoveLettersBtn->interactable);
  EXPECT_TRUE(GamePlayManager::UsedMark(Game()->RemoveLettersBtn.get())->activeSelf());
}

TEST_F(SessionTest, RevealSendsAWrongLetterBackAndTakesItsLetterFromAWrongSlot) {
  PlayLevel();  // typed rotated by one: every slot wrong
  const size_t n = w.size();
  for (size_t i = 1; i <= n; ++i) TapIndex(i % n);
  // Lets the shake run out before the hint is used.
  Frames(40);                           // the shake
  SeedForDraw(static_cast<int>(n), 0);  // slot 0 is drawn; its letter stands in the last slot
  Game()->RevealLetter();
  Frame();
  // For ABCD the row was BCDA. The hint puts A into slot 0 and sends B to the pool, C and D stay,
  // and the last slot gives up its A: "ACD_".
  std::string expected = Letter(w[0]);
  for (size_t i = 1; i + 1 < n; ++i) expected += Letter(w[i + 1]);
  expected += "_";
  EXPECT_EQ(RowText(), expected);
  auto* revealed = Slots()[0];
  EXPECT_TRUE(revealed->gameObject()->GetComponent<AnswerButton>()->IsOpenedByHint);
  EXPECT_EQ(GamePlayManager::LabelOf(revealed->gameObject())->color, (engine::Color{0, 1, 0, 1}));
  // A revealed letter cannot be tapped out of its slot.
  EXPECT_FALSE(Tappable(revealed));
  EXPECT_NE(PoolPositionOf(Letter(w[1])), -1) << "the wrong letter went back to the pool";
  EXPECT_EQ(PoolPositionOf(Letter(w[0])), -1);
  // Only the revealed letter is stored, in lower case, with a star for each other slot: "a***".
  // Typed letters leave no trace here, though C and D are still in the row.
  EXPECT_EQ(Stored("current_answer_letters"),
            TextCase::U32ToUtf8(TextCase::ToLower(w.substr(0, 1))) + std::string(n - 1, '*'));
  // The revealed letter counts as entered; the last slot is the one that is empty.
  EXPECT_EQ(Game()->TotalEnteredLettersCount(), static_cast<int>(n) - 1);
  // The reset leaves the revealed letter alone.
  Tap(Game()->resetAnswerButton.get());
  EXPECT_EQ(RowText(), Row({0}));
  // With a revealed letter in slot 0 the next typed letter goes to slot 1.
  TapIndex(1);
  EXPECT_EQ(RowText(), Row({0, 1}));
}

TEST_F(SessionTest, AfterAHintTheWinShowsOneSecondAndTheShakeHalfASecondLater) {
  PlayLevel();
  const int level = Game()->CurrentLevelNumber();
  // Fills all slots but the last with the right letters, so one reveal can finish the word.
  for (size_t i = 0; i + 1 < w.size(); ++i) TapIndex(i);
  // Slot 0 needs no hint, so the reveal has to move on from it to the last slot, the one still
  // open.
  SeedForDraw(static_cast<int>(w.size()), 0);  // a right slot is drawn first and drawn again
  auto noHintLevels = [] { return seams::AchievementValue ? seams::AchievementValue(5) : 0; };
  const int noHintsBefore = noHintLevels();
  Game()->RevealLetter();
  EXPECT_EQ(noHintLevels(), noHintsBefore) << "a level solved by a hint is no level without hints";
  EXPECT_EQ(StoredInt("current_level"), level + 1) << "the stored state changes at once";
  // The hint was used on the solved level, not on the next one.
  EXPECT_EQ(StoredInt("RevealHint"), 0) << "the next level starts without a hint used";
  Frames(50);  // 0.83 s
  EXPECT_FALSE(Active("Canvas/Windows/WinScreen"));
  // 62 frames are 1.03 s, so together with the check above the window is pinned to about one
  // second.
  Frames(12);
  EXPECT_TRUE(Active("Canvas/Windows/WinScreen"));

  Restart();
  PlayLevel(level + 1);  // all but the last slot filled with wrong letters
  const int n = static_cast<int>(w.size());
  // The pool has 12 - n decoys and n - 1 are needed, so this part works for words of up to 6
  // letters.
  std::vector<int> decoys = DecoyPositions();
  for (int i = 0; i < n - 1; ++i) Tap(Pool(decoys[static_cast<size_t>(i)]));
  auto& row = Game()->AnswerGroup->rectTransform();
  const float start = row.localPosition().x;
  // Draws the last slot, the empty one. The hint fills the row while the letters before it stay
  // wrong.
  SeedForDraw(n, n - 1);
  Game()->RevealLetter();
  Frames(28);  // 0.47 s
  EXPECT_FLOAT_EQ(row.localPosition().x, start);
  // 33 frames are 0.55 s, so the shake starts between 0.47 s and 0.55 s. Its first move is to the
  // right.
  Frames(5);
  EXPECT_GT(row.localPosition().x, start) << "the shake has begun";
  EXPECT_EQ(StoredInt("current_level"), level + 1);
}

TEST_F(SessionTest, RestartKeepsRevealedLettersAndRemovedPositionsAndReturnsTypedLetters) {
  PlayLevel(0, 500);
  const int level = Game()->CurrentLevelNumber();
  TapIndex(2);  // typed into slot 0
  Game()->RemoveLetters();
  SeedForDraw(static_cast<int>(w.size()), 1);
  Game()->RevealLetter();  // slot 1 gets its letter
  Frame();
  // Letter 2 stands in slot 0, where it is wrong, and the hint opened slot 1.
  ASSERT_EQ(RowText(), Row({2, 1}));
  const std::u32string saved = TextCase::Utf8ToU32(Stored("current_guess_letters"));

  Restart();
  // Opens from the stored state alone; calling PlayLevel here would set the player up anew.
  OpenLevel();
  EXPECT_EQ(RowText(), Row({-1, 1})) << "typed letters stand in the pool again";
  EXPECT_EQ(GamePlayManager::LabelOf(Slots()[1]->gameObject())->color, (engine::Color{0, 1, 0, 1}));
  // Only the revealed letter counts, since the typed one went back to its button.
  EXPECT_EQ(Game()->TotalEnteredLettersCount(), 1);
  int letters = 0;
  for (int p = 0; p < 12; ++p) {
    const bool empty = PoolLabel(p).empty();
    // Stars stand for the removed decoys and for the revealed letter. The typed letter was saved
    // as a letter, so its button is filled again.
    EXPECT_EQ(empty, saved[static_cast<size_t>(p)] == U'*') << "position " << p;
    EXPECT_EQ(Tappable(Pool(p)), !empty);
    letters += empty ? 0 : 1;
    auto* image = Pool(p)->gameObject()->GetComponent<engine::Image>();
    EXPECT_EQ(image->sprite, empty ? Game()->ButtonEmptySpite : Game()->ButtonNormalSpite);
  }
  EXPECT_EQ(letters, static_cast<int>(w.size()) - 1) << "the revealed letter's button stays empty";
  EXPECT_FALSE(Game()->RemoveLettersBtn->interactable) << "the remove hint stays used";
  w = Word();
  // Passes over slot 1, which the hint has already filled.
  TypeRest();
  EXPECT_EQ(StoredInt("current_level"), level + 1);
}

TEST_F(SessionTest, ContinueTappedTwiceMovesOnOnce) {
  PlayLevel();
  const int level = Game()->CurrentLevelNumber();
  TypeRest();
  Frames(30);
  // Must come before the taps, since the first call is what subscribes to the event.
  const int startsBefore = CountStarts();
  auto* next = Find("Canvas/Windows/WinScreen")->Find("Card/ContinueButton");
  Tap(next);
  Tap(next);
  EXPECT_TRUE(Game()->AnimateChangingLevel);
  PressBack();  // ignored while the level changes
  EXPECT_TRUE(Active("Canvas/PanelGamePlay"));
  Frames(90);
  EXPECT_EQ(CountStarts() - startsBefore, 1);
  EXPECT_EQ(Game()->CurrentLevelNumber(), level + 1);
  EXPECT_EQ(StoredInt("current_level"), level + 1);
  // 100 coins and one reward of 4: the second tap did not pay again.
  EXPECT_EQ(Game()->CoinsAmountText->text, "104");
  EXPECT_FALSE(Game()->AnimateChangingLevel);
}

TEST_F(SessionTest, RatingPromptOnLevelsTwentySeventyAndOneHundredTwenty) {
  struct Case {
    int level;
    bool rated;
    bool opens;
  };
  // Level 21 stands for the levels without a prompt, and the last case for a player who has
  // already rated.
  const Case cases[] = {
      {20, false, true}, {21, false, false}, {70, false, true}, {120, false, true}, {20, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE("level " + std::to_string(c.level) + (c.rated ? " rated" : ""));
    Restart();
    platform::PlayerPrefs::DeleteAll();
    platform::PlayerPrefs::SetInt("UserRatedGame", c.rated ? 1 : 0);
    // Level 120 does not open without its photos; 8 pixels a side keep them quick to write.
    if (c.level > 100) WritePhotos(dataDir_ / "en", c.level, 8);
    PlayLevel(c.level);
    EXPECT_EQ(Game()->IsShowingRateUsOnStart(), c.opens);
    Frames(35);  // 20 set-up frames + 35: 0.92 s
    EXPECT_FALSE(Active("Canvas/Windows/RateUsStars"));
    // 65 frames in all, or 1.08 s, so the prompt opens about one second after the start.
    Frames(10);
    EXPECT_EQ(Active("Canvas/Windows/RateUsStars"), c.opens);
    EXPECT_EQ(StoredInt("RateDialogOnCurrentLevelShown", 0), c.opens ? 1 : 0);
  }
}

TEST_F(SessionTest, BeyondTheTableRepeatedLevelsArePlayedWithTheirNumberHidden) {
  // The pick is random, so each level above 100 needs photos in case it is the one drawn.
  for (int level = 101; level <= LevelCount::TOTAL_LEVELS_BEFORE_LOAD; ++level) WritePhotos(dataDir_ / "en", level, 8);
  ReturningPlayer(5000);
  OpenLevel();
  EXPECT_TRUE(Game()->isRepeat);
  // The level being replayed is stored apart from current_level, which keeps the player's own
  // number.
  const int repeating = StoredInt("RepeatingCurrentLevel");
  EXPECT_GE(repeating, 1);
  EXPECT_LE(repeating, LevelCount::TotalLevels);
  EXPECT_EQ(Game()->CurrentLevelNumber(), repeating);
  EXPECT_FALSE(Active("Canvas/PanelGamePlay/TopBar/LevelNumber"));
  TypeWord(Game()->Answer());
  // Solving a repeated level does not raise the player's number.
  EXPECT_EQ(StoredInt("current_level"), 5000);
  // The next level is picked on the win, and a cycle does not give the same level twice.
  EXPECT_NE(StoredInt("RepeatingCurrentLevel"), repeating);
  // One entry for the level just solved and one for the next.
  EXPECT_GE(RepeatLevelProvider::Holder().Levels.size(), 2u);
}

TEST_F(SessionTest, ARepeatedLevelAboveOneHundredShowsTheRepeatedHeaderInLobbyAndPanel) {
  // The lowest number that lies outside the table.
  const int beyond = LevelCount::TotalLevels + 1;  // the table is loaded by now
  ReturningPlayer(beyond);
  // Fixes the repeated level in advance, so only the photos of level 150 are needed.
  platform::PlayerPrefs::SetInt("RepeatingCurrentLevel", 150);
  WritePhotos(dataDir_ / "en", 150, 8);
  OpenLobby();
  Frames(2);
  // The play button opens a repeated level: its label hides the number as
  // the game panel does, not "Level <beyond>".
  auto* lobbyLabel = Find("Canvas/Lobby/PlayButton/LevelText")->GetComponent<engine::Text>();
  EXPECT_FALSE(lobbyLabel->enabled()) << lobbyLabel->text;
  Panels()->StartGame(false);
  Frames(20);
  EXPECT_TRUE(Game()->isRepeat);
  EXPECT_EQ(Game()->CurrentLevelNumber(), 150);
  EXPECT_FALSE(Active("Canvas/PanelGamePlay/TopBar/LevelNumber"))
      << Find("Canvas/PanelGamePlay/TopBar/LevelNumber")->GetComponent<engine::Text>()->text;
  Shot("gameplay_repeated_level_150.png");
  // A level the table has is shown with its number in the lobby.
  Restart();
  ReturningPlayer(12);
  OpenLobby();
  Frames(2);
  EXPECT_TRUE(Find("Canvas/Lobby/PlayButton/LevelText")->GetComponent<engine::Text>()->enabled());
  EXPECT_EQ(Find("Canvas/Lobby/PlayButton/LevelText")->GetComponent<engine::Text>()->text, "Level 12");
}

TEST_F(SessionTest, TwelveAnswerSlotsStayReadableOnSmallAndTabletScreens) {
  for (auto [width, height] : {std::pair{720, 1280}, std::pair{1536, 2048}, std::pair{1080, 1920}}) {
    SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
    Restart();
    UseRenderer(width, height);
    ReturningPlayer(5);
    OpenLobby();
    // Swaps the word of level 5 after the lobby has opened and before the game reads it. Twelve
    // letters are as many as the pool holds, which makes this the tightest row.
    WordsDataManager::Instance()->AllWords["5"] = "abcdefghijkl";
    Panels()->StartGame(false);
    Frames(20);
    ASSERT_EQ(Slots().size(), 12u);
    // At least 48 px at 720 px across (the 48 dp of a 360 dp phone at 1.33 px a dp).
    const float minimum = 48.f * static_cast<float>(width) / 720.f;
    for (engine::Button* slot : Slots()) EXPECT_GE(slot->gameObject()->rectTransform().WorldRect().width, minimum);
    Shot("gameplay_twelve_letters_" + std::to_string(width) + "x" + std::to_string(height) + ".png");
  }
}

TEST_F(SessionTest, ARepeatingLevelMissingFromTheTableIsReplaced) {
  for (int level = 101; level <= LevelCount::TOTAL_LEVELS_BEFORE_LOAD; ++level) WritePhotos(dataDir_ / "en", level, 8);
  ReturningPlayer(5000);
  platform::PlayerPrefs::SetInt("RepeatingCurrentLevel", 400);  // picked for a longer table
  OpenLevel();
  EXPECT_TRUE(Game()->isRepeat);
  EXPECT_FALSE(Game()->Answer().empty());
  // The preference must be overwritten with the new pick, not just passed over, or the next start
  // would meet 400 again.
  const int level = StoredInt("RepeatingCurrentLevel");
  EXPECT_GE(level, 1);
  EXPECT_LE(level, LevelCount::TotalLevels);
  EXPECT_EQ(Game()->CurrentLevelNumber(), level);
}

TEST_F(SessionTest, LevelTimerAcrossPausesTheLobbyAndTheNextLevel) {
  PlayLevel();
  const int level = Game()->CurrentLevelNumber();
  auto* timer = LevelTimer::Existing();
  ASSERT_NE(timer, nullptr);
  EXPECT_TRUE(timer->needTrackTime);
  // The timer has been running since the level opened, so later values are compared with this one
  // and not with 0.
  const float t0 = timer->TotalTime;
  Frames(120);  // 2 s
  engine::Application::Get().SetFocus(false);
  // Losing the focus writes the time at once, so it is kept even if the game does not come back.
  EXPECT_NEAR(platform::PlayerPrefs::GetFloat("current_level_duration"), t0 + 2, 0.05);
  // Without the focus the level's time stands still and the melody is silent.
  auto* audio = AudioManager::Existing();
  ASSERT_TRUE(audio && audio->MelodySource);
  EXPECT_TRUE(audio->MelodySource->mute);
  Frames(120);
  // Another 2 s of frames pass without being counted.
  EXPECT_NEAR(timer->TotalTime, t0 + 2, 0.05);
  engine::Application::Get().SetFocus(true);
  EXPECT_FALSE(audio->MelodySource->mute);
  Frames(60);
  Panels()->CloseGame();
  Frames(30);
  EXPECT_FALSE(timer->needTrackTime);
  // Counted until the panel has faded out (0.16 s).
  const float stored = platform::PlayerPrefs::GetFloat("current_level_duration");
  // 2 s before the pause, 1 s after it and the fade.
  EXPECT_NEAR(stored, t0 + 3 + 0.16, 0.05);
  Frames(120);  // time in the lobby does not count
  Panels()->StartGame(false);
  Frames(1);
  // The timer goes on from the stored time; the one frame since then fits in the tolerance.
  EXPECT_NEAR(timer->TotalTime, stored, 0.05);
  Frames(15);
  TypeRest();
  EXPECT_FALSE(timer->needTrackTime);
  const float finished = timer->TotalTime;
  Frames(60);
  EXPECT_FLOAT_EQ(timer->TotalTime, finished) << "kept for the finish report";
  Tap(Find("Canvas/Windows/WinScreen")->Find("Card/ContinueButton"));
  Frames(90);
  ASSERT_EQ(Game()->CurrentLevelNumber(), level + 1);
  // 1.5 s have passed since the tap, but the level changed within them, so the new count is
  // shorter than that.
  EXPECT_LT(timer->TotalTime, 1.0f) << "the next level starts at 0";
}

TEST_F(SessionTest, PhotoTilesGrowShrinkAndBlockTapsWhileAnimating) {
  PlayLevel();
  // The tile that takes the taps and changes size is the parent of the picture widget.
  auto tile = [](int i) { return Game()->Images[static_cast<size_t>(i)]->gameObject()->parent(); };
  auto* first = tile(0)->GetComponent<PhotoImage>();
  const float normal = tile(0)->rectTransform().size().y;
  ASSERT_GT(normal, 0);
  // ImageSize keeps the normal height, which is what the tile shrinks back to.
  EXPECT_FLOAT_EQ(first->ImageSize, normal);
  Tap(tile(0));
  EXPECT_TRUE(first->isExpanded());
  Tap(tile(3));  // blocked while the first one animates
  EXPECT_FALSE(tile(3)->GetComponent<PhotoImage>()->isExpanded());
  // 0.33 s, enough for the tile to finish growing and accept taps again.
  Frames(20);
  EXPECT_FLOAT_EQ(tile(0)->rectTransform().size().y, 900);
  Tap(tile(0));
  Frames(20);
  EXPECT_FALSE(first->isExpanded());
  EXPECT_FLOAT_EQ(tile(0)->rectTransform().size().y, normal);
  // An enlarged tile is back to normal on the next level.
  Tap(tile(1));
  Frames(20);
  TypeRest();
  // Continue is not tapped here: the tile is back to normal half a second after the win, while the
  // level is still the same one.
  Frames(30);
  EXPECT_FLOAT_EQ(tile(1)->rectTransform().size().y, normal);
  EXPECT_FALSE(tile(1)->GetComponent<PhotoImage>()->isExpanded());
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
  // A photo broken after the level's entry check ends the loading there:
  // later widgets show nothing. One cut in half is broken too, though the
  // decoder would draw it half grey. It is deleted, so the next entry asks
  // for it.
  const auto photo = dataDir_ / "en" / "image_101_2.jpg";
  std::filesystem::resize_file(photo, std::filesystem::file_size(photo) / 2);
  Game()->StartCoroutine(Game()->GetSpritesFromStream(101, true));
  Frames(2);
  EXPECT_TRUE(Game()->Images[1]->texture);
  EXPECT_FALSE(Game()->Images[2]->texture);
  EXPECT_FALSE(Game()->Images[3]->texture);
  EXPECT_EQ(CountLogs("cannot load the photo en/image_101_2.jpg"), 1u);
  EXPECT_FALSE(std::filesystem::exists(photo));
  // Level 100 uses the built-in pictures.
  Restart();
  PlayLevel(100);
  EXPECT_TRUE(Game()->Images[0]->texture);
  EXPECT_TRUE(Game()->UsedTextures.empty());
}

TEST_F(SessionTest, ASavedPoolWithAStarShowsThatButtonEmpty) {
  const int level = LevelWithDistinctLetters();
  ReturningPlayer(level);
  platform::PlayerPrefs::SetString("CurrentAnswerFalse", BuiltInWord(level));
  // Twelve characters, one for each button, with the star at index 3.
  platform::PlayerPrefs::SetString("current_guess_letters", "SUN*abcdefgh");
  OpenLevel();
  EXPECT_EQ(PoolLabel(3), "");
  EXPECT_FALSE(Pool(3)->interactable);
  EXPECT_EQ(Pool(3)->gameObject()->GetComponent<engine::Image>()->sprite, Game()->ButtonEmptySpite);
  // The 'a' after the star keeps its own place, so a star does not shift the letters behind it,
  // and it is shown in upper case.
  EXPECT_EQ(PoolLabel(4), "A");
}

}  // namespace
}  // namespace game
