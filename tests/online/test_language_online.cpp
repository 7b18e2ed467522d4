// Switching the language in a running game end to end: the real program
// against the real server picks German in the settings window; texts change
// at once, the German pictures of the current level above 100 are offered
// and downloaded into their folder, the level opens in German, both stored
// forms and the next session carry the language, the backend lists the
// player under it at once, and a restart keeps it.
// Offline, a language without its pictures says there is no connection.
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/online/online_fixture.h"

namespace online_test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kSettings = "Canvas/Windows/Settings/Card/";
constexpr const char* kDialog = "Canvas/Windows/DialogDownload/Card/";

// A text of the built interface table of a language, its "{0}" filled.
std::string TableText(const std::string& language, const std::string& key, const std::string& value = "") {
  std::ifstream table(fs::path(PICTORA_TEST_ASSETS_DIR) / "text" / (language + ".csv"));
  std::string line;
  while (std::getline(table, line)) {
    if (!line.starts_with(key + ",")) continue;
    std::string text = line.substr(key.size() + 1);
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
    if (const size_t at = text.find("{0}"); at != std::string::npos) text.replace(at, 3, value);
    return text;
  }
  ADD_FAILURE() << "no " << key << " in " << language;
  return {};
}

fs::path Screenshot(const std::string& name) {
  const fs::path dir = fs::path(PICTORA_TEST_CONTENT_DIR).parent_path() / "screenshots";
  fs::create_directories(dir);
  return dir / name;
}

// From the start to the open list of languages in the settings window.
std::string OpenLanguageList() {
  return std::string(
             "wait-until active Canvas/Lobby/PlayButton 30\n"
             "wait 4\n"
             "tap Canvas/Lobby/SettingsButton\n"
             "wait-until active Canvas/Windows/Settings 5\n"
             "wait 0.5\n"
             "tap ") +
         kSettings + "ButtonLanguages\nwait-until active " + kSettings + "DropDown 5\n";
}

class LanguageOnlineTest : public OnlineTest {
 protected:
  void PlayerOnLevel101() {
    // The background download's information window (from level 60 on)
    // was seen before.
    SetPrefs({}, {{"TutorialSteps", 4}, {"current_level", 101}, {"current_language", 10}, {"IsInfoWindowShown", 0}});
  }
};

TEST_F(LanguageOnlineTest, ASwitchChangesTextsLevelPicturesAndSessionAndARestartKeepsIt) {
  StartServer();
  PlayerOnLevel101();
  const std::string german = "German";
  const std::string script =
      "wait-until pref ExpiresIn 900 30\n" + OpenLanguageList() + "screenshot " +
      Screenshot("online_language_list.png").string() + "\ntap " + kSettings + "DropDown/Content/LanguageDE\n" +
      "wait-until text " + kSettings + "ButtonLanguages/TextLanguage DE 5\n" + "expect-inactive " + kSettings +
      "DropDown\n" + "expect-text " + kSettings + "Title " + TableText(german, "settings_title") + "\n" +
      "expect-text Canvas/Lobby/PlayButton/Label " + TableText(german, "lobby_play") + "\n" +
      "expect-text Canvas/Lobby/PlayButton/LevelText " + TableText(german, "level_number", "101") + "\n" +
      // Level 101 has no German pictures yet: its pack is offered.
      "wait-until active " + kDialog + "DownloadButton 30\nwait 0.5\n" + "screenshot " +
      Screenshot("online_language_pack_de.png").string() + "\ntap " + kDialog + "DownloadButton\n" +
      "wait-until inactive Canvas/Windows/DialogDownload 60\nwait 1\n" + "tap Canvas/Lobby/PlayButton\n" +
      "wait-until active Canvas/PanelGamePlay/Letters 20\nwait 2\n" +
      "expect-text Canvas/PanelGamePlay/TopBar/LevelNumber " + TableText(german, "level_number", "101") + "\n" +
      "screenshot " + Screenshot("online_level_101_de.png").string() + "\n" +
      // The backend hears of the switch at once, not at the next start.
      "wait-until pref LanguageSentToServer " + german + " 20\nquit\n";
  GameRun run = RunGame(script);
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(ServerValue("SELECT language FROM players"), german);

  EXPECT_EQ(PrefInt("current_language"), 15);
  EXPECT_EQ(Pref("localization").value_or(""), german);
  for (int i = 0; i < 4; ++i)
    EXPECT_TRUE(fs::exists(gameDataDir() / "de" / ("image_101_" + std::to_string(i) + ".jpg"))) << i;
  // The session opened at the switch is German; the English one it ended
  // is checked on the server after the restart.
  const std::string sessions = Pref("SessionsJson").value_or("");
  const size_t last = sessions.rfind("\"language\":\"");
  EXPECT_EQ(sessions.substr(last, 19), "\"language\":\"German\"") << sessions;

  // A restart keeps German; the finished sessions reach the server.
  GameRun again = RunGame(
      "wait-until active Canvas/Lobby/PlayButton 30\nwait 1\n"
      "expect-text Canvas/Lobby/PlayButton/Label " +
      TableText(german, "lobby_play") + "\nexpect-text " + kSettings + "ButtonLanguages/TextLanguage DE\n" +
      scripts::SettleAndQuit());
  ASSERT_EQ(again.status, 0) << again.output;
  EXPECT_EQ(PrefInt("current_language"), 15);
  EXPECT_EQ(ServerValue("SELECT language FROM sessions ORDER BY start_date, session_id LIMIT 1"), "English");
  EXPECT_NE(ServerValue("SELECT count(*) FROM sessions WHERE language = 'German'"), "0");
  EXPECT_EQ(ServerValue("SELECT language FROM players"), german);
}

TEST_F(LanguageOnlineTest, OfflineALanguageWithoutItsPicturesSaysThereIsNoConnection) {
  StartServer();
  PlayerOnLevel101();
  GameOptions offline;
  offline.offline = true;
  const std::string script = OpenLanguageList() + "tap " + kSettings + "DropDown/Content/LanguageRU\n" +
                             "wait-until active " + kDialog + "OkButton 10\nwait 0.5\n" + "expect-text " + kDialog +
                             "Message " + TableText("Russian", "download_language_no_internet") + "\n" +
                             "expect-inactive " + kDialog + "DownloadButton\n" + "screenshot " +
                             Screenshot("online_language_offline_ru.png").string() + "\nquit\n";
  GameRun run = RunGame(script, 90, offline);
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(PrefInt("current_language"), 30);
  EXPECT_EQ(Pref("localization").value_or(""), "Russian");
}

}  // namespace
}  // namespace online_test
