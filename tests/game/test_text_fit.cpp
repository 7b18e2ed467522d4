// No clipped text: in each of the thirteen languages, every label of the
// lobby, the game panel and every window fits its rectangle at the sizes it
// allows (its best-fit range, its wrapping), at the reference size, at the
// default window's scale and at 720 pixels wide. A label whose key or text
// changes with the state it shows is checked with each of them.
#include <regex>
#include <sstream>

#include "engine/ui/text.h"
#include "game/achievements/achievement_wire.h"
#include "game/achievements/fill_achievements.h"
#include "game/core/transition_panels_manager.h"
#include "game/localization/drop_down_helper.h"
#include "game/localization/localization_manager.h"
#include "game/localization/text_localization.h"
#include "game/progress/rankings.h"
#include "test_scenes_fixture.h"

namespace game {
namespace {

using engine::FindByPath;
using engine::GameObject;

// Wide sample values for the numbers the game puts into "{0}", "{1}".
const std::regex kPlaceholder(R"(\{[0-9]+\})");
constexpr const char* kSampleNumber = "888";

// A name of the longest length the name dialog takes, in wide letters.
const std::string kLongestName(20, 'W');

// Labels whose text depends on the state they show: a pattern of their
// path and the keys or texts (prizes, counts, countdowns, names) each state
// puts in. Each pattern must match some label.
struct StateTexts {
  std::regex path;
  std::vector<std::string> keys;
  std::vector<std::string> texts;
};
const std::vector<StateTexts>& StateDependentTexts() {
  static const std::vector<StateTexts> all = {
      {std::regex("DialogDownload/Card/Message$"),
       {"download_levels", "download_language", "download_description_nointernet", "download_language_no_internet"},
       {}},
      {std::regex("ImageBottom/Text$"),
       {"completed_button", "best_reward_button", "comming_soon_button"},
       {"23:59:59"}},
      {std::regex("DailyRewardConfirmScreen/Card/Reward/RewardValue$"),
       {"coins", "hint_button", "hints", "hints_2"},
       {}},
      {std::regex("DailyRewardConfirmScreen/Card/RewardKind$"), {"hint_reveal_letter", "hint_remove_letters"}, {}},
      // The level's prize: a regular level's and the daily level's.
      {std::regex("PrizeForLevel/PrizeText$"), {}, {"+4", "+16"}},
      {std::regex("WinScreen/Card/RewardContent/Prize/PrizeText$"), {}, {"+4", "+16"}},
      {std::regex("CoinsText$"), {}, {"99999"}},
      {std::regex("FreeHintsCount/Count$"), {}, {"88"}},
      {std::regex("Achievements/.*/Prize/Amount$"), {}, {"888"}},
      {std::regex("DialogDownload/Card/.*Percent$"), {}, {"100%"}},
      // Countdowns to the next day.
      {std::regex("DailyButton/Countdown/Text$"), {}, {"23:59:59"}},
      {std::regex("Quest/Timer/Countdown$"), {}, {"23:59:59"}},
      // The player's name and the other players' rows.
      {std::regex("Settings/Card/PlayerName/NameText$"), {}, {kLongestName, "PLAYER944278"}},
      {std::regex("DialogName/Card/NameInput/Text$"), {}, {kLongestName}},
      {std::regex("DialogName/Card/NameInput/Placeholder$"), {"name_hint"}, {"PLAYER944278"}},
      {std::regex("DialogName/Card/NameLimit$"), {}, {"20 / 20"}},
      {std::regex("Rankings/.*/Row[0-9]+/Name$"), {}, {kLongestName}},
      {std::regex("Rankings/.*/Row[0-9]+/Position$"), {}, {"88888"}},
      {std::regex("Rankings/.*/Row[0-9]+/Rating$"), {}, {"888888"}},
  };
  return all;
}

std::string Localized(const std::string& key, const std::vector<std::string>& params) {
  std::string text = TextLocalization::ReplaceParams(LocalizationManager::GetTextByKey(key), params);
  return std::regex_replace(TextLocalization::ConvertText(text), kPlaceholder, kSampleNumber);
}

struct Misfit {
  std::string path, key, text;
  float scale = 1, width = 0, height = 0;
  engine::Vec2 box;
};

// Whether `text` fits the label's rectangle when drawn at `scale` pixels
// per canvas unit; the label keeps its own text.
bool Fits(engine::Text& label, const std::string& text, float scale, Misfit& misfit) {
  const engine::Vec2 box = label.rectTransform().rect().size() * scale;
  const std::string own = label.text;
  label.text = text;
  const engine::TextLayout layout = label.Layout(scale, box);
  label.text = own;
  constexpr float kSlack = 1;  // a pixel of rounding
  misfit.scale = scale;
  misfit.width = layout.width;
  misfit.height = layout.height;
  misfit.box = box;
  return !layout.brokeWords && layout.width <= box.x + kSlack && layout.height <= box.y + kSlack;
}

// Every label under `root` (shown or not) that does not fit at one of the
// scales, with the texts of its keys.
// `matched` counts the labels each state pattern matched.
std::vector<Misfit> MisfitsUnder(GameObject* root, float windowScale, std::vector<int>& matched) {
  std::vector<Misfit> out;
  const auto& states = StateDependentTexts();
  for (engine::Text* label : root->GetComponentsInChildren<engine::Text>(true)) {
    const std::string path = label->gameObject()->Path();
    std::vector<std::pair<std::string, std::string>> shown;  // key, text
    auto* localization = label->gameObject()->GetComponent<TextLocalization>();
    const std::vector<std::string> params = localization ? localization->ParamsForReplace : std::vector<std::string>{};
    const StateTexts* state = nullptr;
    for (size_t i = 0; i < states.size() && !state; ++i)
      if (std::regex_search(path, states[i].path)) {
        state = &states[i];
        ++matched[i];
      }
    if (state) {
      for (const std::string& key : state->keys) shown.emplace_back(key, Localized(key, params));
      for (const std::string& text : state->texts) shown.emplace_back("", text);
    } else if (localization && !localization->Key().empty()) {
      shown.emplace_back(localization->Key(), Localized(localization->Key(), params));
    } else if (label->gameObject()->activeInHierarchy() && !label->text.empty()) {
      shown.emplace_back("", label->text);
    }
    for (const auto& [key, text] : shown) {
      for (float scale : {1.f, windowScale, 720.f / 1080}) {
        Misfit m;
        m.path = path;
        m.key = key;
        m.text = text;
        if (!Fits(*label, text, scale, m)) {
          out.push_back(m);
          break;
        }
      }
    }
  }
  return out;
}

AchievementInfo Achievement(int id) {
  AchievementInfo a;
  a.ID = id;
  a.AchievementType = static_cast<AchievementType>(id);
  a.DescriptionKey = "achievement_" + std::to_string(id);
  a.CurrentValue = 5;
  a.TargetValuesStages = {10, 200, 5000};
  a.PrizesForStageCompletition = {25, 60, 150};
  a.BenefitTypes = std::vector<BenefitType>(3, BenefitType::COINS);
  a.StageCompletedByProgress = 1;
  return a;
}

class TextFitTest : public testing::CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    if (!resourcesLoaded) GTEST_SKIP() << "built resources missing";
    LoadLobbyAsReturningPlayer();
    Frames(60 * 4);  // the splash overlay has faded out
    windowScale = FindByPath("Canvas")->rectTransform().canvasScaleFactor();
  }

