// Interface text tables, labels, localized images and the system language.
#include <fstream>

#include "engine/resources.h"
#include "engine/ui/graphic.h"
#include "engine/ui/text.h"
#include "game/content/files_localization_manager.h"
#include "game/core/language.h"
#include "game/core/players_manager.h"
#include "game/localization/localization_manager.h"
#include "game/localization/text_localization.h"
#include "test_scenes_fixture.h"
#include "tests/platform/test_support.h"

namespace game {
namespace {

namespace fs = std::filesystem;

// A resource folder of our own tables.
class LocalizationTest : public testing::CoreTest {
 protected:
  // The folder lies beside the test's data folder and takes its name plus "-assets". The base runs
  // first because the path is built from dataDir_.
  void SetUp() override {
    CoreTest::SetUp();
    assets_ = dataDir_.parent_path() / (dataDir_.filename().string() + "-assets");
    fs::create_directories(assets_);
  }
  // The resource root is global state, so it goes back to the shared assets before the folder it
  // points at is deleted. Passing an error_code keeps a failed deletion from throwing.
  void TearDown() override {
    engine::Resources::SetRoot(testing::AssetsDir());
    std::error_code ec;
    fs::remove_all(assets_, ec);
    CoreTest::TearDown();
  }
  // Writes each text to a numbered file and lists it in manifest.json under its resource path,
  // then makes the folder the resource root. Two entries give
  // {"Localization/English":"f0.txt","Localization/Russian":"f1.txt"}. The paths go into the JSON
  // unescaped, so they must not hold quotes or backslashes.
  void Resources(const std::vector<std::pair<std::string, std::string>>& files) {
    std::string manifest = "{";
    int n = 0;
    for (const auto& [path, text] : files) {
      const std::string file = "f" + std::to_string(n++) + ".txt";
      // The temporary stream closes at the end of the statement, so the text is on disk before the
      // root is read.
      std::ofstream(assets_ / file, std::ios::binary) << text;
      // n has already been raised for this entry, so it is 1 for the first one and the comma
      // appears from the second on.
      manifest += std::string(n > 1 ? "," : "") + "\"" + path + "\":\"" + file + "\"";
    }
    std::ofstream(assets_ / "manifest.json") << manifest + "}";
    ASSERT_TRUE(engine::Resources::SetRoot(assets_.string()));
  }
  fs::path assets_;
};

// The table packs one case into each row. "skip,,Second" passes over the empty cell,
// "twice,First,Second" has a surplus cell in the same row, and "again" comes back in a later row.
// The last two keep the first text and log the same kind of message.
TEST_F(LocalizationTest, TheFirstNonEmptyCellAfterTheKeyIsTakenAndRepeatsAreLoggedOnce) {
  const auto table = LocalizationManager::ParseTable(
      "key,English\ngreeting,Hello\nskip,,Second\ntwice,First,Second\nagain,A\nagain,B\n,orphan\nblank,\n");
  EXPECT_EQ(table.at("greeting"), "Hello");
  EXPECT_EQ(table.at("skip"), "Second");
  EXPECT_EQ(table.at("twice"), "First");
  EXPECT_EQ(table.at("again"), "A");
  EXPECT_EQ(table.count("key"), 0u);  // the header never becomes a key
  // A key with nothing but empty cells gets no entry at all, rather than an empty text.
  EXPECT_EQ(table.count("blank"), 0u);
  EXPECT_EQ(CountLogs("Key twice already exist"), 1u);
  EXPECT_EQ(CountLogs("Key again already exist"), 1u);
}

TEST_F(LocalizationTest, UkrainianFallsBackToRussianWhileThePreferenceKeepsUkrainian) {
  Resources({{"Localization/English", "key,English\nhello,Hello\n"},
             {"Localization/Russian", "key,Russian\nhello,Привет\n"}});
  int switches = 0;
  LocalizationManager::OnChangeLocalization.Subscribe([&] { ++switches; });
  LocalizationManager::SetLocalization("Ukrainian");
  EXPECT_EQ(LocalizationManager::Localization(), "Russian");
  EXPECT_EQ(LocalizationManager::GetTextByKey("hello"), "Привет");
  // The preference stores what was asked for, not the table that was found, so the two differ
  // after a fallback.
  EXPECT_EQ(platform::PlayerPrefs::GetString("localization"), "Ukrainian");
  EXPECT_EQ(switches, 2);  // the fallback and the request
  // The player's language follows the table in use, not the stored preference.
  EXPECT_EQ(PlayersManager::Instance()->GetCurrentLanguage(), Language::RU);
  // Any other language without a table ends at English.
  LocalizationManager::SetLocalization("Klingon");
  EXPECT_EQ(LocalizationManager::Localization(), "English");
  EXPECT_EQ(LocalizationManager::GetTextByKey("hello"), "Hello");
  // Switching copies the table into the data folder.
  EXPECT_TRUE(platform::DataFolder::Exists("English.csv"));
}

TEST_F(LocalizationTest, StartTakesTheStoredLanguageElseTheSystemOne) {
  Resources(
      {{"Localization/English", "key,English\nhello,Hello\n"}, {"Localization/German", "key,German\nhello,Hallo\n"}});
  // Must come before the component is added: adding it already picks the language, and the checks
  // follow without a frame between.
  platform::PlayerPrefs::SetString("localization", "German");
  engine::GameObject::Create("L")->AddComponent<LocalizationManager>();
  EXPECT_EQ(LocalizationManager::Localization(), "German");
  EXPECT_EQ(LocalizationManager::GetTextByKey("hello"), "Hallo");
  // With true as second argument the text comes from the English table, although German is the
  // current language.
  EXPECT_EQ(LocalizationManager::GetTextByKey("hello", true), "Hello");
}

TEST_F(LocalizationTest, AnUnknownOrTablelessSystemLanguageStartsInEnglishSilently) {
  Resources({{"Localization/English", "key,English\nhello,Hello\n"},
             {"Localization/Russian", "key,Russian\nhello,Привет\n"}});
  // Each case pairs a system locale with the table the game should start in. Only "uk_UA" ends
  // elsewhere than English, because Ukrainian falls back to the Russian table.
  struct Case {
    const char* locale;  // nullptr: no locale at all
    const char* language;
  } cases[] = {
      {nullptr, "English"}, {"C", "English"}, {"xx_YY", "English"}, {"ja_JP", "English"}, {"uk_UA", "Russian"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale ? c.locale : "no locale");
    // LC_ALL and LC_MESSAGES outrank LANG, so both are unset to let LANG alone decide. A null
    // locale unsets LANG as well.
    platform::testing::ScopedEnv all("LC_ALL", std::nullopt), messages("LC_MESSAGES", std::nullopt),
        lang("LANG", c.locale ? std::optional<std::string>(c.locale) : std::nullopt);
    // A language stored by the case before would win over the system one, so the preferences are
    // emptied each time round.
    platform::PlayerPrefs::DeleteAll();
    logs.clear();
    engine::GameObject::Create("L")->AddComponent<LocalizationManager>();
    EXPECT_EQ(LocalizationManager::Localization(), c.language);
    // find gives 0 only for a text that begins with the error mark; a good text gives npos and
    // passes.
    EXPECT_NE(LocalizationManager::GetTextByKey("hello").find("[ERROR"), 0u);
    // The message after << is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(logs.empty()) << logs.front();
    EXPECT_NE(platform::PlayerPrefs::GetString("localization"), "Unknown");
    engine::Application::Get().Reset();
  }
}

TEST_F(LocalizationTest, LabelsShowTheirTextWithParametersLineBreaksAndErrorsInRed) {
  Resources({{"Localization/English", "key,English\ntwo,Find\\nthe word\nlevel,Level {0} of {1}\n"}});
  LocalizationManager::SetLocalization("English");
  // Makes an object with a text and its localization, and returns the text because the checks read
  // what is shown. The key and parameters are set after the component is added, so the labels are
  // read only after the next frame.
  auto make = [](const std::string& key, std::vector<std::string> params = {}, bool english = false) {
    auto* g = engine::GameObject::Create(key.empty() ? "empty" : key);
    auto* label = g->AddComponent<engine::Text>();
    auto* loc = g->AddComponent<TextLocalization>();
    loc->_key = key;
    loc->ParamsForReplace = std::move(params);
    loc->UseDefaultLanguage = english;
    return label;
  };
  auto* two = make("two");
  auto* level = make("level", {"5"});
  auto* missing = make("nope");
  auto* empty = make("");
  Frame();
  // The table holds a backslash and the letter n, two characters, which the label turns into a
  // real line break.
  EXPECT_EQ(two->text, "Find\nthe word");
  // One parameter for two placeholders: {0} becomes 5 and {1} stays as written.
  EXPECT_EQ(level->text, "Level 5 of {1}");
  EXPECT_EQ(missing->text, "[ERROR KEY nope]");
  // The label has already asked for this key once, so these calls make it three lookups in all for
  // a single log line.
  LocalizationManager::GetTextByKey("nope");
  LocalizationManager::GetTextByKey("nope");
  EXPECT_EQ(CountLogs("the English table has no text for the key \"nope\""), 1u) << "one line a missing key";
  EXPECT_EQ(missing->color, (engine::Color{1, 0, 0, 1}));
  EXPECT_EQ(empty->text, "[EMPTY]");
  EXPECT_EQ(empty->color, (engine::Color{1, 0, 0, 1}));
  EXPECT_EQ(two->color, engine::Color::White());
}

TEST_F(LocalizationTest, LabelsFollowAChangeOfLanguage) {
  Resources(
      {{"Localization/English", "key,English\nplay,Play\n"}, {"Localization/French", "key,French\nplay,Jouer\n"}});
  LocalizationManager::SetLocalization("English");
  auto* g = engine::GameObject::Create("Play");
  auto* label = g->AddComponent<engine::Text>();
  g->AddComponent<TextLocalization>()->_key = "play";
  Frame();
  EXPECT_EQ(label->text, "Play");
  LocalizationManager::SetLocalization("French");
  // No frame runs between the switch and this check, so the label has to change its text within
  // SetLocalization itself.
  EXPECT_EQ(label->text, "Jouer");
  // The frame lets the destruction take effect before the next switch raises the event. Nothing is
  // checked afterwards: the switch only has to get through without reaching the dead label.
  engine::Destroy(g);
  Frame();
  LocalizationManager::SetLocalization("English");  // the destroyed label unsubscribed
}

TEST_F(LocalizationTest, ImagesFallBackToEnglishAndNoneKeepsTheSprite) {
  PICTORA_REQUIRE_RESOURCES(resourcesLoaded);
  LocalizationManager::SetLocalization("German");
  EXPECT_NE(LocalizationManager::GetTexture("image_1_0"), nullptr);
  EXPECT_EQ(LocalizationManager::GetTexture(""), nullptr);
  EXPECT_EQ(LocalizationManager::GetSprite("image_999_9"), nullptr);
}

TEST(SystemLanguageTest, TheLocaleNamesThePlatformsLanguage) {
  // The encoding after the dot is ignored, and the next line shows that a hyphen separates
  // language and region as well as an underscore does.
  EXPECT_EQ(Languages::SystemLanguageNameOfLocale("uk_UA.UTF-8"), "Ukrainian");
  EXPECT_EQ(Languages::SystemLanguageNameOfLocale("pt-BR"), "Portuguese");
  EXPECT_EQ(Languages::SystemLanguageNameOfLocale("nb_NO"), "Norwegian");
  EXPECT_EQ(Languages::SystemLanguageNameOfLocale("id_ID"), "Indonesian");
  EXPECT_EQ(Languages::SystemLanguageNameOfLocale("C"), "Unknown");
  EXPECT_EQ(Languages::SystemLanguageNameOfLocale(""), "Unknown");
  EXPECT_EQ(Languages::SystemLanguageNameOfLocale("xx_YY"), "Unknown");
  // Code gives lower case, as used in file names, while Name gives the upper-case form.
  EXPECT_EQ(Languages::Code(Language::IND), "ind");
  EXPECT_EQ(Languages::Name(Language::FIN), "FIN");
  EXPECT_EQ(Languages::SystemName(Language::SE), "Swedish");
}

}  // namespace
}  // namespace game
