// The window rules and the layout rules on the real main scene.
#include <filesystem>
#include <set>

#include "engine/input.h"
#include "engine/time.h"
#include "engine/ui/canvas.h"
#include "engine/ui/event_system.h"
#include "engine/ui/graphic.h"
#include "engine/ui/input_field.h"
#include "engine/ui/layout.h"
#include "engine/ui/text.h"
#include "game/core/game_panel_layout_manager.h"
#include "game/core/indicator_handler.h"
#include "game/core/language.h"
#include "game/core/panel_tweens.h"
#include "game/core/seams.h"
#include "game/core/settings_managers.h"
#include "game/core/tablet_script.h"
#include "game/core/transition_panels_manager.h"
#include "game/localization/localization_manager.h"
#include "game/progress/players_name_initializer.h"
#include "game/progress/progress_manager.h"
#include "game/progress/rankings.h"
#include "game/scenes/scenes.h"
#include "test_scenes_fixture.h"

namespace game {
namespace {

using engine::FindByPath;
using engine::GameObject;

// Fixture for tests on the loaded main scene: a returning player on level 12, a 540 x 960 headless
// screen and, as CoreTest sets it up, no network until a test switches it on. Each test starts
// with the lobby up and nothing opened by the test yet. Time passes only through Frame() and
// Frames(), at 1/60 s a frame, so Frames(30) gives a fade half a second to finish.
class WindowsTest : public testing::CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    // A skip raised in SetUp() keeps the test body from running, so the tests of this fixture need
    // no check of their own.
    if (!resourcesLoaded) GTEST_SKIP() << "built resources missing";
    LoadLobbyAsReturningPlayer();
    Frames(10);
    tpm = TransitionPanelsManager::Instance();
    ASSERT_NE(tpm, nullptr);
  }
  // Finds closed windows too, which lets a test ask a hidden window for activeSelf() or its
  // position.
  static GameObject* W(const std::string& name) { return FindByPath("Canvas/Windows/" + name); }
  static float Alpha(GameObject* g) { return tweens::GetAlpha(g); }
  // The backdrop's dimming is the alpha of its image colour, not of a canvas group, so Alpha() is
  // not used for it.
  float BackdropAlpha() const { return tpm->LockWindowImage->GetComponent<engine::Image>()->color.a; }
  // Only queues a key-down event, without a key-up. The game reacts when the next frame is
  // stepped, so a Frame() has to follow before anything is checked.
  static void Press(engine::Key key) {
    engine::InputEvent e;
    e.type = engine::InputEvent::Type::KeyDown;
    e.key = key;
    engine::Input::Queue(e);
  }
  static void Back() { Press(engine::Key::Back); }
  TransitionPanelsManager* tpm = nullptr;
};

// An ordinary window replaces the one before it: Settings fades out while Achievements comes in,
// and both share one backdrop.
TEST_F(WindowsTest, OpeningBOverAFadesAOutAndKeepsTheBackdropDim) {
  tpm->ShowWindow(W("Settings"));
  Frames(30);
  const float dim = BackdropAlpha();
  EXPECT_NEAR(dim, tpm->_lockScreenBlackAlpha, 1e-4);
  tpm->ShowWindow(W("Achievements"));
  // Checked on every frame of the half second, because a backdrop that faded out and in again
  // would look right at the end.
  for (int i = 0; i < 30; ++i) {
    Frame();
    EXPECT_TRUE(tpm->LockWindowImage->activeSelf());
    EXPECT_NEAR(BackdropAlpha(), dim, 1e-4);
  }
  EXPECT_FALSE(W("Settings")->activeSelf());
  // A hidden window is parked one screen width to the left as well as being deactivated.
  EXPECT_FLOAT_EQ(W("Settings")->rectTransform().localPosition().x, -tpm->_screenWidth);
  EXPECT_EQ(tpm->_currentWindow.get(), W("Achievements"));
  EXPECT_TRUE(tpm->WindowIsOpen);
  EXPECT_FALSE(TransitionPanelsManager::IsHidingWindow);
}

// Unlike an ordinary window, the name dialog stacks on Settings. It gets a second backdrop,
// LockWindowUpper, and the first one stays for the window below.
TEST_F(WindowsTest, ADialogOverSettingsLeavesSettingsCurrentWhenItCloses) {
  tpm->ShowWindow(W("Settings"));
  Frames(30);
  tpm->ShowWindow(W("DialogName"));
  Frames(30);
  EXPECT_TRUE(W("Settings")->activeSelf());
  EXPECT_TRUE(tpm->LockWindowUpper->activeSelf());
  tpm->HideWindow(W("DialogName"));
  // Settings is current again within the HideWindow() call, before the dialog has faded, so no
  // frame runs before this check.
  EXPECT_EQ(tpm->_currentWindow.get(), W("Settings"));
  EXPECT_TRUE(tpm->WindowIsOpen);
  Frames(30);
  EXPECT_FALSE(tpm->LockWindowUpper->activeSelf());
  EXPECT_FALSE(W("DialogName")->activeSelf());
  EXPECT_TRUE(W("Settings")->activeSelf());
  EXPECT_TRUE(tpm->LockWindowImage->activeSelf());
}

