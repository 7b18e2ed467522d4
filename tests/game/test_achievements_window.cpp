// The achievements window on the real main scene: the row states, rebuild
// or refresh by list length, the stage marker's pop after a claim, and
// screenshots in English and German.
#include "engine/ui/graphic.h"
#include "engine/ui/scroll_rect.h"
#include "engine/ui/text.h"
#include "game/achievements/achievement_wire.h"
#include "game/achievements/fill_achievements.h"
#include "game/core/transition_panels_manager.h"
#include "game/localization/localization_manager.h"
#include "game/scenes/scenes.h"
#include "test_scenes_fixture.h"

namespace game {
namespace {

using engine::FindByPath;
using engine::GameObject;

// Builds an achievement with three stages at targets 10, 20 and 50. r counts the stages already
// rewarded and c the stages reached by progress, so c above r means a reward waits to be claimed.
// A row shows the stage at index r: r = 1 gives target 20 and prize 60.
AchievementInfo Achievement(int id, int current, int r, int c, std::vector<BenefitType> kinds = {}) {
  AchievementInfo a;
  a.ID = id;
  a.AchievementType = static_cast<AchievementType>(id);
  a.DescriptionKey = "achievement_" + std::to_string(id);
  a.CurrentValue = current;
  a.TargetValuesStages = {10, 20, 50};
  a.PrizesForStageCompletition = {25, 60, 150};
  // With no kinds given, the three stages all pay coins. A list passed in must hold one kind per
  // stage, in stage order, because it stands beside the targets and prizes.
  a.BenefitTypes = kinds.empty() ? std::vector<BenefitType>(3, BenefitType::COINS) : kinds;
  a.StageRecievedReward = r;
  a.StageCompletedByProgress = c;
  return a;
}

// Every state a row can show, one achievement each.
std::vector<AchievementInfo> AllStates() {
  using B = BenefitType;
  // The order matters: the tests address rows by position, swap entries 0 and 3, and claim on
  // entry 1. Add new states at the end and adjust the expected row counts.
  return {
      Achievement(2, 3, 0, 0),                                                         // nothing reached
      Achievement(3, 12, 1, 2, {B::FREE_HINT_REVEAL, B::FREE_HINT_REVEAL, B::COINS}),  // stage 2 to claim
      Achievement(4, 5, 1, 1),                                                         // markers, bar at 0.25
      Achievement(5, 80, 3, 3),                                                        // completed
      Achievement(7, 75, 2, 2),                                                        // bar above its target
      Achievement(8, 10, 0, 1, {B::FREE_HINT_REMOVE, B::COINS, B::COINS}),             // stage 1 to claim
      Achievement(9, 0, 0, 0),
      Achievement(10, 400, 2, 2),
      Achievement(11, 140, 0, 1),
  };
}

class AchievementsWindowTest : public testing::CoreTest {
 protected:
  // A skip or a failed ASSERT here keeps the test body from running, so the bodies use fill
  // without checking it for null.
  void SetUp() override {
    CoreTest::SetUp();
    if (!resourcesLoaded) GTEST_SKIP() << "built resources missing";
    LoadLobbyAsReturningPlayer();
    Frames(60 * 4);  // the splash overlay has faded out
    fill = FillAchievements::Find();
    ASSERT_NE(fill, nullptr);
  }
  // Fills the rows before the window is shown, then runs 40 frames, two thirds of a second at 60
  // frames per second, before the caller reads them.
  void Open(const std::vector<AchievementInfo>& list) {
    fill->ShowData(list);
    TransitionPanelsManager::Instance()->ShowWindow(FindByPath("Canvas/Windows/Achievements"));
    Frames(40);
  }
  // The reference holds only while the list keeps its length. A ShowData with another length
  // creates new row objects, so fetch the row again after it.
  AchievementGO& Row(std::size_t i) { return *fill->Rows().at(i); }
  // Relies on the order of children: the description has to stay the row's first child. Bar makes
  // the same assumption about the image inside Progress.
  static std::string Description(AchievementGO& row) {
    return row.gameObject()->children().front()->GetComponent<engine::Text>()->text;
  }
  static std::string PrizeAmount(AchievementGO& row) {
    return row.Prize->Find("Amount")->GetComponent<engine::Text>()->text;
  }
  static float Bar(AchievementGO& row) {
    return row.Progress->children().front()->GetComponent<engine::Image>()->fillAmount;
  }
  // 1 for an active (claimed) stage marker, 0 otherwise.
  std::vector<int> Markers(AchievementGO& row) const {
    // The ints let the result be compared with a list such as {1, 1, 0}. Each entry is the outcome
    // of comparing the marker's sprite with ActiveReward, so the test follows what is drawn and
    // not the data behind it.
    std::vector<int> out;
    for (auto& m : row.Stages->children())
      out.push_back(m->GetComponent<engine::Image>()->sprite == fill->ActiveReward);
    return out;
  }
  FillAchievements* fill = nullptr;
};

// Checks six rows in full and the badge of all nine, then switches the language while the window
// stays open.
TEST_F(AchievementsWindowTest, EachRowShowsItsStage) {
  Open(AllStates());
  ASSERT_EQ(fill->Rows().size(), 9u);
  // The four flags are the expected active states of Stages, BtnGet, Prize and CompletedMark.
  // Stages and BtnGet exclude each other in these cases: a row with a reward to claim shows the
  // button in place of its markers.
  struct Case {
    std::size_t row;
    bool stages, claim, prize, completed;
    std::vector<int> markers;
    float bar;
    std::string description, prize_amount;
    engine::SpritePtr icon;
    std::string count;  // beside the bar
  };
  // Bar and count agree and stop at the target: 5 of 20 gives 0.25, while 75 of 50 gives 1 and "50
  // / 50". A stage waiting to be claimed shows as full whatever the current value is, so row 1
  // with 12 of 20 reads "20 / 20".
  const std::vector<Case> cases = {
      {0, true, false, true, false, {0, 0, 0}, 0.3f, "Play on 10 different days", "25", fill->Coin, "3 / 10"},
      {1, false, true, true, false, {1, 0, 0}, 1.f, "Play 20 days in a row", "60", fill->HintReveal, "20 / 20"},
      {2, true, false, true, false, {1, 0, 0}, 0.25f, "Solve 20 levels", "60", fill->Coin, "5 / 20"},
      {3, true, false, false, true, {1, 1, 1}, 1.f, "Solve 50 levels without hints", "", nullptr, "50 / 50"},
      {4, true, false, true, false, {1, 1, 0}, 1.f, "Use 50 hints", "150", fill->Coin, "50 / 50"},
      {5, false, true, true, false, {0, 0, 0}, 1.f, "Reveal 10 letters", "25", fill->HintRemove, "10 / 10"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE("row " + std::to_string(k.row));
    AchievementGO& row = Row(k.row);
    EXPECT_EQ(row.AchievementID, AllStates()[k.row].ID);
    EXPECT_EQ(row.Stages->activeSelf(), k.stages);
    EXPECT_EQ(row.BtnGet->activeSelf(), k.claim);
    EXPECT_EQ(row.Prize->activeSelf(), k.prize);
    EXPECT_EQ(row.CompletedMark->activeSelf(), k.completed);
    EXPECT_EQ(Markers(row), k.markers);
    EXPECT_FLOAT_EQ(Bar(row), k.bar);
    EXPECT_EQ(Description(row), k.description);
    GameObject* count = row.gameObject()->Find("ProgressCount");
    // Guards the dereference below. A failure here ends the whole test, not just this case.
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count->GetComponent<engine::Text>()->text, k.count);
    // The completed row hides its prize, so the empty amount and null icon in its case are never
    // compared.
    if (k.prize) {
      EXPECT_EQ(PrizeAmount(row), k.prize_amount);
      EXPECT_EQ(row.Prize->Find("Icon")->GetComponent<engine::Image>()->sprite, k.icon);
    }
  }
  for (auto& row : fill->Rows()) {
    const auto& picture = row->Badge->GetComponent<engine::Image>()->sprite;
    // Checked before the comparison below, because two missing sprites would also be equal.
    EXPECT_TRUE(picture) << "achievement " << row->AchievementID;
    EXPECT_EQ(picture, fill->AchievementPictures[row->AchievementID]) << "achievement " << row->AchievementID;
  }
  EXPECT_TRUE(SaveScreenshot("achievements_en.png"));

  // No ShowData follows the switch, so the open rows have to translate themselves within three
  // frames.
  LocalizationManager::SetLocalization("German");
  Frames(3);
  EXPECT_EQ(Description(Row(8)), "Spare 10 Münzen an");
  EXPECT_TRUE(SaveScreenshot("achievements_de.png"));
  // The longest descriptions are at the end of the list.
  FindByPath("Canvas/Windows/Achievements/Card/List")
      ->GetComponent<engine::ScrollRect>()
      ->SetVerticalNormalizedPosition(0);
  Frames(2);
  EXPECT_EQ(Description(Row(6)), "Entferne 10-mal überflüssige Buchstaben");
  EXPECT_TRUE(SaveScreenshot("achievements_de_end.png"));
  // The language is set through a static call and not on this window, so the test puts English
  // back.
  LocalizationManager::SetLocalization("English");
}

// Walks through the same length, a shorter list and an empty one. Row identity is checked through
// raw pointers: kept for nine entries, all replaced for eight.
TEST_F(AchievementsWindowTest, ADifferentLengthRebuildsTheRowsAndTheSameLengthRefreshesThem) {
  Open(AllStates());
  std::vector<AchievementGO*> before;
  for (auto& r : fill->Rows()) before.push_back(r.get());
  auto changed = AllStates();
  // The length stays at nine while the content moves, so row 0 must turn from achievement 2 into
  // the completed achievement 5 without a new object.
  std::swap(changed[0], changed[3]);
  fill->ShowData(changed);
  ASSERT_EQ(fill->Rows().size(), before.size());
  for (std::size_t i = 0; i < before.size(); ++i) EXPECT_EQ(fill->Rows()[i].get(), before[i]);
  EXPECT_EQ(Row(0).AchievementID, 5);
  EXPECT_TRUE(Row(0).CompletedMark->activeSelf());

  changed.pop_back();
  fill->ShowData(changed);
  // Content's children are counted after a frame has run, so that the old row objects have left
  // the hierarchy by then.
  Frame();
  ASSERT_EQ(fill->Rows().size(), 8u);
  EXPECT_EQ(FindByPath("Canvas/Windows/Achievements/Card/List/Content")->children().size(), 8u);
  // The old pointers are only compared, never dereferenced, since their rows may be gone by now.
  for (auto& r : fill->Rows()) EXPECT_EQ(std::count(before.begin(), before.end(), r.get()), 0);

  fill->ShowData({});
  Frame();
  EXPECT_TRUE(fill->Rows().empty());
}

// Sets up the moment after a successful claim by hand and follows the marker over 121 frames, just
// past the two seconds of the pop.
TEST_F(AchievementsWindowTest, AClaimedMarkerPopsForTwoSecondsThenTheRowsRefresh) {
  auto list = AllStates();
  Open(list);
  // Stage 2 of row 1 was claimed and the backend's refresh came back.
  fill->_claimedAchievementGO = &Row(1);
  // Stored before the next line raises the reward count, so the window gets the state with one
  // rewarded stage as the old one.
  fill->_recievedOldAchievementData = list[1];
  list[1].StageRecievedReward = 2;
  // Takes effect before any frame runs: the markers replace the button and the claimed marker
  // already has the active sprite.
  fill->AnimateStage(list);
  // Index 1 is the second marker, the stage claimed when one was already rewarded. The pointer
  // stays usable to the end because the new list has the same length and the row is kept.
  GameObject* marker = Row(1).Stages->children()[1].get();
  EXPECT_TRUE(Row(1).Stages->activeSelf());
  EXPECT_FALSE(Row(1).BtnGet->activeSelf());
  EXPECT_EQ(marker->GetComponent<engine::Image>()->sprite, fill->ActiveReward);
  Frames(60);  // one second: the top of the pop
  EXPECT_NEAR(marker->rectTransform().localScale.x, 1.2f, 1e-3);
  EXPECT_TRUE(SaveScreenshot("achievements_claim_middle.png"));
  EXPECT_EQ(Markers(Row(1)), (std::vector<int>{1, 1, 0}));
  // Frame 119 of 120: the marker is still shrinking back and must be above its normal size. Two
  // more frames carry it past the end.
  Frames(59);
  EXPECT_GT(marker->rectTransform().localScale.x, 1.0f);
  Frames(2);
  EXPECT_FLOAT_EQ(marker->rectTransform().localScale.x, 1.0f);
  // With two stages rewarded the row moves to index 2, hence target 50 and prize 150.
  EXPECT_EQ(Description(Row(1)), "Play 50 days in a row");  // refreshed from the new list
  EXPECT_EQ(PrizeAmount(Row(1)), "150");
}

}  // namespace
}  // namespace game
