// The singleton base, the shared utilities and the local player state.
#include <cmath>
#include <tuple>
#include <variant>

#include "engine/scene.h"
#include "engine/world.h"
#include "game/content/words_data_manager.h"
#include "game/core/benefit_type.h"
#include "game/core/date_time.h"
#include "game/core/enum_util.h"
#include "game/core/extensions.h"
#include "game/core/game_constants.h"
#include "game/core/language.h"
#include "game/core/level_count.h"
#include "game/core/net_manager.h"
#include "game/core/players_manager.h"
#include "game/core/safety_action.h"
#include "game/core/seams.h"
#include "game/core/text_util.h"
#include "game/core/transition_panels_manager.h"
#include "test_scenes_fixture.h"

namespace game {
namespace {

using platform::PlayerPrefs;

// An empty type of the tests' own, so that the base's static state, such as s_IsDestroyed, is
// exercised without touching a real manager's copy: each type the template is instantiated with
// has its own.
class Probe : public MonoSingleton<Probe> {};

using SingletonTest = testing::CoreTest;

// The first call has to make the object, as nothing was placed beforehand. The second must return
// the same pointer, and the count of one shows that it did not make another on the way.
TEST_F(SingletonTest, InstanceCreatesAnObjectNamedAfterTheTypeThatSurvivesSceneChanges) {
  Probe* probe = Probe::Instance();
  ASSERT_NE(probe, nullptr);
  EXPECT_EQ(probe->gameObject()->name, "Probe");
  EXPECT_EQ(probe->gameObject()->scene(), engine::SceneManager::DontDestroyOnLoadScene());
  EXPECT_EQ(Probe::Instance(), probe);
  EXPECT_EQ(engine::FindObjectsOfType<Probe>().size(), 1u);
}

// The object is named "Somewhere", not "Probe", so it can only be found by its component type.
// Without that search a manager placed in a scene would get a second copy beside it.
TEST_F(SingletonTest, InstanceFindsAnExistingObjectFirst) {
  auto* placed = engine::GameObject::Create("Somewhere")->AddComponent<Probe>();
  EXPECT_EQ(Probe::Instance(), placed);
}

// The flag belongs to the type, not to the object. Destroying the second object, which is not the
// remembered one, is enough to make Instance return null, so code that may run during teardown has
// to allow for null.
TEST_F(SingletonTest, AfterOneObjectOfTheTypeIsDestroyedInstanceYieldsNoneEvenIfAnotherExists) {
  auto* first = engine::GameObject::Create("A")->AddComponent<Probe>();
  auto* second = engine::GameObject::Create("B")->AddComponent<Probe>();
  ASSERT_EQ(Probe::Instance(), first);
  engine::Destroy(second->gameObject());
  // The flag and Instance are read only after a frame has run, which gives the requested
  // destruction time to be carried out.
  Frame();
  EXPECT_TRUE(Probe::s_IsDestroyed);
  EXPECT_EQ(Probe::Instance(), nullptr);
  // The remembered instance was destroyed with it.
  Frame();
  EXPECT_TRUE(engine::FindObjectsOfType<Probe>().empty());
}

// The counterpart of the test above: here destruction leaves s_IsDestroyed false, so Instance is
// not blocked and returns an object again instead of null.
TEST_F(SingletonTest, AManagerThatReplacesTheCleanUpLeavesTheFlagUnset) {
  auto* object = engine::GameObject::Create("Panels");
  object->AddComponent<TransitionPanelsManager>();
  engine::Destroy(object);
  Frame();
  EXPECT_FALSE(TransitionPanelsManager::s_IsDestroyed);
  EXPECT_NE(TransitionPanelsManager::Instance(), nullptr);  // created again on demand
}

// Covers both forms that can be raised, an engine event and a plain std::function. The 3 is sent
// before anyone subscribes and is lost, not queued; only the 7 arrives.
TEST(UtilitiesTest, SafeInvokeRaisesOnlyWhatIsSet) {
  engine::Event<int> event;
  SafetyAction::SafeInvoke(event, 3);  // no listeners: nothing happens
  int got = 0;
  event.Subscribe([&](int v) { got = v; });
  SafetyAction::SafeInvoke(event, 7);
  EXPECT_EQ(got, 7);
  // Calling an empty std::function directly throws std::bad_function_call, so the helper has to
  // test it first.
  std::function<void(int, int)> unset;
  SafetyAction::SafeInvoke(unset, 1, 2);
  std::function<void(int, int)> set = [&](int a, int b) { got = a + b; };
  SafetyAction::SafeInvoke(set, 1, 2);
  EXPECT_EQ(got, 3);
}

// The result is an optional: an unknown name gives no value instead of some default member, so
// callers must check before using it.
TEST(UtilitiesTest, ParseEnumIgnoresCaseAndReportsUnknownNames) {
  EXPECT_EQ(EnumUtil::ParseEnum<BenefitType>("COINS"), BenefitType::COINS);
  EXPECT_EQ(EnumUtil::ParseEnum<BenefitType>("free_hint_remove"), BenefitType::FREE_HINT_REMOVE);
  EXPECT_EQ(EnumUtil::ParseEnum<BenefitType>("Free_Hint_Reveal"), BenefitType::FREE_HINT_REVEAL);
  EXPECT_FALSE(EnumUtil::ParseEnum<BenefitType>("GEMS").has_value());
  EXPECT_FALSE(EnumUtil::ParseEnum<BenefitType>("").has_value());
  EXPECT_EQ(EnumUtil::ParseEnum<SystemLanguage>("ukrainian"), SystemLanguage::Ukrainian);
}

// The new alpha replaces the old one and is not multiplied by it: 0.9 with 0.25 gives 0.25, not
// 0.225.
TEST(UtilitiesTest, WithAlphaReplacesOnlyTheAlpha) {
  const engine::Color c = Extensions::WithAlpha({0.1f, 0.2f, 0.3f, 0.9f}, 0.25f);
  EXPECT_EQ(c, (engine::Color{0.1f, 0.2f, 0.3f, 0.25f}));
}

TEST(UtilitiesTest, UnixTimestampsBecomeUtcTicksTruncatedTowardZero) {
  const DateTime zero = TimeUtil::UnixTimestampToDateTime(0);
  EXPECT_EQ(zero.Ticks(), DateTime::UnixEpochTicks);
  EXPECT_EQ(zero.Kind(), DateTimeKind::Utc);
  EXPECT_EQ(zero.ToString(), "01.01.1970 00:00:00");
  // A tick is 100 ns, ten million to the second, so 1.5 seconds are 15,000,000 ticks and the
  // fraction of a second survives.
  EXPECT_EQ(TimeUtil::UnixTimestampToDateTime(1.5).Ticks() - DateTime::UnixEpochTicks, 15'000'000);
  // 1e-7 * 0.9 of a tick is dropped, on both sides of zero.
  EXPECT_EQ(TimeUtil::UnixTimestampToDateTime(0.00000019).Ticks() - DateTime::UnixEpochTicks, 1);
  // This is -1.9 ticks. Cutting toward zero gives -1, where rounding down would give -2.
  EXPECT_EQ(TimeUtil::UnixTimestampToDateTime(-0.00000019).Ticks() - DateTime::UnixEpochTicks, -1);
  const DateTime t = TimeUtil::UnixTimestampToDateTime(1766448000);  // 2025-12-23 00:00:00
  EXPECT_EQ(t.ToString("dd.MM.yyyy"), "23.12.2025");
  // Garbage stays inside the calendar instead of overflowing.
  EXPECT_EQ(TimeUtil::UnixTimestampToDateTime(std::nan("")).Ticks(), DateTime::UnixEpochTicks);
  // Converting a double that does not fit into an integer is undefined in C++, so such input has
  // to be caught before the cast: NaN becomes the epoch and a huge value the last tick.
  EXPECT_EQ(TimeUtil::UnixTimestampToDateTime(1e300).Ticks(), DateTime::MaxTicks);
}

// The clock fields are counted as if they were UTC, whatever the zone: 19,782 days of 86,400
// seconds plus 49,510 seconds for 13:45:10 give 1709214310. The number is therefore the device's
// wall clock, not a true Unix time.
TEST(UtilitiesTest, DeviceClockSecondsRoundTripWithoutTimeZone) {
  const DateTime local(2024, 2, 29, 13, 45, 10, DateTimeKind::Local);
  const double seconds = TimeConverter::DateTimeToDouble(local);
  EXPECT_DOUBLE_EQ(seconds, 1709214310.0);
  const DateTime back = TimeConverter::SecondsToDateTime(seconds);
  // Equality compares the time and not the kind: one side is Local, the other Unspecified, and
  // they still match.
  EXPECT_EQ(back, local);
  EXPECT_EQ(back.Kind(), DateTimeKind::Unspecified);
  EXPECT_EQ(back.AddDays(1).ToString("dd.MM.yyyy"), "01.03.2024");
}

// Both answers are forced through the override, so the result does not depend on the network of
// the machine running the test.
TEST_F(SingletonTest, ConnectionTestFollowsTheDevice) {
  platform::Device::SetNetworkOverride(true);
  EXPECT_TRUE(NetManager::IsConnectionOK());
  platform::Device::SetNetworkOverride(false);
  EXPECT_FALSE(NetManager::IsConnectionOK());
}

// --- Player state --------------------------------------------------------------

class PlayersTest : public testing::CoreTest {
 protected:
  PlayersManager& players() { return *PlayersManager::Instance(); }
};

TEST_F(PlayersTest, FreshInstallReadsEveryKeyAsItsAbsentValue) {
  // Two variants are equal only if they hold the same alternative, so 0, 0.f and false are three
  // different results. The expected value in a row must have the very type its reader wraps.
  PlayersManager& p = players();
  using Read = std::variant<int, float, std::string, bool>;
  // Each row holds a storage key, a reader that goes through the manager or the raw store, and the
  // value expected while the key is absent. The readers run later, in the loop, not while the
  // table is built.
  const std::vector<std::tuple<const char*, std::function<Read()>, Read>> table = {
      {"current_level", [&] { return Read(p.GetSavedRealCurrentLevel()); }, -1},
      {"current_level_duration", [&] { return Read(p.GetCurrentLevelDuration()); }, 0.f},
      {"current_guess_letters", [&] { return Read(PlayerPrefs::GetString("current_guess_letters")); }, ""},
      {"current_answer_letters", [&] { return Read(text::ToUtf8(p.GetCurrentAnswerLetters())); }, ""},
      {"current_level_remove_hint_is_used", [&] { return Read(p.IsRemoveHintUsed()); }, false},
      {"RevealHint", [&] { return Read(p.IsRevealHintUsed()); }, false},
      {"RateDialogOnCurrentLevelShown", [&] { return Read(p.GetRateDialogOnCurrentLevelShown()); }, false},
      {"DaylyGuessLetters", [&] { return Read(PlayerPrefs::GetString("DaylyGuessLetters")); }, ""},
      {"DaylyAnswerLetters", [&] { return Read(text::ToUtf8(p.GetDaylyAnswerLetters(""))); }, ""},
      {"DaylyRemoveHintUsed", [&] { return Read(p.IsDailyRemoveHintUsed()); }, false},
      {"CurrentAnswerFalse", [&] { return Read(p.GetSavedAnswer(false)); }, ""},
      {"CurrentAnswerTrue", [&] { return Read(p.GetSavedAnswer(true)); }, ""},
      {"current_coins_amount", [&] { return Read(p.GetCoinsAmount()); }, 100},
      {"FREE_HINT_REMOVE", [&] { return Read(p.GetFreeHintsCount(BenefitType::FREE_HINT_REMOVE)); }, 0},
      {"FREE_HINT_REVEAL", [&] { return Read(p.GetFreeHintsCount(BenefitType::FREE_HINT_REVEAL)); }, 0},
      {"current_language", [&] { return Read(static_cast<int>(p.GetCurrentLanguage())); }, 10},
      {"sound_is_on", [&] { return Read(p.GetSoundIsOn()); }, true},
      {"music_is_on", [&] { return Read(p.GetMusicIsOn()); }, true},
      {"UserRatedGame", [&] { return Read(p.GetUserRatedGame()); }, false},
  };
  for (const auto& [key, read, expected] : table) {
    // Checked just before the row's own reader runs, so a reader that stored the key of a later
    // row as a side effect would be caught here.
    EXPECT_FALSE(PlayerPrefs::HasKey(key)) << key;
    EXPECT_EQ(read(), expected) << key;
  }
  // Reading the first-start time writes it; the repeating level is made on
  // first read.
  EXPECT_FALSE(PlayerPrefs::HasKey("FirstGameEnterDeviceTime"));
  const double first = p.GetFirstGameEnterDeviceTime();
  EXPECT_TRUE(PlayerPrefs::HasKey("FirstGameEnterDeviceTime"));
  // Compared within 256 seconds and not exactly, since the clock is read a second time here.
  EXPECT_NEAR(first, TimeConverter::DateTimeToDouble(DateTime::Now()), 256);
  EXPECT_EQ(p.DaysSinceFirstEnter(), 0);
  EXPECT_FALSE(PlayerPrefs::HasKey("RepeatingCurrentLevel"));
  EXPECT_GE(p.GetRepeatingCurrentLevel(), 1);
  EXPECT_TRUE(PlayerPrefs::HasKey("RepeatingCurrentLevel"));
}

TEST_F(PlayersTest, TheAlternativeRewardVariantChangesStartBalanceAndLevelPrize) {
  EXPECT_EQ(GameConstants::COINS_AT_START(), 100);
  EXPECT_EQ(GameConstants::COINS_PRIZE_FOR_ONE_LEVEL(), 4);
  // The link must be a named object: a temporary would be destroyed at the end of this statement,
  // before the two reads below.
  const seams::ScopedLink otherVariant(seams::analytics.IsDefaultRewardConfig, [] { return false; });
  // No balance has been stored, so the start amount is worked out at the time of reading and
  // follows the variant: 240 in place of 100.
  EXPECT_EQ(players().GetCoinsAmount(), 240);
  EXPECT_EQ(GameConstants::COINS_PRIZE_FOR_ONE_LEVEL(), 0);
}

// From the starting 100, -60 leaves 40 and +4 leaves 44. Counter 11 is set to the new balance
// after both changes, while counter 10 is only moved by the gain of 4. The event is raised for
// spending and earning alike.
TEST_F(PlayersTest, ChangingCoinsMovesTheCountersAndRaisesOnDataChange) {
  std::vector<std::pair<int, int>> set, changed;
  const seams::ScopedLink setLink(seams::achievements.SetAchivementValue,
                                  [&](int id, int v) { set.emplace_back(id, v); });
  const seams::ScopedLink changeLink(seams::achievements.ChangeAchivementValue,
                                     [&](int id, int d) { changed.emplace_back(id, d); });
  int raised = 0;
  PlayersManager::OnDataChange.Subscribe([&] {
    ++raised;
    EXPECT_TRUE(PlayerPrefs::HasKey("current_coins_amount"));  // stored before the event
  });
  players().ChangeCoinsAmount(-60);
  EXPECT_EQ(players().GetCoinsAmount(), 40);
  EXPECT_TRUE(changed.empty());  // spending does not count as earning
  players().ChangeCoinsAmount(4);
  EXPECT_EQ(players().GetCoinsAmount(), 44);
  EXPECT_EQ(set, (std::vector<std::pair<int, int>>{{11, 40}, {11, 44}}));
  EXPECT_EQ(changed, (std::vector<std::pair<int, int>>{{10, 4}}));
  EXPECT_EQ(raised, 2);
}

// The count starts at 0, so +2 and -1 leave 1. The key is the enum member's own name, so renaming
// the member or the key alone would lose sight of stored hints.
TEST_F(PlayersTest, FreeHintsAreStoredUnderTheBenefitNames) {
  int raised = 0;
  PlayersManager::OnFreeHintCountChange.Subscribe([&] { ++raised; });
  players().ChangeFreeHintsCount(BenefitType::FREE_HINT_REVEAL, 2);
  players().ChangeFreeHintsCount(BenefitType::FREE_HINT_REVEAL, -1);
  EXPECT_EQ(PlayerPrefs::GetInt("FREE_HINT_REVEAL"), 1);
  EXPECT_EQ(raised, 2);
}

// The state is written straight to the store with values that differ from the absent ones, so a
// field the update forgot to reset would show up below.
TEST_F(PlayersTest, UpdatingTheLevelResetsThePerLevelStateButNotTheDailyOne) {
  PlayerPrefs::SetString("current_guess_letters", "abc");
  PlayerPrefs::SetString("current_answer_letters", "a*");
  PlayerPrefs::SetInt("current_level_remove_hint_is_used", 1);
  PlayerPrefs::SetInt("RevealHint", 1);
  PlayerPrefs::SetFloat("current_level_duration", 12.5f);
  PlayerPrefs::SetInt("RateDialogOnCurrentLevelShown", 1);
  PlayerPrefs::SetString("DaylyGuessLetters", "xyz");
  int raised = 0;
  PlayersManager::OnDataChange.Subscribe([&] { ++raised; });
  players().UpdateCurrentLevel(7);
  EXPECT_EQ(players().GetSavedRealCurrentLevel(), 7);
  EXPECT_FALSE(PlayerPrefs::HasKey("current_guess_letters"));
  EXPECT_FALSE(PlayerPrefs::HasKey("current_answer_letters"));
  EXPECT_FALSE(players().IsRemoveHintUsed());
  EXPECT_FALSE(players().IsRevealHintUsed());
  EXPECT_EQ(players().GetCurrentLevelDuration(), 0.f);
  EXPECT_FALSE(players().GetRateDialogOnCurrentLevelShown());
  EXPECT_EQ(PlayerPrefs::GetString("DaylyGuessLetters"), "xyz");
  // Several values are reset, yet listeners hear of it once.
  EXPECT_EQ(raised, 1);
}

// With 600 levels, 601 is past the end. The update only stores that number; the first read then
// picks a level from 1 to 600 and saves it, so that later reads agree. Level 600 itself is still
// played as it is.
TEST_F(PlayersTest, PastTheLastLevelTheRepeatingLevelIsPlayed) {
  LevelCount::TotalLevels = 600;
  players().UpdateCurrentLevel(601);
  EXPECT_FALSE(PlayerPrefs::HasKey("RepeatingCurrentLevel"));
  const int level = players().GetCurrentLevel();
  EXPECT_TRUE(PlayerPrefs::HasKey("RepeatingCurrentLevel"));
  EXPECT_GE(level, 1);
  EXPECT_LE(level, 600);
  EXPECT_EQ(players().GetCurrentLevel(), level);  // stable until updated
  players().UpdateCurrentLevel(600);
  EXPECT_EQ(players().GetCurrentLevel(), 600);
}

TEST_F(PlayersTest, SavedPoolIsKeptForTheSameWordInAnotherCaseAndRenewedForAnotherWord) {
  auto* words = WordsDataManager::Instance();
  words->AllWords["5"] = "Haus";
  // The flag chooses between two separately stored answers, CurrentAnswerFalse and
  // CurrentAnswerTrue. The word saved here differs from the table's "Haus" only in case, so the
  // pool still counts as belonging to it.
  players().SaveCurrentAnswer("haus", false);
  players().SaveCurrentGuessLetters("hxausyzwqrtp");
  players().SaveCurrentAnswerLetters("h***");
  EXPECT_EQ(text::ToUtf8(players().GetCurrentGuessLetters(5)), "hxausyzwqrtp");
  EXPECT_EQ(text::ToUtf8(players().GetCurrentAnswerLetters()), "h***");

  words->AllWords["5"] = "Maus";
  // This getter also writes. Finding "haus" saved but "Maus" in the table, it makes and stores a
  // new pool, saves the new word and clears the revealed letters; the checks below rely on this
  // call having come first.
  const std::u32string pool = players().GetCurrentGuessLetters(5);
  EXPECT_EQ(pool.size(), static_cast<size_t>(GameConstants::GUESS_LETTERS_COUNT));
  EXPECT_NE(text::ToUtf8(pool), "hxausyzwqrtp");
  EXPECT_EQ(players().GetSavedAnswer(false), "Maus");
  EXPECT_TRUE(players().GetCurrentAnswerLetters().empty());  // revealed letters forgotten
  EXPECT_EQ(PlayerPrefs::GetString("current_guess_letters"), text::ToUtf8(pool));
}

// The manager does not compare days itself but asks the linked function, which here calls only the
// time "new" a new day. The same stored letters are therefore returned for one argument and
// withheld for the other.
TEST_F(PlayersTest, DailyAnswerLettersAreDroppedOnANewQuestDay) {
  PlayerPrefs::SetString("DaylyAnswerLetters", "a*b");
  const seams::ScopedLink newDay(seams::daily.DailyCheckIfNewDay,
                                 [](const std::string& time) { return time == "new"; });
  EXPECT_EQ(text::ToUtf8(players().GetDaylyAnswerLetters("same")), "a*b");
  EXPECT_TRUE(players().GetDaylyAnswerLetters("new").empty());
}

// An absent sound key reads as on, but a stored value counts as on only if it is 1, so 2 reads as
// off. A missing key and an odd value are thus different cases.
TEST_F(PlayersTest, SettingsFlagsReadTrueOnlyForOneExceptSoundAndMusic) {
  PlayerPrefs::SetInt("sound_is_on", 2);
  PlayerPrefs::SetInt("UserRatedGame", 2);
  EXPECT_FALSE(players().GetSoundIsOn());
  EXPECT_FALSE(players().GetUserRatedGame());
  players().SaveMusicIsOn(false);
  EXPECT_EQ(PlayerPrefs::GetInt("music_is_on"), 0);
  players().SaveCurrentLanguage(Language::IND);
  // The language is stored as its enum number, so renumbering the members would change the
  // language of players who already have one saved.
  EXPECT_EQ(PlayerPrefs::GetInt("current_language"), 20);
  EXPECT_EQ(players().GetCurrentLanguage(), Language::IND);
}

}  // namespace
}  // namespace game