// The second press lands while IsHidingWindow is set and has to be swallowed. If it counted, it
// would find no window open and quit the game from the lobby.
TEST_F(WindowsTest, BackPressedTwiceWithinAFadeClosesTheWindowOnce) {
  tpm->ShowWindow(W("Settings"));
  Frames(30);
  Back();
  Frame();
  EXPECT_TRUE(TransitionPanelsManager::IsHidingWindow);
  Frames(3);  // 0.05 s later, still fading
  Back();
  Frames(30);
  EXPECT_FALSE(W("Settings")->activeSelf());
  EXPECT_FALSE(platform::Device::QuitRequested());
  EXPECT_TRUE(FindByPath("Canvas/Lobby")->activeSelf());
  // With nothing open, back in the lobby quits.
  Back();
  Frame();
  EXPECT_TRUE(platform::Device::QuitRequested());
}

// Back has three meanings by state: close the open window, leave the level, or quit from the bare
// lobby. This is the second, so no quit may be requested.
TEST_F(WindowsTest, BackOnTheGamePanelReturnsToTheLobby) {
  tpm->StartGameImmediately();
  Frames(5);
  // Both panels are checked first, since a level that never opened would satisfy the checks after
  // the press.
  ASSERT_TRUE(FindByPath("Canvas/PanelGamePlay")->activeSelf());
  ASSERT_FALSE(FindByPath("Canvas/Lobby")->activeSelf());
  Back();
  Frames(30);
  EXPECT_FALSE(FindByPath("Canvas/PanelGamePlay")->activeSelf());
  EXPECT_TRUE(FindByPath("Canvas/Lobby")->activeSelf());
  EXPECT_NEAR(Alpha(FindByPath("Canvas/Lobby")), 1.f, 1e-4);
  EXPECT_FALSE(platform::Device::QuitRequested());
}

// Goes through three cases in one run: an alert with a main button, a window without one, and a
// dialog stacked on that window. Each case relies on the state the previous one left.
TEST_F(WindowsTest, EnterPressesTheMainButtonOfTheWindowInFront) {
  // An alert: Enter is its OK.
  tpm->ShowServerProblem();
  Frames(30);
  Press(engine::Key::Enter);
  Frames(30);
  EXPECT_FALSE(W("AlertDialogServerProblem")->activeSelf());
  EXPECT_FALSE(tpm->WindowIsOpen);
  // The settings window has no main action: the rate button is not one.
  tpm->ShowWindow(W("Settings"));
  Frames(30);
  Press(engine::Key::Enter);
  Frames(30);
  EXPECT_TRUE(W("Settings")->activeSelf());
  // The missing key shows that Enter did not reach the rate button, which the window staying open
  // would not prove alone.
  EXPECT_FALSE(platform::PlayerPrefs::HasKey("UserRatedGame"));
  // The name dialog over it: Enter in the field ends the editing and saves.
  auto* names = PlayersNameInitializer::Instance();
  ASSERT_NE(names, nullptr);
  names->ShowNameDialog();
  Frames(30);
  ASSERT_EQ(tpm->_currentWindow.get(), W("DialogName"));
  // The tap gives the field the focus, and the frame after it lets that take effect before the
  // text event arrives.
  engine::ui::Tap(FindByPath("Canvas/Windows/DialogName/Card/NameInput"));
  Frame();
  // Typed characters travel as a Text event of their own, apart from key presses, which is how "ë"
  // gets in without a key code.
  engine::InputEvent text;
  text.type = engine::InputEvent::Type::Text;
  text.text = "Zoë";
  engine::Input::Queue(text);
  Frame();
  Press(engine::Key::Enter);
  Frames(30);
  EXPECT_FALSE(W("DialogName")->activeSelf());
  EXPECT_EQ(platform::PlayerPrefs::GetString("SaveLocalPlayerName"), "Zoë") << "typing replaced the invented name";
  EXPECT_TRUE(W("Settings")->activeSelf()) << "the window under the dialog stays";
  EXPECT_EQ(tpm->_currentWindow.get(), W("Settings"));
}

