// The language picker of the settings window on the real main scene: a tap
// on an entry switches texts, words, button, flag, list order and session;
// the current language changes nothing but the photo check; a running
// download keeps its language; the remove-letters lesson comes again on the
// new word; a Ukrainian device starts in Russian. Screenshots of the open
// list and of screens in long languages.
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "engine/resources.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/scroll_rect.h"
#include "game/content/updates_manager.h"
#include "game/localization/drop_down_helper.h"
#include "game/localization/text_localization.h"
#include "game/progress/session_manager.h"
#include "test_gameplay_fixture.h"

namespace game {
namespace {

constexpr const char* kSettings = "Canvas/Windows/Settings/Card/";

class LanguageSelectionTest : public testing::GameplayTest {
 protected:
  void SetUp() override {
    GameplayTest::SetUp();
    PICTORA_REQUIRE_RESOURCES(resourcesLoaded);
  }
  // The settings window with the list open.
  void OpenList() {
    Panels()->ShowWindow(Find("Canvas/Windows/Settings"));
    Frames(30);
    Tap(Find(std::string(kSettings) + "ButtonLanguages"));
    Frames(2);
    ASSERT_TRUE(Active(std::string(kSettings) + "DropDown"));
    ASSERT_FALSE(Active(std::string(kSettings) + "ButtonLanguages"));
  }
  engine::GameObject* Entry(Language language) {
    return Find(std::string(kSettings) + "DropDown/Content/Language" + Languages::Name(language));
  }
  // Scrolls the list to the entry, then taps it.
  void TapEntry(Language language) {
    engine::GameObject* entry = Entry(language);
    auto* scroll = Find(std::string(kSettings) + "DropDown")->GetComponent<engine::ScrollRect>();
    const auto last = static_cast<float>(entry->parent()->childCount() - 1);
    scroll->SetVerticalNormalizedPosition(1 - static_cast<float>(entry->GetSiblingIndex()) / last);
    Frames(2);
    Tap(entry);
    Frames(2);
  }
  static std::string DialogKey() {
    return Find("Canvas/Windows/DialogDownload/Card/Message")->GetComponent<TextLocalization>()->Key();
  }
  static std::string Label(const std::string& path) { return Find(path)->GetComponent<engine::Text>()->text; }
  // The languages of the stored session records, oldest first.
  static std::vector<std::string> SessionLanguages() {
    std::vector<std::string> out;
    const auto data = nlohmann::json::parse(Stored(SessionManager::SESSIONS_JSON_KEY), nullptr, false);
    if (data.is_object())
      for (const auto& record : data["AllSessionsInfo"]) out.push_back(record.value("language", ""));
    return out;
  }
};

TEST_F(LanguageSelectionTest, ATappedLanguageSwitchesTextsWordsButtonListAndSession) {
  ReturningPlayer(12);
  OpenLobby();
  SessionManager::Instance();
  Frames(2);
  platform::PlayerPrefs::SetString(PlayersManager::CURRENT_GUESS_LETTERS_KEY, "[1,2]");
  const std::string englishPlay = Label("Canvas/Lobby/PlayButton/Label");
  OpenList();
  TapEntry(Language::IND);

  // The button, its flag, the list closed with the language at its head.
  EXPECT_FALSE(Active(std::string(kSettings) + "DropDown"));
  EXPECT_EQ(Label(std::string(kSettings) + "ButtonLanguages/TextLanguage"), "IND");
  EXPECT_EQ(Find(std::string(kSettings) + "ButtonLanguages/ImageFlag")->GetComponent<engine::Image>()->sprite,
            engine::Resources::LoadSprite("Sprites/Settings/Flags/ind"));
  engine::GameObject* content = Find(std::string(kSettings) + "DropDown/Content");
  EXPECT_EQ(content->GetChild(0), Entry(Language::IND));
  for (Language l : Languages::All) EXPECT_EQ(Entry(l)->Find("Marker")->activeSelf(), l == Language::IND);
  EXPECT_EQ(CountLogs("SelectLanguage IND"), 1u);

  // Both stored forms; the texts of the lobby at once; the words and a
  // level with no letters of the old word.
  EXPECT_EQ(StoredInt(PlayersManager::CURRENT_LANGUAGE_KEY), 20);
  EXPECT_EQ(Stored(LocalizationManager::LOCALIZATION_KEY), "Indonesian");
  EXPECT_EQ(Label("Canvas/Lobby/PlayButton/Label"), LocalizationManager::GetTextByKey("lobby_play"));
  EXPECT_NE(Label("Canvas/Lobby/PlayButton/Label"), englishPlay);
  const std::string level = Label("Canvas/Lobby/PlayButton/LevelText");
  EXPECT_EQ(level, TextLocalization::ReplaceParams(LocalizationManager::GetTextByKey("level_number"), {"12"}));
  EXPECT_FALSE(platform::PlayerPrefs::HasKey(PlayersManager::CURRENT_GUESS_LETTERS_KEY));
  std::string indonesian;
  if (auto text = engine::Resources::LoadText(WordsDataManager::WORDS_RESOURCE)) {
    std::unordered_map<std::string, std::string> words;
    WordsDataManager::PutWords(words, "Indonesian", *text, true);
    indonesian = words["12"];
  }
  ASSERT_FALSE(indonesian.empty());
  EXPECT_EQ(WordsDataManager::Instance()->AllWords["12"], indonesian);
  Panels()->HideWindow(Find("Canvas/Windows/Settings"));
  Frames(30);
  Panels()->StartGame(false);
  Frames(20);
  EXPECT_EQ(Game()->Answer(), indonesian);

  // The open session ended in English; the next one is in Indonesian.
  const auto sessions = SessionLanguages();
  ASSERT_GE(sessions.size(), 2u);
  EXPECT_EQ(sessions[sessions.size() - 2], "English");
  EXPECT_EQ(sessions.back(), "Indonesian");
  EXPECT_TRUE(SessionManager::Instance()->IsSessionStarted);
}

TEST_F(LanguageSelectionTest, TheCurrentLanguageClosesTheListAndStillChecksThePhotos) {
  ReturningPlayer(150);  // photos from the backend, none on the device, no network
  OpenLobby();
  OpenList();
  TapEntry(Language::EN);
  EXPECT_FALSE(Active(std::string(kSettings) + "DropDown"));
  EXPECT_TRUE(Active(std::string(kSettings) + "ButtonLanguages"));
  EXPECT_EQ(CountLogs("SelectLanguage"), 0u);
  EXPECT_FALSE(platform::PlayerPrefs::HasKey(PlayersManager::CURRENT_LANGUAGE_KEY));
  Frames(30);
  EXPECT_TRUE(Active("Canvas/Windows/DialogDownload"));
  EXPECT_EQ(DialogKey(), "download_language_no_internet");
  EXPECT_TRUE(Active("Canvas/Windows/DialogDownload/Card/OkButton"));
}

TEST_F(LanguageSelectionTest, TheBackKeyClosesTheListWithTheWindow) {
  ReturningPlayer(12);
  OpenLobby();
  OpenList();
  PressBack();
  Frames(30);
  EXPECT_FALSE(Find(std::string(kSettings) + "DropDown")->activeSelf());
  EXPECT_TRUE(Find(std::string(kSettings) + "ButtonLanguages")->activeSelf());
  EXPECT_FALSE(Active("Canvas/Windows/Settings"));
}

TEST_F(LanguageSelectionTest, ANewLanguageWithoutItsPhotosAndWithoutNetworkSaysSo) {
  ReturningPlayer(150);
  OpenLobby();
  OpenList();
  TapEntry(Language::FIN);
  Frames(30);
  EXPECT_EQ(StoredInt(PlayersManager::CURRENT_LANGUAGE_KEY), static_cast<int>(Language::FIN));
  EXPECT_TRUE(Active("Canvas/Windows/DialogDownload"));
  EXPECT_EQ(DialogKey(), "download_language_no_internet");
  EXPECT_FALSE(Active("Canvas/Windows/DialogDownload/Card/DownloadButton"));
}

// (The dialog it opens again shows the running download's own list; the
// online download tests hold a real download for that.)
TEST_F(LanguageSelectionTest, ATapDuringADownloadKeepsTheLanguage) {
  ReturningPlayer(150);
  OpenLobby();
  UpdatesManager::Instance()->IsDownloadInProcess = true;
  OpenList();
  TapEntry(Language::RU);
  Frames(30);
  EXPECT_EQ(LocalizationManager::Localization(), "English");
  EXPECT_FALSE(platform::PlayerPrefs::HasKey(PlayersManager::CURRENT_LANGUAGE_KEY));
  EXPECT_EQ(CountLogs("SelectLanguage"), 0u);
  EXPECT_EQ(Label(std::string(kSettings) + "ButtonLanguages/TextLanguage"), "EN");
  UpdatesManager::Instance()->IsDownloadInProcess = false;
}

TEST_F(LanguageSelectionTest, TheRemoveLettersLessonComesAgainOnTheNewWord) {
  struct Case {
    TutorialStep before, after;
    bool lifted;  // the reveal-letter choice goes under the lesson's dimming
  };
  ReturningPlayer(0);
  OpenLobby();
  Language next = Language::DE;
  for (const Case c : {Case{TutorialStep::HINTS_REVEAL, TutorialStep::HINTS_REMOVE, true},
                       Case{TutorialStep::PRECOMPLETED, TutorialStep::HINTS_REMOVE, true},
                       Case{TutorialStep::HINTS_REMOVE, TutorialStep::HINTS_REMOVE, false},
                       Case{TutorialStep::LETTERS_IN_ROW, TutorialStep::LETTERS_IN_ROW, false},
                       Case{TutorialStep::COMPLETED, TutorialStep::COMPLETED, false}}) {
    SCOPED_TRACE(std::string(EnumUtil::ToString(c.before)));
    auto* canvas = TutorialManager::Existing()->RevealLetterItem->GetComponent<engine::Canvas>();
    canvas->sortingOrder = 4;
    TutorialManager::SaveTutorialProgress(c.before);
    DropDownHelper::Instance()->SelectLanguage(next);
    next = next == Language::DE ? Language::EN : Language::DE;
    EXPECT_EQ(TutorialManager::GetCurrentTutorialStep(), c.after);
    EXPECT_EQ(canvas->sortingOrder, c.lifted ? 5 : 4);
  }
}

TEST_F(LanguageSelectionTest, AUkrainianDeviceStartsInRussian) {
  const char* was = std::getenv("LC_ALL");
  const std::string saved = was ? was : "";
  ::setenv("LC_ALL", "uk_UA.UTF-8", 1);
  ReturningPlayer(12);
  ASSERT_TRUE(engine::SceneManager::LoadScene(LOBBY_SCENE));  // a fresh install: no "localization" stored
  Frames(6);
  if (was)
    ::setenv("LC_ALL", saved.c_str(), 1);
  else
    ::unsetenv("LC_ALL");
  EXPECT_EQ(Stored(LocalizationManager::LOCALIZATION_KEY), "Ukrainian");
  EXPECT_EQ(LocalizationManager::Localization(), "Russian");
  EXPECT_EQ(PlayersManager::GetCurrentLanguage(), Language::RU);
  EXPECT_EQ(static_cast<int>(PlayersManager::GetCurrentLanguage()), 30);
  EXPECT_EQ(Label(std::string(kSettings) + "ButtonLanguages/TextLanguage"), "RU");
  EXPECT_EQ(Find(std::string(kSettings) + "DropDown/Content")->GetChild(0), Entry(Language::RU));
}

TEST_F(LanguageSelectionTest, ScreenshotsOfTheListAndOfLongLanguages) {
  ReturningPlayer(12);
  OpenLobby();
  Frames(60);
  OpenList();
  Shot("settings_languages_en.png");
  for (Language language : {Language::DE, Language::FIN, Language::RU, Language::TR, Language::IND}) {
    const std::string code = Languages::Code(language);
    if (!Active(std::string(kSettings) + "DropDown")) OpenList();  // the first is open already
    TapEntry(language);
    Frames(30);
    Shot("settings_" + code + ".png");
    Tap(Find(std::string(kSettings) + "ButtonLanguages"));
    Frames(2);
    Shot("settings_languages_" + code + ".png");
    Tap(Find(std::string(kSettings) + "CloseButton"));  // closes the list with the window
    Frames(30);
    EXPECT_FALSE(Find(std::string(kSettings) + "DropDown")->activeSelf());
    Shot("lobby_" + code + ".png");
    Panels()->StartGame(false);
    Frames(40);
    Shot("level_" + code + ".png");
    Panels()->CloseGame();
    Frames(40);
  }
}

}  // namespace
}  // namespace game
