// The rankings window end to end: players seeded through the server's own
// API, the real program paging through the list and switching to the
// current language's list, checked against the server's answers.
#include <httplib.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <tuple>

#include "tests/online/online_fixture.h"

namespace online_test {
namespace {

using nlohmann::json;

constexpr int kSeeded = 120;
constexpr int kOwnLevel = 101;  // between seeded levels 100 and 102: no tie

class RankingsOnlineTest : public OnlineTest {
 protected:
  std::string SignInSeed() {
    auto [status, body] = ServerPost("/identity/anonymous", {});
    EXPECT_EQ(status, 200) << body;
    const std::string idToken = json::parse(body).value("idToken", "");
    std::tie(status, body) =
        ServerPost("/auth/token", {{"clientId", "pictora-desktop"}, {"idToken", idToken}, {"udid", "seed-device"}});
    EXPECT_EQ(status, 200) << body;
    return json::parse(body).value("accessToken", "");
  }

  int PostJson(const std::string& path, const std::string& body, const std::string& token) {
    httplib::Client client("127.0.0.1", ServerPort());
    auto answer = client.Post(path, {{"Authorization", "Bearer " + token}}, body, "application/json");
    return answer ? answer->status : 0;
  }

  void PlaySession(const std::string& token, const std::string& language) {
    json s = {{"id", 1},
              {"clientVersion", 125},
              {"deviceInfo", "desktop"},
              {"osInfo", "Linux"},
              {"sessionStartDate", 1000},
              {"sessionDuration", 60},
              {"timeZoneUTC", "+00:00"},
              {"completedLevels", json::array()},
              {"hintsRevealOnLevels", json::array()},
              {"hintsRemoveOnLevels", json::array()},
              {"hintsRevealCount", 0},
              {"hintsRemoveCount", 0},
              {"balance", 0},
              {"language", language}};
    ASSERT_EQ(PostJson("/pictoraQuest/session/add", json::array({s}).dump(), token), 200);
  }

  // Seed i (1..120) at level 2i, English when odd and Russian when even.
  void SeedPlayers() {
    for (int i = 1; i <= kSeeded; ++i) {
      const std::string token = SignInSeed();
      char name[16];
      std::snprintf(name, sizeof name, "Seed%03d", i);
      ASSERT_EQ(ServerPost("/player/update", {{"name", name}}, token).first, 200);
      json progress = {{"CurrentLevel", 2 * i}, {"Coins", 0},        {"RevealHints", 0},     {"RemoveHints", 0},
                       {"EnteredInGameDay", 0}, {"OpenedQuest", ""}, {"CompletedQuest", ""}, {"DaysInRow", 0}};
      ASSERT_EQ(PostJson("/player/set-progress", progress.dump(), token), 200);
      PlaySession(token, i % 2 ? "English" : "Russian");
    }
  }