// Opens the same dialog twice with different stored names, so the second opening also shows that
// nothing of the first is left in the field or its placeholder.
TEST_F(WindowsTest, TheNameDialogOffersAnInventedNameAndEditsAChosenOne) {
  auto* names = PlayersNameInitializer::Instance();
  ASSERT_NE(names, nullptr);
  auto* input = names->NameText.get();
  ASSERT_NE(input, nullptr);
  Frames(60 * 4);  // the splash overlay has faded out, for the screenshot
  tpm->ShowWindow(W("Settings"));
  Frames(30);

  // An invented name: nothing to delete first, the name shown as the
  // placeholder; saving without typing keeps it and uploads nothing.
  platform::PlayerPrefs::SetString("SaveLocalPlayerName", "PLAYER944278");
  // Cleared here so that a set flag after the save could only come from the dialog.
  GlobalDataSender::SetDataIsChanged(false);
  names->ShowNameDialog();
  Frames(30);
  EXPECT_EQ(input->text(), "");
  EXPECT_EQ(input->placeholder->text, "PLAYER944278");
  EXPECT_TRUE(SaveScreenshot("name-dialog-invented.png"));
  // The field is empty at this point. Saving must take that as "keep the stored name", not as an
  // empty name.
  engine::ui::Tap(FindByPath("Canvas/Windows/DialogName/Card/SaveButton"));
  Frames(30);
  EXPECT_FALSE(W("DialogName")->activeSelf());
  EXPECT_EQ(platform::PlayerPrefs::GetString("SaveLocalPlayerName"), "PLAYER944278");
  EXPECT_FALSE(GlobalDataSender::IsDataChanged());

  // A name of the player's own opens as text to edit, over the hint.
  platform::PlayerPrefs::SetString("SaveLocalPlayerName", "Blue Fox");
  names->ShowNameDialog();
  Frames(30);
  EXPECT_EQ(input->text(), "Blue Fox");
  // The hint has to replace "PLAYER944278", which the first opening put in the placeholder.
  EXPECT_EQ(input->placeholder->text, LocalizationManager::GetTextByKey("name_hint"));
}

// The faces that draw the runs of a label's text, by file name.
std::vector<std::pair<std::string, std::string>> FacesOf(engine::Text* label) {
  // A run is a stretch of text drawn with one face, so a label with mixed scripts gives several
  // pairs, in line order. Only the file name of a face is kept, which makes the result independent
  // of the font folder.
  std::vector<std::pair<std::string, std::string>> out;  // text, face file ("" for the label's own font)
  for (const auto& line : label->Layout(1, label->rectTransform().rect().size()).lines)
    for (const auto& run : line.runs)
      out.emplace_back(run.text, run.face ? std::filesystem::path(run.face->name()).filename().string() : "");
  return out;
}

// Covers both places where names show: the player's own in Settings and another player's in the
// rankings. Each label must pick a face per run, since one name mixes several scripts.
TEST_F(WindowsTest, NamesInOtherScriptsAndEmojiAreDrawnWithTheFallbackFaces) {
  const std::string name = "Zoë 🦊 林";
  Frames(60 * 4);  // the splash overlay has faded out
  platform::PlayerPrefs::SetString("SaveLocalPlayerName", name);
  // The name was written straight to the preferences, so the label has to be told to read it
  // again.
  SettingsManagers::Instance()->SetPlayerName();
  RootRankings page;
  page.Players = {{name, 900, 1}, {"Ωμέγα नमस्ते", 800, 2}};
  page.totalCount = 2;
  page.position = 1;
  // Hands the page over as if the server had answered, which fills the rows without a network and
  // before the window is open.
  FillRanksRows::Find()->OnServerResponce(page);
  tpm->ShowWindow(W("Settings"));
  Frames(30);

  auto* label = FindByPath("Canvas/Windows/Settings/Card/PlayerName/NameText")->GetComponent<engine::Text>();
  ASSERT_EQ(label->text, name);
  const auto faces = FacesOf(label);
  // Gives the face of the first run containing the text. "none" means that no run has it, which
  // must differ from "", the label's own font.
  auto faceOf = [&](const std::string& text) {
    for (const auto& [t, face] : faces)
      if (t.find(text) != std::string::npos) return face;
    return std::string("none");
  };
  EXPECT_EQ(faceOf("Zoë"), "");
  EXPECT_EQ(faceOf("🦊"), "NotoColorEmoji.ttf");
  EXPECT_EQ(faceOf("林"), "NotoSansCJK-Regular.ttc");
  // The fox keeps its own colours in a label drawn in ink.
  Draw();
  const engine::Rect r = label->rectTransform().ScreenRect();
  int orange = 0;
  // Samples every second pixel in both directions, so one hit stands for about four pixels and the
  // limit of 10 for about forty.
  for (float y = r.y; y < r.yMax(); y += 2)
    for (float x = r.x; x < r.xMax(); x += 2) {
      const engine::Color32 c = renderer()->ReadPixel(static_cast<int>(x), static_cast<int>(y));
      // Red 240 with blue 40 counts, as their difference is 200. White fails on its blue of 255,
      // and red 205 with blue 110 fails because the difference is only 95. Grey or dark ink cannot
      // pass.
      if (c.r > 200 && c.b < 120 && c.r - c.b > 100) ++orange;
    }
  EXPECT_GT(orange, 10) << "the emoji is drawn in colour";
  EXPECT_TRUE(SaveScreenshot("name-fallback-settings.png"));

  // Every other player's name in the ranking rows, too.
  tpm->ShowWindow(W("Rankings"));
  Frames(30);
  auto* second = FindByPath("Canvas/Windows/Rankings/Card/List/Content/Row2/Name")->GetComponent<engine::Text>();
  ASSERT_NE(second, nullptr);
  std::string devanagariFace = "none";
  // Looks for the Devanagari run alone, as the Greek word before it in the same name may be drawn
  // with another face.
  for (const auto& [text, face] : FacesOf(second))
    if (text.find("नमस्ते") != std::string::npos) devanagariFace = face;
  EXPECT_EQ(devanagariFace, "NotoSansDevanagari-Regular.ttf");
  EXPECT_TRUE(SaveScreenshot("name-fallback-rankings.png"));
}

