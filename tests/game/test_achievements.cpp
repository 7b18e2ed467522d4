// The achievement counters and their journal, the wire records of the
// delivery and the list, and the achievements window's rows.
#include <regex>

#include "game/achievements/achievement_observer.h"
#include "game/achievements/achievement_wire.h"
#include "game/achievements/achievements_sender.h"
#include "game/achievements/pending_claim.h"
#include "game/core/game_constants.h"
#include "game/core/players_manager.h"
#include "game/core/seams.h"
#include "platform/preferences.h"
#include "test_scenes_fixture.h"

namespace game {
namespace {

using platform::PlayerPrefs;

// Runs the achievement observer over the test's preference store, with the answer to "is progress
// synchronised" taken from a flag of the fixture. Tests change counters through the observer, then
// compare its journal in memory with the stored one, and use Restart() to see what a new run would
// load.
class AchievementsTest : public testing::CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    savedSynchronized_ = seams::ProgressSynchronized;
    Synchronized(true);
  }
  void TearDown() override {
    // The installed function holds a pointer to this fixture, so leaving it in place would let
    // later code call into a destroyed object.
    seams::ProgressSynchronized = savedSynchronized_;
    CoreTest::TearDown();
  }
  void Synchronized(bool on) {
    synchronized_ = on;
    // The flag is read at each call through the captured pointer, not copied when the function is
    // installed.
    seams::ProgressSynchronized = [this] { return synchronized_; };
  }
  // Looks the instance up at each call, so after Restart() the helpers below see the new observer.
  // Don't keep a reference from Observer() or Journal() across a restart.
  static AchievementObserver& Observer() { return *AchievementObserver::Instance(); }
  static const std::vector<RecordAchievement>& Journal() { return Observer().RecordsDB.RecordsList; }
  static int Counter(int id) { return Observer().GetValue(id); }
  // The journal as (id, value) pairs.
  static std::vector<std::pair<int, int>> Entries() {
    std::vector<std::pair<int, int>> out;
    for (const auto& r : Journal()) out.emplace_back(r.AchievementID, r.Value);
    return out;
  }
  // What a restarted app reads back from the store.
  static RecordsData StoredJournal() {
    RecordsData data;
    // Text that can't be read is recorded as a failure, but the caller still gets the data and
    // goes on.
    EXPECT_TRUE(platform::FromJson(PlayerPrefs::GetString(AchievementObserver::RECORDS_KEY), data));
    return data;
  }
  // A new run of the app over the same preference store.
  void Restart() {
    engine::Application::Get().Reset();
    // Installs the flag again with its present value, so a test that turned synchronisation off is
    // still unsynchronised in the new run.
    Synchronized(synchronized_);
  }

  bool synchronized_ = true;

 private:
  std::function<bool()> savedSynchronized_;
};

using Pairs = std::vector<std::pair<int, int>>;

TEST_F(AchievementsTest, FirstLoadWritesTheBuiltInTableAndAStoredTableReplacesItWhole) {
  // Asking for the observer is what makes it load, and on an empty store write, its tables.
  Observer();
  // Searching backwards from position 0 can match at 0 alone, so this checks that the text starts
  // with the given JSON.
  EXPECT_EQ(PlayerPrefs::GetString(AchievementObserver::LOCAL_ACHIEVEMENTS_KEY)
                .rfind(R"({"LocalAchieveInfoList":[{"Type":2,"ID":2,"Value":0,"isCumulative":true},{"Type")", 0),
            0u);
  EXPECT_EQ(PlayerPrefs::GetString(AchievementObserver::RECORDS_KEY), R"({"RecordsList":[]})");
  std::vector<int> ids;
  for (const auto& c : Observer().LocalAchievementsData.LocalAchieveInfoList) ids.push_back(c.ID);
  EXPECT_EQ(ids, (std::vector<int>{2, 3, 4, 5, 7, 8, 9, 10, 11}));

  // An earlier run stored a table without id 7: it stays without it.
  PlayerPrefs::SetString(AchievementObserver::LOCAL_ACHIEVEMENTS_KEY,
                         R"({"LocalAchieveInfoList":[{"Type":4,"ID":4,"Value":12,"isCumulative":true}]})");
  Restart();
  EXPECT_EQ(Counter(4), 12);
  Observer().ChangeAchivementValue(7, 1);
  // An id missing from the table reads as 0 too, so this alone would not show that the change was
  // ignored; the empty journal does.
  EXPECT_EQ(Counter(7), 0);
  EXPECT_TRUE(Journal().empty());
  Observer().ChangeAchivementValue(4, 1);
  EXPECT_EQ(Counter(4), 13);
  // The counter goes from 12 to 13, while the journal takes the amount added, 1, because the
  // stored entry is cumulative.
  EXPECT_EQ(Entries(), (Pairs{{4, 1}}));
}

