// The rankings window on the real main scene, fed answers directly: the
// paging controls by "totalCount", the own position, the top three's
// circles, the own row's colour, the current language on its switch, and
// screenshots in five languages.
#include "engine/resources.h"
#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text.h"
#include "game/core/indicator_handler.h"
#include "game/core/players_manager.h"
#include "game/core/transition_panels_manager.h"
#include "game/localization/drop_down_helper.h"
#include "game/localization/localization_manager.h"
#include "game/progress/players_name_initializer.h"
#include "game/progress/rankings.h"
#include "game/scenes/scenes.h"
#include "test_scenes_fixture.h"

namespace game {
namespace {

using engine::FindByPath;
using engine::GameObject;

// Has no slash at the end, so the callers add one before the child's name.
constexpr const char* kCard = "Canvas/Windows/Rankings/Card";

// Builds a server answer whose positions run on from first, with a second value of 1000 - p that
// falls as the position rises. Page(51, 50, 120, 0) gives Player51 with 949 up to Player100 with
// 900. A count of 0 leaves the list empty but still carries the total.
RootRankings Page(int first, int count, int total, int ownPosition) {
  RootRankings r;
  for (int p = first; p < first + count; ++p) r.Players.push_back({"Player" + std::to_string(p), 1000 - p, p});
  r.totalCount = total;
  r.position = ownPosition;
  r.rating = 77;
  return r;
}

class RankingsWindowTest : public testing::CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    // Skipping here leaves SetUp at once and the test body does not run, so fill may stay null.
    if (!resourcesLoaded) GTEST_SKIP() << "built resources missing";
    LoadLobbyAsReturningPlayer();
    Frames(60 * 4);
    fill = FillRanksRows::Find();
    ASSERT_NE(fill, nullptr);
  }
  // Hands the answer to the handler as if the server had sent it, so no network is needed. The 40
  // frames give the window time to open before anything is read.
  void Show(const RootRankings& answer) {
    fill->OnServerResponce(answer);
    Frames(40);
  }
  // The button has to exist under the card: a wrong name ends in a null pointer, not in a failed
  // check.
  static bool Usable(const char* button) {
    return FindByPath(std::string(kCard) + "/" + button)->GetComponent<engine::Selectable>()->interactable;
  }
  static std::string OwnText(const char* label) {
    return FindByPath(std::string(kCard) + "/OwnLine/" + label)->GetComponent<engine::Text>()->text;
  }
  // Belongs to the loaded scene; the test only borrows it.
  FillRanksRows* fill = nullptr;
};

TEST_F(RankingsWindowTest, PagingFollowsTheTotalCount) {
  struct Case {
    int total, page;
    bool previous, next;
  };
  // Pages count from 0 and hold 50 rows. Previous is usable from page 1 on, Next while (page + 1)
  // * 50 is below the total. A total of 100 therefore ends at page 1, since 100 is not below 100,
  // while 51 needs a second page for a single row.
  for (const Case c :
       {Case{120, 0, false, true}, Case{120, 1, true, true}, Case{120, 2, true, false}, Case{100, 0, false, true},
        Case{100, 1, true, false}, Case{0, 0, false, false}, Case{50, 0, false, false}, Case{51, 0, false, true}}) {
    // The answer does not say which page it is, so the page must be set before it is shown.
    fill->currentPage = c.page;
    // The last page is shorter: total 120 on page 2 starts at position 101 and has 120 - 100 = 20
    // rows. The outer max keeps the count from going below 0.
    Show(Page(c.page * 50 + 1, std::max(0, std::min(50, c.total - c.page * 50)), c.total, 0));
    EXPECT_EQ(Usable("PreviousButton"), c.previous) << c.total << " page " << c.page;
    EXPECT_EQ(Usable("NextButton"), c.next) << c.total << " page " << c.page;
    // Next refuses past the last page, Previous before the first.
    const int before = fill->currentPage;
    // Only the directions that should be refused are clicked, so neither the page nor the rows may
    // change.
    if (!c.next) fill->OnNextClick();
    if (!c.previous) fill->OnPreviousClick();
    EXPECT_EQ(fill->currentPage, before);
    EXPECT_EQ(fill->Rows().size(), static_cast<size_t>(std::max(0, std::min(50, c.total - c.page * 50))));
  }
}

TEST_F(RankingsWindowTest, RowsCirclesOwnLineAndOwnRowColour) {
  PlayersNameInitializer::SaveLocalPlayerName("Player5");
  // "Player2" is someone else of the same name at another position.
  RootRankings answer = Page(1, 6, 6, 5);
  // Index 1 is position 2. Two rows now carry the own name, and only the one whose position
  // matches the answer's own position, 5, may be coloured.
  answer.Players[1].name = "Player5";
  fill->currentPage = 0;
  Show(answer);
  ASSERT_EQ(fill->Rows().size(), 6u);
  EXPECT_EQ(OwnText("Name"), "Player5");
  EXPECT_EQ(OwnText("Position"), "5");
  EXPECT_EQ(OwnText("Rating"), "77");
  const engine::Color circles[] = {fill->ColorCircle1, fill->ColorCircle2, fill->ColorCircle3};
  for (int i = 0; i < 6; ++i) {
    const RankingRow& row = *fill->Rows()[static_cast<size_t>(i)];
    EXPECT_EQ(row.Position->text, std::to_string(i + 1));
    // From the fourth row on the circle is switched off, which is why its colour is compared for
    // the first three only.
    EXPECT_EQ(row.Circle->gameObject()->activeSelf(), i < 3) << i;
    if (i < 3) {
      EXPECT_EQ(row.Circle->color, circles[i]);
    }
    EXPECT_EQ(row.Position->color, i < 3 ? fill->ColorTextRank : engine::Color::White()) << i;
    // Compares two truth values, so it also fails when a foreign row, such as the namesake at
    // index 1, takes the own colour.
    EXPECT_EQ(row.Name->color == fill->ColorNameText, i == 4) << i;  // only the own row at position 5
  }
  EXPECT_TRUE(SaveScreenshot("rankings_en.png"));

  // No position of one's own.
  for (int none : {FillRanksRows::NO_POSITION, 0}) {
    // NO_POSITION and 0 both show a dash. The row count drops from 6 to 3, so an answer replaces
    // the earlier rows instead of adding to them.
    Show(Page(1, 3, 3, none));
    EXPECT_EQ(OwnText("Position"), "-");
    EXPECT_EQ(fill->Rows().size(), 3u);
  }
}