// The dialog offers an invented name as a placeholder but a chosen one as text, so this rule
// decides what the player gets to edit.
TEST(NameRulesTest, OnlyPlayerAndSixDigitsIsAnInventedName) {
  EXPECT_TRUE(PlayersNameInitializer::IsDefaultName("PLAYER000001"));
  EXPECT_TRUE(PlayersNameInitializer::IsDefaultName(PlayersNameInitializer::DefaultName(999999)));
  // In order: five digits, seven digits, lower case, a letter after the digits, no name at all,
  // and an ordinary chosen name.
  for (const char* name : {"PLAYER12345", "PLAYER1234567", "player123456", "PLAYER12345a", "", "Blue Fox"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(PlayersNameInitializer::IsDefaultName(name));
  }
}

TEST_F(WindowsTest, TheSettingsWindowShowsTheKeysInEveryLanguage) {
  tpm->ShowWindow(W("Settings"));
  Frames(30);
  auto* keys = FindByPath("Canvas/Windows/Settings/Card/KeysText")->GetComponent<engine::Text>();
  ASSERT_NE(keys, nullptr);
  std::set<std::string> texts;
  for (Language l : Languages::All) {
    SCOPED_TRACE(Languages::SystemName(l));
    // The window stays open while the language changes, so the label has to follow the switch
    // within the next frame.
    LocalizationManager::SetLocalization(Languages::SystemName(l));
    Frame();
    EXPECT_NE(keys->text.find("H "), std::string::npos) << keys->text;  // Ctrl+H, Strg+H
    EXPECT_NE(keys->text.find("F11"), std::string::npos) << keys->text;
    texts.insert(keys->text);
  }
  // The set drops duplicates: two languages sharing one line, for instance through a fallback to
  // English, would leave it one short.
  EXPECT_EQ(texts.size(), std::size(Languages::All)) << "each language has its own line";
  LocalizationManager::SetLocalization("English");
}

// No frame runs between opening and the first checks, so window and backdrop must reach their full
// alpha inside the ShowWindow() call itself.
TEST_F(WindowsTest, TheHintWindowOpensWithoutAnimation) {
  tpm->ShowWindow(W("HintScreen"));
  EXPECT_NEAR(Alpha(W("HintScreen")), 1.f, 1e-6);
  EXPECT_NEAR(BackdropAlpha(), tpm->_lockScreenBlackAlpha, 1e-6);
  tpm->HideWindow(W("HintScreen"));
  tpm->ShowWindow(W("Settings"));  // an ordinary window fades in
  Frame();
  // After one frame, 1/60 s, a fading window is still nearly transparent. This shows that the
  // immediate opening did not carry over to the next window.
  EXPECT_LT(Alpha(W("Settings")), 0.2f);
}

// The win screen moves sideways: it comes to rest at x = 0, leaves past the right edge and is then
// parked on the left like a closed window.
TEST_F(WindowsTest, WinScreenSlidesInAndLeavesToTheRight) {
  tpm->ShowWinScreen();
  EXPECT_TRUE(tpm->LightDecoration->activeSelf());
  Frames(20);  // 0.33 s
  EXPECT_NEAR(W("WinScreen")->rectTransform().localPosition().x, 0.f, 1e-3);
  tpm->HideWinScreen();
  // 17 frames are 0.283 s, just short of the 0.3 s at which it is parked, so it is already off
  // screen but still active. The five frames further down bring it to 0.367 s.
  Frames(17);
  EXPECT_GT(W("WinScreen")->rectTransform().localPosition().x, tpm->_screenWidth);
  EXPECT_TRUE(W("WinScreen")->activeSelf());
  Frames(5);  // parked on the left 0.3 s after the slide started
  EXPECT_FALSE(W("WinScreen")->activeSelf());
  EXPECT_FALSE(tpm->LightDecoration->activeSelf());
  EXPECT_FLOAT_EQ(W("WinScreen")->rectTransform().localPosition().x, -tpm->_screenWidth);
  EXPECT_FALSE(tpm->LockWindowImage->activeSelf());
}

// The same click is tried offline and then online. The rating may be stored only when the store
// page was really opened, or the offline attempt would use it up.
TEST_F(WindowsTest, StarsLeadToTheStorePageOnlyWithAConnection) {
  tpm->ShowRateUsStars();
  Frames(30);
  tpm->OnStarClick(3);
  Frames(30);                       // 0.5 s: the rating link ran
  EXPECT_TRUE(openedUrls.empty());  // no connection: the alert instead
  EXPECT_FALSE(platform::PlayerPrefs::HasKey("UserRatedGame"));
  EXPECT_EQ(tpm->_currentWindow.get(), W("AlertDialog"));
  EXPECT_EQ(CountLogs("[ShowAlertDialog"), 1u);
  platform::Device::SetNetworkOverride(true);
  Frames(30);
  tpm->HideWindow(W("AlertDialog"));
  Frames(30);
  // The stars can be shown again because the offline attempt left no "UserRatedGame" behind.
  tpm->ShowRateUsStars();
  Frames(30);
  tpm->OnStarClick(5);
  Frames(30);
  // Exactly one address in total also confirms that the earlier offline click was not carried out
  // late, once the network came back.
  ASSERT_EQ(openedUrls.size(), 1u);
  // The device hands the store address to the system's opener as the
  // store's web page.
  EXPECT_NE(openedUrls[0].find("details?id=" + platform::Device::PackageIdentifier()), std::string::npos);
  EXPECT_EQ(platform::PlayerPrefs::GetInt("UserRatedGame"), 1);
}

// Raises the launch event by hand. The level must not start in the very next frame, but has to be
// up after four, about 0.067 s.
TEST_F(WindowsTest, OpeningThroughTheReminderStartsTheLevelShortlyAfter) {
  seams::AppLaunchedFromNotification.Invoke();
  Frame();
  EXPECT_TRUE(FindByPath("Canvas/Lobby")->activeSelf());
  Frames(3);  // 0.05 s
  EXPECT_TRUE(FindByPath("Canvas/PanelGamePlay")->activeSelf());
  EXPECT_FALSE(FindByPath("Canvas/Lobby")->activeSelf());
}

TEST_F(WindowsTest, AWindowThatNeedsTheNetworkShowsTheNoConnectionAlertInstead) {
  tpm->ShowWindowWithCheckingConnection(W("Rankings"));
  // Read without a frame in between: the choice between alert and window is made within the call.
  EXPECT_EQ(tpm->_currentWindow.get(), W("AlertDialog"));
  Frames(30);
  // This closes the window in front only if it is an alert, so the same call is repeated below
  // with Rankings open to show that it does nothing there.
  tpm->HideAlertByTap();
  Frames(30);
  platform::Device::SetNetworkOverride(true);
  tpm->ShowWindowWithCheckingConnection(W("Rankings"));
  EXPECT_EQ(tpm->_currentWindow.get(), W("Rankings"));
  Frames(30);
  tpm->HideAlertByTap();  // not an alert: stays open
  Frames(30);
  EXPECT_TRUE(W("Rankings")->activeSelf());
}

// Starts from the fullest state, a level with a window over it, since both have to be gone when
// the lobby returns.
TEST_F(WindowsTest, ProgressFromTheServerClosesTheGameBehindABusyIndicator) {
  tpm->StartGameImmediately();
  tpm->ShowWindow(W("HintScreen"));
  Frames(2);
  tpm->CloseGameOnServerProgressReceived();
  // The indicator is up before the call returns, so it covers the change from its first frame, and
  // it is down again within half a second.
  EXPECT_TRUE(FindByPath("Canvas/Indicator")->activeSelf());
  Frames(30);
  EXPECT_FALSE(FindByPath("Canvas/Indicator")->activeSelf());
  EXPECT_TRUE(FindByPath("Canvas/Lobby")->activeSelf());
  EXPECT_FALSE(FindByPath("Canvas/PanelGamePlay")->activeSelf());
  EXPECT_FALSE(W("HintScreen")->activeSelf());
}

// The layer has to keep its full size to block touches everywhere. If it pulsed with its spinner,
// its edges would uncover controls underneath.
TEST_F(WindowsTest, TheBusyIndicatorCoversTheWholeScreenAndOnlyItsSpinnerPulses) {
  tpm->StartGameImmediately();
  Frames(5);
  GameObject* layer = FindByPath("Canvas/Indicator");
  GameObject* spinner = FindByPath("Canvas/Indicator/Spinner");
  GameObject* back = FindByPath("Canvas/PanelGamePlay/TopBar/BackButton");
  ASSERT_TRUE(layer && spinner && back);
  // The button must be tappable beforehand, or finding it blocked during the indicator would prove
  // nothing.
  ASSERT_TRUE(engine::ui::IsTappable(back));
  IndicatorHandler::Instance()->ShowIndicator();
  // Both start at the far end of the expected range, so only scales really seen in the loop can
  // satisfy the two limits after it.
  float smallest = 1, largest = 0;
  for (int i = 0; i < 120; ++i) {  // two seconds: more than one pulse
    Frame();
    ASSERT_EQ(layer->rectTransform().localScale, (engine::Vec2{1, 1})) << "frame " << i;
    ASSERT_FALSE(engine::ui::IsTappable(back)) << "frame " << i;
    smallest = std::min(smallest, spinner->rectTransform().localScale.x);
    largest = std::max(largest, spinner->rectTransform().localScale.x);
  }
  EXPECT_LT(smallest, 0.9f);
  EXPECT_GT(largest, 0.95f);
  EXPECT_TRUE(SaveScreenshot("busy-indicator.png"));
  IndicatorHandler::Instance()->StopIndicator();
  // One frame after stopping is enough for touches to get through again.
  Frame();
  EXPECT_TRUE(engine::ui::IsTappable(back));
}

// Layout rules.

TEST(LayoutRulesTest, NarrowScreensAreTallerThanSixteenToNine) {
  // The aspect is width over height: 1080 / 1920 is 0.5625 and does not count as narrow, while
  // 1080 / 2160 is 0.5 and does. A zero aspect counts as not narrow.
  EXPECT_FALSE(GamePanelLayoutManager::IsNarrowAspect(1080.f / 1920.f));
  EXPECT_TRUE(GamePanelLayoutManager::IsNarrowAspect(1080.f / 2160.f));
  EXPECT_FALSE(GamePanelLayoutManager::IsNarrowAspect(0));
}

TEST(LayoutRulesTest, TabletInsetsGrowUpToRatioOnePointThreeFourWithTheFloatQuirk) {
  // The compared ratio is height over width: 2048 / 1536 is 1.333, below the limit, and 1920 /
  // 1080 is 1.778, above it.
  EXPECT_TRUE(TabletScript::IsWide(1536, 2048));   // 4:3
  EXPECT_FALSE(TabletScript::IsWide(1080, 1920));  // 16:9
  // 134 / 100 as a 32-bit float lies slightly above 1.34.
  EXPECT_FALSE(TabletScript::IsWide(100, 134));
  EXPECT_TRUE(TabletScript::IsWide(100, 133.9f));
}

// Fixture for layout tests that choose their own screen shape. It loads nothing in SetUp(), so
// each test checks resourcesLoaded itself and then calls Load().
class TallScreenTest : public testing::CoreTest {
 protected:
  // The order matters: the layout is chosen from the screen size while the scene loads, and the
  // preferences are read for a returning player, so renderer and preferences come before
  // LoadScene().
  void Load(int width, int height) {
    UseRenderer(width, height);
    RegisterScenes();
    platform::PlayerPrefs::SetInt("TutorialSteps", 4);
    platform::PlayerPrefs::SetInt("current_level", 12);
    engine::SceneManager::LoadScene(LOBBY_SCENE);
  }
};

// 540 / 1080 is exactly 0.5, the limit itself, which still belongs to the tall layout. No frame is
// stepped, so the adjustments must be done by the time the scene is loaded.
TEST_F(TallScreenTest, AspectOneHalfGetsTheTallScreenAdjustments) {
  if (!resourcesLoaded) GTEST_SKIP() << "built resources missing";
  Load(540, 1080);
  EXPECT_EQ(CountLogs("Screens start loading"), 1u);
  EXPECT_TRUE(FindByPath("Canvas/PanelGamePlay/PanelPhotos")->GetComponent<engine::AspectRatioFitter>()->enabled());
  auto& level = FindByPath("Canvas/PanelGamePlay/TopBar/LevelNumber")->rectTransform();
  EXPECT_EQ(level.anchorMin, (engine::Vec2{0.5f, 0.78f}));
  EXPECT_EQ(level.anchoredPosition, (engine::Vec2{0, 0}));
  // 0 scales the canvas by the screen's width and 1 by its height.
  EXPECT_EQ(FindByPath("Canvas")->GetComponent<engine::CanvasScaler>()->matchWidthOrHeight, 0.f);
  // Narrow: the answer row's offsets for tall screens.
  auto& answer = FindByPath("Canvas/PanelGamePlay/AnswerRow")->rectTransform();
  // At 9:16 these offsets are -63 and 107. Both are 58 higher here, so the row is shifted and not
  // resized.
  EXPECT_FLOAT_EQ(answer.offsetMax().y, -5);
  EXPECT_FLOAT_EQ(answer.offsetMin().y, 165);
}

// Goes through three shapes in one running scene and back. Every adjustment has to be undone from
// the scene's own values, or repeated resizing would add up.
TEST_F(TallScreenTest, AWindowDraggedToAnotherShapeTakesThatShapesLayout) {
  if (!resourcesLoaded) GTEST_SKIP() << "built resources missing";
  Load(540, 960);
  Frames(5);
  auto* scaler = FindByPath("Canvas")->GetComponent<engine::CanvasScaler>();
  auto& answer = FindByPath("Canvas/PanelGamePlay/AnswerRow")->rectTransform();
  auto& buttons = FindByPath("Canvas/Lobby/Buttons")->rectTransform();
  // Taken before the first resize, as the later checks are relative to the scene's own layout.
  const float photosY = FindByPath("Canvas/PanelGamePlay/PanelPhotos")->rectTransform().anchoredPosition.y;
  const float inset = buttons.offsetMin().x;
  ASSERT_EQ(scaler->matchWidthOrHeight, 1.f);
  // Dragged to 1:2: the tall adjustments (the game panel's once it shows).
  static_cast<engine::HeadlessRenderer*>(renderer())->Resize(600, 1200);
  Frames(2);
  EXPECT_EQ(scaler->matchWidthOrHeight, 0.f);
  TransitionPanelsManager::Instance()->StartGameImmediately();
  Frames(2);
  EXPECT_FLOAT_EQ(answer.offsetMax().y, -5);
  EXPECT_FLOAT_EQ(answer.offsetMin().y, 165);
  EXPECT_FLOAT_EQ(FindByPath("Canvas/PanelGamePlay/PanelPhotos")->rectTransform().anchoredPosition.y, photosY + 70);
  // Back to 9:16, then to 3:4: the scene's layout again, then the tablet's.
  static_cast<engine::HeadlessRenderer*>(renderer())->Resize(540, 960);
  Frames(2);
  EXPECT_EQ(scaler->matchWidthOrHeight, 1.f);
  EXPECT_FLOAT_EQ(answer.offsetMax().y, -63);
  EXPECT_FLOAT_EQ(FindByPath("Canvas/PanelGamePlay/PanelPhotos")->rectTransform().anchoredPosition.y, photosY);
  // The button row belongs to the lobby, so the level is closed before the tablet shape is tried.
  TransitionPanelsManager::Instance()->CloseGame();
  static_cast<engine::HeadlessRenderer*>(renderer())->Resize(600, 800);
  Frames(30);
  // 600 x 800 has a height-to-width ratio of 1.333, under the tablet limit of 1.34, so the inset
  // doubles. Back at 9:16 it must be the single inset again, neither doubled nor halved once more.
  EXPECT_FLOAT_EQ(buttons.offsetMin().x, inset * 2);
  static_cast<engine::HeadlessRenderer*>(renderer())->Resize(540, 960);
  Frames(2);
  EXPECT_FLOAT_EQ(buttons.offsetMin().x, inset);
}

// The game panel's content, from the photos' top to the hints button's
// bottom, in screen pixels (y down).
struct PanelSpans {
  // The two middle spans are gaps from one element's bottom to the next one's top. The last runs
  // from bottom to bottom and so includes the hints button itself.
  float photosTop, photosToAnswer, answerToLetters, lettersToHintsBottom;
};
// Reads the rectangles as they are now, so the level must be open and some frames stepped before
// the call.
PanelSpans MeasurePanel() {
  auto rect = [](const char* path) { return FindByPath(path)->rectTransform().ScreenRect(); };
  const auto photos = rect("Canvas/PanelGamePlay/PanelPhotos"), answer = rect("Canvas/PanelGamePlay/AnswerRow"),
             letters = rect("Canvas/PanelGamePlay/Letters"), hints = rect("Canvas/PanelGamePlay/HintsButton");
  return {photos.y, answer.y - photos.yMax(), letters.y - answer.yMax(), hints.yMax() - letters.yMax()};
}

// Measures the panel on three shapes with ratios of 2, 2.22 and 2.33, then compares the second and
// third with the first.
TEST_F(TallScreenTest, TallPhonesAreLaidOutNativelyWithThePanelKeptTogether) {
  if (!resourcesLoaded) GTEST_SKIP() << "built resources missing";
  engine::Renderer::SetAspectRange(NARROWEST_ASPECT, WIDEST_ASPECT);
  struct Case {
    int width, height;
  };
  std::vector<PanelSpans> spans;
  for (const Case c : {Case{1080, 2160}, Case{1080, 2400}, Case{900, 2100}}) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    // Each shape starts from a reset engine, so no layout of the previous one is left in the
    // scene.
    engine::Application::Get().Reset();
    Load(c.width, c.height);
    // No bars: the whole window is the game's screen.
    EXPECT_EQ(engine::Screen::width(), c.width);
    EXPECT_EQ(engine::Screen::height(), c.height);
    Frames(5);
    TransitionPanelsManager::Instance()->StartGameImmediately();
    Frames(5);
    // Pixels per canvas unit, needed because the widths differ: at 900 wide it is 0.833, so a gap
    // of 25 pixels is 30 units, the same as 30 pixels at 1080.
    const float unit = static_cast<float>(c.width) / 1080;  // width-matched
    PanelSpans s = MeasurePanel();
    spans.push_back(
        {s.photosTop / unit, s.photosToAnswer / unit, s.answerToLetters / unit, s.lettersToHintsBottom / unit});
    // The top bar stays at the top edge.
    EXPECT_NEAR(FindByPath("Canvas/PanelGamePlay/TopBar")->rectTransform().ScreenRect().y, 0, 1);
    if (c.height == 2400) {
      EXPECT_TRUE(SaveScreenshot("tall_1080x2400_level.png"));
    }
  }
  // The range is a static setting of the renderer and would otherwise carry over into tests that
  // run later.
  engine::Renderer::SetAspectRange(0, 0);
  // The same gaps between photos, answer row and letters on every tall
  // shape; the extra height is shared above and below them.
  for (std::size_t i = 1; i < spans.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(spans[i].photosToAnswer, spans[0].photosToAnswer, 1.5f);
    EXPECT_NEAR(spans[i].answerToLetters, spans[0].answerToLetters, 1.5f);
    EXPECT_NEAR(spans[i].lettersToHintsBottom, spans[0].lettersToHintsBottom, 1.5f);
    // In canvas units the three screens are 2160, 2400 and 2520 high, so the second and third have
    // 240 and 360 units to share out, and part of that must lie above the photos.
    EXPECT_GT(spans[i].photosTop, spans[0].photosTop);
  }
}