TEST_F(AchievementsTest, AStoredValueOfAWrongTypeLosesOnlyThatValue) {
  Observer();
  PlayerPrefs::SetString(AchievementObserver::LOCAL_ACHIEVEMENTS_KEY,
                         R"({"LocalAchieveInfoList":[{"Type":4,"ID":4,"Value":"12","isCumulative":true},)"
                         R"({"Type":7,"ID":7,"Value":3,"isCumulative":true}]})");
  PlayerPrefs::SetString(AchievementObserver::RECORDS_KEY,
                         R"({"RecordsList":[{"Type":7,"AchievementID":7,"Value":2,)"
                         R"("OperationId":"6f1c2a4e-8b3d-4c5a-9e7f-0a1b2c3d4e5f"},"damaged"]})");
  Restart();
  // The text "12" is not converted to a number: the field keeps its default 0 and the entry after
  // it still loads. In the journal, the element that is no record is dropped and the one before it
  // stays.
  EXPECT_EQ(Counter(4), 0);
  EXPECT_EQ(Counter(7), 3);
  EXPECT_EQ(Entries(), (Pairs{{7, 2}}));
}

TEST_F(AchievementsTest, AnIdOutsideTheTableChangesAndWritesNothing) {
  Observer();
  const std::string counters = PlayerPrefs::GetString(AchievementObserver::LOCAL_ACHIEVEMENTS_KEY);
  // Id 6 is not in the built-in table.
  Observer().ChangeAchivementValue(6, 1);
  Observer().SetAchivementValue(6, 5);
  // The sender's flag rises a frame after a journal entry, so checking at once would pass even if
  // one had been made.
  Frames(3);
  EXPECT_EQ(PlayerPrefs::GetString(AchievementObserver::LOCAL_ACHIEVEMENTS_KEY), counters);
  EXPECT_TRUE(Journal().empty());
  EXPECT_FALSE(PlayerPrefs::HasKey(AchievementsSender::DATA_CHANGED_KEY));
}