TEST_F(RankingsWindowTest, NoNetworkAndAFailedRequestShowTheirAlertsAndKeepTheRows) {
  auto* panels = TransitionPanelsManager::Instance();
  auto* indicator = IndicatorHandler::Instance();
  fill->currentPage = 0;
  Show(Page(1, 4, 4, 2));
  // Four rows are in place and the window is closed, so the requests below start from a known
  // list.
  panels->HideWindow(FindByPath("Canvas/Windows/Rankings"));
  Frames(30);

  // No network: the alert, no busy indicator, nothing sent.
  fill->ShowRankingData();
  Frames(30);
  EXPECT_TRUE(panels->AlertDialog->activeSelf());
  EXPECT_FALSE(indicator->IsShowning);
  // The first alert is closed so that the second request is judged on its own window.
  panels->HideWindow(panels->AlertDialog.get());
  Frames(30);

  // A request that fails (here: no backend token yet) stops the busy
  // indicator and opens the server-problem window; the rows stay.
  platform::Device::SetNetworkOverride(true);
  fill->ShowRankingData();
  Frames(30);
  EXPECT_TRUE(panels->AlertDialogServerProblem->activeSelf());
  EXPECT_FALSE(indicator->IsShowning);
  // These are the rows of the answer shown at the start, kept through both failed attempts.
  EXPECT_EQ(fill->Rows().size(), 4u);
}

TEST_F(RankingsWindowTest, TheLanguageCodeTakesTheCaptionsColourOfItsSwitch) {
  Show(Page(1, 14, 140, 12));
  const std::string tab = std::string(kCard) + "/Tabs/TabLanguage/";
  auto* code = FindByPath(tab + "LanguageCode")->GetComponent<engine::Text>();
  auto* language = FindByPath(std::string(kCard) + "/Tabs/TabLanguage")->GetComponent<engine::Toggle>();
  auto* all = FindByPath(std::string(kCard) + "/Tabs/TabAll")->GetComponent<engine::Toggle>();
  // Selecting the other switch is what turns the language one off. Going back to true covers the
  // change in both directions, not just the first state.
  for (bool on : {true, false, true}) {
    SCOPED_TRACE(on);
    (on ? language : all)->SetIsOn(true);
    Frames(2);
    // A selected switch shows the caption inside its marker, an unselected one the plain label, so
    // the code is compared with whichever applies.
    const char* caption = on ? "Marker/Label" : "Label";
    EXPECT_EQ(code->color, FindByPath(tab + caption)->GetComponent<engine::Text>()->color);
  }
  // Each switch asks for its list; without network that ends in the alert.
  Frames(40);
  TransitionPanelsManager::Instance()->HideAlertByTap();
  Frames(40);
  // The list is shown afresh after the alert is closed, so the screenshot has rows on it.
  Show(Page(1, 14, 140, 12));
  EXPECT_TRUE(SaveScreenshot("rankings_language_tab.png"));
}

TEST_F(RankingsWindowTest, ScreenshotsInFiveLanguagesShowTheirCodeAndFlag) {
  PlayersNameInitializer::SaveLocalPlayerName("Player12");
  fill->currentPage = 0;
  GameObject* window = FindByPath("Canvas/Windows/Rankings");
  for (Language language : {Language::DE, Language::FIN, Language::RU, Language::TR, Language::IND}) {
    DropDownHelper::Instance()->SelectLanguage(language);
    // The window is closed after each change of language and opened again by the next answer, so
    // the code and flag are read from a freshly opened window.
    TransitionPanelsManager::Instance()->HideWindow(window);
    Frames(30);
    Show(Page(1, 14, 140, 12));  // opens the window again
    ASSERT_TRUE(window->activeSelf());
    const std::string tab = std::string(kCard) + "/Tabs/TabLanguage/";
    EXPECT_EQ(FindByPath(tab + "LanguageCode")->GetComponent<engine::Text>()->text, Languages::Name(language));
    // The sprite is loaded again from the flag's path, for IND Sprites/Settings/Flags/ind. The
    // check relies on LoadSprite giving equal results for the same path.
    EXPECT_EQ(FindByPath(tab + "Flag")->GetComponent<engine::Image>()->sprite,
              engine::Resources::LoadSprite("Sprites/Settings/Flags/" + Languages::Code(language)));
    EXPECT_TRUE(SaveScreenshot("rankings_" + Languages::Code(language) + ".png"));
  }
}

}  // namespace
}  // namespace game