// The splash has the same limit as the main scene: 540 / 1080 is exactly 0.5 and matches the
// width, while one pixel less in height gives 0.5005 and matches the height.
TEST_F(TallScreenTest, TheSplashMatchesWidthOnTallScreensOnly) {
  if (!resourcesLoaded) GTEST_SKIP() << "built resources missing";
  UseRenderer(540, 1080);
  RegisterScenes();
  engine::SceneManager::LoadScene(SPLASH_SCENE);
  EXPECT_EQ(FindByPath("Canvas")->GetComponent<engine::CanvasScaler>()->matchWidthOrHeight, 0.f);
  engine::Application::Get().Reset();
  UseRenderer(540, 1079);
  engine::SceneManager::LoadScene(SPLASH_SCENE);
  EXPECT_EQ(FindByPath("Canvas")->GetComponent<engine::CanvasScaler>()->matchWidthOrHeight, 1.f);
}

// Two limits apply separately. 540 / 1079 is 0.5005, just above the 0.5 of the tall layout, but
// below 0.5625, so the answer row still gets the offsets for narrow screens.
TEST_F(TallScreenTest, OnePixelLowerThanOneHalfKeepsTheEditorLayout) {
  if (!resourcesLoaded) GTEST_SKIP() << "built resources missing";
  Load(540, 1079);
  EXPECT_EQ(CountLogs("Screens start loading"), 0u);
  EXPECT_FALSE(FindByPath("Canvas/PanelGamePlay/PanelPhotos")->GetComponent<engine::AspectRatioFitter>()->enabled());
  EXPECT_EQ(FindByPath("Canvas")->GetComponent<engine::CanvasScaler>()->matchWidthOrHeight, 1.f);
  auto& answer = FindByPath("Canvas/PanelGamePlay/AnswerRow")->rectTransform();
  EXPECT_FLOAT_EQ(answer.offsetMax().y, -5);  // still narrower than 16:9
}