  // The rows that the windows fill from backend answers.
  static void FillLists() {
    std::vector<AchievementInfo> all;
    for (int id : {2, 3, 4, 5, 7, 8, 9, 10, 11}) all.push_back(Achievement(id));
    if (auto* achievements = FillAchievements::Find()) achievements->ShowData(all);
    RootRankings page;
    for (int p = 1; p <= 5; ++p) page.Players.push_back({"Player" + std::to_string(p), 1000 - p, p});
    page.totalCount = 5;
    page.position = 3;
    if (auto* rankings = FillRanksRows::Find()) rankings->OnServerResponce(page);
  }

  // Misfits of the lobby, the game panel and every window, each shown in
  // turn so that its layout is the one it is drawn with.
  std::vector<Misfit> MisfitsOfEveryScreen() {
    std::vector<Misfit> all;
    auto add = [&](GameObject* root) {
      for (Misfit& m : MisfitsUnder(root, windowScale, matched)) all.push_back(std::move(m));
    };
    add(FindByPath("Canvas/Lobby"));
    auto* panels = TransitionPanelsManager::Instance();
    panels->StartGameImmediately();
    Frames(30);
    add(FindByPath("Canvas/PanelGamePlay"));
    panels->CloseGame();
    Frames(30);
    FillLists();
    GameObject* windows = FindByPath("Canvas/Windows");
    for (const auto& child : windows->children()) {
      GameObject* window = child.get();
      if (window->name == "LockWindowUpper" || window->name == "LightDecoration") continue;
      const bool was = window->activeSelf();
      window->SetActive(true);
      if (window->name == "Settings") DropDownHelper::Instance()->EnableDropDown(true);
      Frames(2);
      add(window);
      window->SetActive(was);
    }
    return all;
  }

  float windowScale = 0.5f;
  std::vector<int> matched = std::vector<int>(StateDependentTexts().size());
};

TEST_F(TextFitTest, EveryLabelFitsInEveryLanguage) {
  std::ostringstream report;
  int misfits = 0;
  for (Language language : Languages::All) {
    DropDownHelper::Instance()->SelectLanguage(language);
    Frames(3);
    ASSERT_EQ(LocalizationManager::Localization(), Languages::SystemName(language));
    for (const Misfit& m : MisfitsOfEveryScreen()) {
      ++misfits;
      report << Languages::SystemName(language) << "  " << m.path << "  key '" << m.key << "'  \"" << m.text
             << "\": " << m.width << " x " << m.height << " in " << m.box.x << " x " << m.box.y << " at scale "
             << m.scale << "\n";
    }
  }
  EXPECT_EQ(misfits, 0) << report.str();
  for (size_t i = 0; i < matched.size(); ++i) EXPECT_GT(matched[i], 0) << "state pattern " << i << " matched no label";
}

}  // namespace
}  // namespace game