  // The server's answer for the game's own player.
  json ServerRanking(int page, const std::string& language) {
    std::map<std::string, std::string> form = {{"page", std::to_string(page)}, {"pageSize", "50"}};
    if (!language.empty()) form["language"] = language;
    auto [status, body] = ServerPost("/pictoraQuest/rating/player-rating-list", form, Secret("BackToken").value_or(""));
    EXPECT_EQ(status, 200) << body;
    return json::parse(body, nullptr, false);
  }
};

constexpr const char* kWindow = "Canvas/Windows/Rankings/Card/";

// Checks that the window's rows are the rows of the server's answer, in its
// order, with the circles of the top three.
std::string ExpectRows(const json& answer) {
  std::string lines;
  int row = 0;
  for (const json& player : answer["Players"]) {
    const std::string at = std::string(kWindow) + "List/Content/Row" + std::to_string(++row) + "/";
    const int position = player.value("position", 0);
    lines += "expect-text " + at + "Name " + player.value("name", "") + "\n";
    lines += "expect-text " + at + "Position " + std::to_string(position) + "\n";
    lines += "expect-text " + at + "Rating " + std::to_string(player.value("rating", 0)) + "\n";
    lines += std::string(position <= 3 ? "expect-active " : "expect-inactive ") + at + "Circle\n";
  }
  const std::string own = std::to_string(answer.value("position", 0));
  lines += "expect-text " + std::string(kWindow) + "OwnLine/Position " + own + "\n";
  lines += "expect-text " + std::string(kWindow) + "OwnLine/Rating " + std::to_string(answer.value("rating", 0)) + "\n";
  return lines;
}

// Waits until the window shows the answer's first row, then checks them all.
std::string ShowsPage(const json& answer) {
  const std::string first = answer["Players"].at(0).value("name", "");
  return "wait-until text " + std::string(kWindow) + "List/Content/Row1/Name " + first + " 20\nwait 1\n" +
         ExpectRows(answer);
}

std::string Paging(bool previous, bool next) {
  return std::string("wait-until ") + (previous ? "interactable " : "not-interactable ") + kWindow +
         "PreviousButton 5\nwait-until " + (next ? "interactable " : "not-interactable ") + kWindow + "NextButton 5\n";
}

TEST_F(RankingsOnlineTest, PagesFollowTheServersOrderWithTheOwnRowAndTheLanguageList) {
  // The seeds sign in and climb within seconds, as no person could: the
  // limits that stop that are off here.
  ServerOptions options;
  options.extraArgs = {"--rate-identities", "0", "--levels-per-minute", "0"};
  StartServer(options);
  SeedPlayers();
  // A player past the tutorial at level 101, in English.
  // The background download's information window (shown once from level
  // 60 on) would keep the answer from opening the window: already seen.
  SetPrefs({},
           {{"TutorialSteps", 4}, {"current_level", kOwnLevel}, {"current_language", 10}, {"IsInfoWindowShown", 0}});
  GameRun first = RunGame(scripts::SettleAndQuit());
  ASSERT_EQ(first.status, 0) << first.output;
  PlaySession(Secret("BackToken").value_or(""), "English");
  const std::string own = Pref("SaveLocalPlayerName").value_or("");
  ASSERT_FALSE(own.empty());
  EXPECT_EQ(ServerValue("SELECT language FROM players WHERE name = ?", {own}), "English");

  // The server's view: 121 players, the own player 71st overall, 36th of
  // the 61 English players.
  std::vector<json> pages;
  for (int page = 0; page < 3; ++page) pages.push_back(ServerRanking(page, ""));
  ASSERT_EQ(pages[0].value("totalCount", 0), kSeeded + 1);
  ASSERT_EQ(pages[0].value("position", 0), 71);
  ASSERT_EQ(pages[1]["Players"][20]["name"], own);
  ASSERT_EQ(pages[2]["Players"].size(), 21u);
  const json english = ServerRanking(0, "English");
  ASSERT_EQ(english.value("totalCount", 0), 61);
  ASSERT_EQ(english.value("position", 0), 36);
  ASSERT_EQ(english["Players"].size(), 50u);
  // Only English players: the seeds of odd numbers and the own player.
  for (const json& player : english["Players"]) {
    const std::string name = player.value("name", "");
    EXPECT_TRUE(name == own || (name.starts_with("Seed") && std::stoi(name.substr(4)) % 2 == 1)) << name;
  }

  const auto shotsDir = std::filesystem::path(PICTORA_TEST_CONTENT_DIR).parent_path() / "screenshots";
  std::filesystem::create_directories(shotsDir);
  const std::string shots = shotsDir.string() + "/";
  const std::string w = kWindow;
  const std::string script =
      "wait-until active Canvas/Lobby/Buttons/RankingsButton 30\nwait 1\n"
      "tap Canvas/Lobby/Buttons/RankingsButton\nwait-until active Canvas/Windows/Rankings 20\n" +
      ShowsPage(pages[0]) + "expect-text " + w + "OwnLine/Name " + own + "\n" + "expect-text " + w +
      "Tabs/TabLanguage/LanguageCode EN\n" + Paging(false, true) + "screenshot " + shots + "rankings-page0.png\n" +
      "tap " + w + "NextButton\n" + ShowsPage(pages[1]) + Paging(true, true) + "screenshot " + shots +
      "rankings-page1.png\n" + "tap " + w + "NextButton\n" + ShowsPage(pages[2]) + Paging(true, false) + "tap " + w +
      "Tabs/TabLanguage\n" + ShowsPage(english) + Paging(false, true) + "expect-active " + w +
      "Tabs/TabLanguage/Marker\n" + "expect-inactive " + w + "Tabs/TabAll/Marker\n" + "screenshot " + shots +
      "rankings-language.png\n" + "tap " + w + "Tabs/TabAll\n" + ShowsPage(pages[0]) + Paging(false, true) + "quit\n";
  GameRun run = RunGame(script);
  EXPECT_EQ(run.status, 0) << run.output;
}

}  // namespace
}  // namespace online_test