TEST_F(AchievementsTest, CumulativeCountersJournalAmountsAndSetCountersTotals) {
  for (int i = 0; i < 3; ++i) Observer().ChangeAchivementValue(7, 1);
  Observer().SetAchivementValue(3, 5);
  Observer().ChangeAchivementValue(3, 1);  // days in a row is a total
  // Id 7 is cumulative, so each call journals its own 1. Id 3 is not: setting it to 5 journals 5,
  // and adding 1 journals the new total 6.
  EXPECT_EQ(Entries(), (Pairs{{7, 1}, {7, 1}, {7, 1}, {3, 5}, {3, 6}}));
  EXPECT_EQ(Counter(7), 3);
  EXPECT_EQ(Counter(3), 6);
  // Equal entries stay distinct by their operation ids.
  const std::regex uuid("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  // The pattern asks for a random UUID: version digit 4, and 8, 9, a or b at the start of the
  // fourth group.
  for (const auto& r : Journal()) EXPECT_TRUE(std::regex_match(r.OperationId, uuid)) << r.OperationId;
  EXPECT_NE(Journal()[0].OperationId, Journal()[1].OperationId);
  const std::string second = Journal()[1].OperationId;
  // Compares addresses: the lookup must return the entry inside the list, not a copy of it.
  EXPECT_EQ(Observer().RecordsDB.FindRecordByID(second), &Observer().RecordsDB.RecordsList[1]);
  // Stored with the counter in the same write, in journal order.
  RecordsData stored = StoredJournal();
  ASSERT_EQ(stored.RecordsList.size(), 5u);
  EXPECT_EQ(stored.RecordsList[1].OperationId, second);
  // The first 45 characters end within the name of the operation id field, before the id itself,
  // which differs from run to run.
  EXPECT_EQ(platform::ToJson(stored.RecordsList[3]).substr(0, 45), R"({"Type":3,"AchievementID":3,"Value":5,"Operat)");
}

TEST_F(AchievementsTest, CoinChangesSetTheBalanceAndCountOnlyEarnings) {
  auto* players = PlayersManager::Instance();
  players->ChangeCoinsAmount(-60);  // a hint bought
  players->ChangeCoinsAmount(4);
  // From a balance of 100, spending 60 journals the new balance 40 under id 11 and nothing under
  // id 10. Earning 4 journals the balance 44 first, then the 4 earned.
  EXPECT_EQ(Entries(), (Pairs{{11, 40}, {11, 44}, {10, 4}}));
  EXPECT_EQ(Counter(10), 4);
  EXPECT_EQ(Counter(11), 44);
}

TEST_F(AchievementsTest, BeforeSynchronisationChangesStayLocalButSetsAreJournaled) {
  Synchronized(false);
  Observer().ChangeAchivementValue(4, 1);  // a level completed
  PlayersManager::Instance()->ChangeCoinsAmount(4);
  EXPECT_EQ(Counter(4), 1);
  EXPECT_EQ(Counter(10), 4);
  // The level and the 4 coins earned changed their counters without an entry. The balance, 104, is
  // set rather than added to, and is journaled even now.
  EXPECT_EQ(Entries(), (Pairs{{11, 104}}));
  // The change survives a restart all the same.
  Restart();
  EXPECT_EQ(Counter(4), 1);
  Synchronized(true);
  // Adds 1 to the 104 restored from the store, so the entry holds 105.
  Observer().ChangeAchivementValue(11, 1);  // a set counter reports its total
  EXPECT_EQ(Entries(), (Pairs{{11, 104}, {11, 105}}));
}

TEST_F(AchievementsTest, TheSenderFlagRisesOneFrameAfterTheJournal) {
  Observer().ChangeAchivementValue(4, 1);
  // The entry is already in the journal here, but the flag waits for the next frame. An app killed
  // in between leaves the state the next test starts from.
  EXPECT_FALSE(PlayerPrefs::HasKey(AchievementsSender::DATA_CHANGED_KEY));
  Frame();
  EXPECT_EQ(PlayerPrefs::GetInt(AchievementsSender::DATA_CHANGED_KEY), 1);
  EXPECT_TRUE(AchievementsSender::Instance()->DataChanged);
}

TEST_F(AchievementsTest, AJournalWhoseFlagNeverCameIsDeliveredAfterARestart) {
  Observer().ChangeAchivementValue(4, 1);  // killed before the flag's frame
  // No frame has run, so the journal is stored but the flag is not. The new run has to raise
  // DataChanged from the stored entries.
  Restart();
  EXPECT_FALSE(AchievementsSender::Instance()->IsDataChanged());
  EXPECT_TRUE(AchievementsSender::Instance()->DataChanged);
  EXPECT_EQ(Entries(), (Pairs{{4, 1}}));
}

TEST_F(AchievementsTest, ResetRestartsTheCountersAndDropsTheJournal) {
  Observer().ChangeAchivementValue(4, 3);
  Observer().SetAchivementValue(11, 500);
  Frame();
  // Lowers the flag the frame before had raised, so that the 0 expected at the end shows that the
  // reset did not raise it again.
  AchievementsSender::Instance()->SetDataIsChanged(false);
  seams::ResetAllAchievements();
  // Gives a flag raised by the reset the time to appear.
  Frames(2);
  for (const auto& c : Observer().LocalAchievementsData.LocalAchieveInfoList)
    EXPECT_EQ(c.Value, c.ID == 11 ? GameConstants::COINS_AT_START() : 0) << c.ID;
  EXPECT_TRUE(Journal().empty());
  EXPECT_TRUE(StoredJournal().RecordsList.empty());
  EXPECT_EQ(PlayerPrefs::GetInt(AchievementsSender::DATA_CHANGED_KEY), 0);  // untouched
  EXPECT_EQ(seams::AchievementValue(11), GameConstants::COINS_AT_START());
}

TEST(PendingClaimAnswer, OnlyAnAnswerNamingTheClaimedStageIsAGrant) {
  // The claim is for stage 2 of achievement 4. An answer must carry both as numbers: another
  // stage, another id or the id as text is no grant, and neither is a page from a network's
  // sign-in portal, though it is an answer too.
  const PendingClaim claim{4, 2, BenefitType::COINS, 40};
  struct Case {
    const char* body;
    bool granted;
  };
  for (const Case& c : {Case{R"({"id":4,"stage":2,"benefitType":"COINS","benefitAmount":40})", true},
                        Case{R"({"id":4,"stage":1})", false}, Case{R"({"id":7,"stage":2})", false},
                        Case{R"({"id":"4","stage":2})", false}, Case{"<html>Sign in to this network</html>", false},
                        Case{"{}", false}, Case{"", false}}) {
    SCOPED_TRACE(c.body);
    EXPECT_EQ(claim.GrantedBy(c.body), c.granted);
  }
}

TEST_F(AchievementsTest, APendingClaimIsPaidOnceWhenTheListShowsItsStageClaimed) {
  AchievementInfo a;
  a.ID = 4;
  a.PrizesForStageCompletition = {30, 40, 50};
  a.BenefitTypes = {BenefitType::COINS, BenefitType::FREE_HINT_REVEAL, BenefitType::COINS};
  a.StageRecievedReward = 1;
  a.StageCompletedByProgress = 2;
  // One stage is paid and two are completed, so the claim is for stage 2. Stages count from 1 and
  // the lists from 0, so its prize is at index 1: 40 hints to reveal.
  const auto claim = PendingClaim::NextOf(a);
  ASSERT_TRUE(claim);
  EXPECT_EQ(claim->stage, 2);
  EXPECT_EQ(claim->kind, BenefitType::FREE_HINT_REVEAL);
  EXPECT_EQ(claim->amount, 40);
  auto* players = PlayersManager::Instance();

  struct Case {
    const char* name;
    int claimedOnServer;  // -1: the achievement is not in the list
    int hintsAfter;
  };
  for (const Case& k : {Case{"granted", 2, 40}, Case{"refused", 1, 0}, Case{"absent", -1, 0}}) {
    SCOPED_TRACE(k.name);
    // Clears the 40 hints of the granted case, which the refused case would otherwise still see.
    PlayerPrefs::SetInt("FREE_HINT_REVEAL", 0);
    // Saved anew for each case, because reconciling removes the stored claim.
    claim->Save();
    std::vector<AchievementInfo> list;
    if (k.claimedOnServer >= 0) {
      list.push_back(a);
      list.back().StageRecievedReward = k.claimedOnServer;
    }
    PendingClaim::Reconcile(list);
    PendingClaim::Reconcile(list);  // a second look pays nothing more
    EXPECT_EQ(players->GetFreeHintsCount(BenefitType::FREE_HINT_REVEAL), k.hintsAfter);
    // The claim is gone in all three cases: one that was refused, or whose achievement is missing
    // from the list, is dropped without payment and not kept for later.
    EXPECT_FALSE(PlayerPrefs::HasKey(PendingClaim::KEY));
  }
}

// --- The wire ---------------------------------------------------------------

TEST(AchievementWire, TheDeliveryBodyIsTheBareJournalArray) {
  RecordsData journal;
  // The new entry makes its own operation id, so the expected text is built from it.
  journal.RecordsList.emplace_back(4, 1);
  EXPECT_EQ(achievement_wire::JournalBody(journal),
            R"([{"id":4,"value":1,"operationId":")" + journal.RecordsList[0].OperationId + R"(","isSuccess":false}])");
  EXPECT_EQ(achievement_wire::JournalBody({}), "[]");
}

TEST(AchievementWire, OnlyConfirmedEntriesLeaveTheJournal) {
  RecordsData journal;
  // Three entries equal in id and value, so an answer can be matched to one of them by its
  // operation id alone.
  for (int i = 0; i < 3; ++i) journal.RecordsList.emplace_back(7, 1);
  const std::string a = journal.RecordsList[0].OperationId, b = journal.RecordsList[1].OperationId,
                    c = journal.RecordsList[2].OperationId;
  auto answer = [](const std::string& id, bool ok) {
    return R"({"id":7,"value":1,"operationId":")" + id + R"(","isSuccess":)" + (ok ? "true" : "false") + "}";
  };
  struct Case {
    std::string body;
    std::optional<int> removed;
    std::vector<std::string> left;
  };
  // An empty result means the body could not be read, 0 that it was read but confirmed nothing.
  // One wrongly typed id makes the whole answer unreadable, although the entry's operation id is
  // right. The last case confirms in another order than the journal's.
  const std::vector<Case> cases = {
      {"[" + answer(a, false) + "," + answer(b, true) + "," + answer(c, false) + "]", 1, {a, c}},
      {"[" + answer("00000000-0000-4000-8000-000000000000", true) + "," + answer("garbage", true) + "]", 0, {a, b, c}},
      {"[]", 0, {a, b, c}},
      {"not json", std::nullopt, {a, b, c}},
      {R"([{"id":"7","operationId":")" + b + R"(","isSuccess":true}])", std::nullopt, {a, b, c}},
      {"[" + answer(c, true) + "," + answer(a, true) + "," + answer(b, true) + "]", 3, {}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.body);
    // Each case starts from the full journal of three.
    RecordsData copy = journal;
    EXPECT_EQ(achievement_wire::RemoveConfirmed(copy, k.body), k.removed);
    std::vector<std::string> left;
    for (const auto& r : copy.RecordsList) left.push_back(r.OperationId);
    EXPECT_EQ(left, k.left);
  }
}

TEST(AchievementWire, TheListReadsIntoAchievementInfos) {
  const std::string good =
      R"([{"id":4,"achievementTargets":[10,50,200],"benefits":[30,80,200],"benefitTypes":["coins","FREE_HINT_REMOVE","Free_Hint_Reveal"],)"
      R"("currentValue":12,"stageCompletedByProgress":1,"receivedBenefitStage":0,"isCumulative":true}])";
  auto list = achievement_wire::ReadList(good);
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 1u);
  const AchievementInfo& a = (*list)[0];
  EXPECT_EQ(a.ID, 4);
  // The type and the description key are not in the JSON; both follow from id 4. The prize kinds
  // are matched whatever their letter case.
  EXPECT_EQ(a.AchievementType, AchievementType::TOTAL_LEVELS_PASSED);
  EXPECT_EQ(a.DescriptionKey, "achievement_4");
  EXPECT_EQ(a.CurrentValue, 12);
  EXPECT_EQ(a.TargetValuesStages, (std::vector<int>{10, 50, 200}));
  EXPECT_EQ(a.BenefitTypes, (std::vector<BenefitType>{BenefitType::COINS, BenefitType::FREE_HINT_REMOVE,
                                                      BenefitType::FREE_HINT_REVEAL}));
  // Stage 1 is completed and 0 stages are paid, so one prize is waiting.
  EXPECT_TRUE(a.HasUnclaimedPrize());
  EXPECT_TRUE(achievement_wire::AnyUnclaimed(*list));

  auto empty = achievement_wire::ReadList("[]");
  // An empty list is a valid answer, unlike an unreadable one, which gives no list.
  ASSERT_TRUE(empty);
  EXPECT_FALSE(achievement_wire::AnyUnclaimed(*empty));

  // Replaces the first occurrence of a piece of the good text, which must be in it: otherwise
  // replace() throws for a position past the end.
  auto with = [&](const std::string& from, const std::string& to) {
    std::string text = good;
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  // Each text breaks one rule: an unknown prize kind, two targets for three prizes, a paid stage 4
  // out of 3, a number given as text, an object instead of an array, and a text cut short. One bad
  // entry refuses the whole list.
  for (const std::string& bad :
       {with("\"coins\"", "\"GEMS\""), with("[10,50,200]", "[10,50]"),
        with("\"receivedBenefitStage\":0", "\"receivedBenefitStage\":4"),
        with("\"currentValue\":12", "\"currentValue\":\"12\""), std::string("{}"), std::string("[")}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(achievement_wire::ReadList(bad));
  }
}

}  // namespace
}  // namespace game