TEST_F(TallScreenTest, SixteenToNineIsNotNarrowAndTabletsWidenTheButtonRow) {
  if (!resourcesLoaded) GTEST_SKIP() << "built resources missing";
  Load(540, 960);
  auto& answer = FindByPath("Canvas/PanelGamePlay/AnswerRow")->rectTransform();
  EXPECT_FLOAT_EQ(answer.offsetMax().y, -63);
  EXPECT_FLOAT_EQ(answer.offsetMin().y, 107);
  EXPECT_EQ(CountLogs("ChangePadding"), 0u);
  engine::Application::Get().Reset();
  // The log lines are kept by the fixture, not the engine, so the reset leaves them. Clearing them
  // makes the count below cover the second load only.
  logs.clear();
  Load(768, 1024);  // 4:3
  EXPECT_EQ(CountLogs("ChangePadding Lobby"), 1u);
  EXPECT_FLOAT_EQ(FindByPath("Canvas/Lobby/Buttons")->rectTransform().offsetMin().x, 80);  // inset 40 doubled
  // The right edge's offset is measured inwards as a negative number, so an equal inset on both
  // sides reads 80 and -80.
  EXPECT_FLOAT_EQ(FindByPath("Canvas/Lobby/Buttons")->rectTransform().offsetMax().x, -80);
}

}  // namespace
}  // namespace game
