// The two scenes built for real: start-up timing, the window rules on the
// real objects, and headless screenshots of the main screens.
#include <chrono>
#include <thread>

#include "engine/debug.h"
#include "engine/time.h"
#include "engine/ui/canvas.h"
#include "engine/ui/event_system.h"
#include "engine/ui/graphic.h"
#include "engine/ui/input_field.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text.h"
#include "game/achievements/fill_achievements.h"
#include "game/content/files_localization_manager.h"
#include "game/content/words_data_manager.h"
#include "game/core/audio_manager.h"
#include "game/core/players_manager.h"
#include "game/core/seams.h"
#include "game/core/startup.h"
#include "game/core/transition_panels_manager.h"
#include "game/daily/dayly_rewards_manager.h"
#include "game/localization/localization_manager.h"
#include "game/scenes/scenes.h"
#include "game/scenes/ui_kit.h"
#include "test_scenes_fixture.h"

namespace game {
namespace {

using engine::FindByPath;
using engine::GameObject;

class SceneTest : public testing::CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    UseRenderer(540, 960);
    RegisterScenes();
  }
  void StartGame() { engine::SceneManager::LoadScene(SPLASH_SCENE); }
  // Runs the splash until the main scene is active (at most 9 s).
  void RunIntoLobby() {
    StartGame();
    for (int i = 0; i < 60 * 9 && ActiveSceneName() != LOBBY_SCENE; ++i) Frame();
    ASSERT_EQ(ActiveSceneName(), LOBBY_SCENE);
  }
  static std::string ActiveSceneName() {
    auto* s = engine::SceneManager::GetActiveScene();
    return s ? s->name() : "";
  }
  void Shot(const std::string& name) { EXPECT_TRUE(SaveScreenshot(name)); }
  // A player past the tutorial, so that the lobby stays up.
  static void ReturningPlayer(int level = 12) {
    platform::PlayerPrefs::SetInt("TutorialSteps", 4);
    platform::PlayerPrefs::SetInt("current_level", level);
    platform::PlayerPrefs::SetInt("StartButtonClicked", 0);
  }
};

TEST_F(SceneTest, WithoutBackendTheLobbyActivatesInTheFirstFrameAfterEightSeconds) {
  if (!resourcesLoaded) GTEST_SKIP() << "built resources missing";
  StartGame();
  double activatedAt = -1;
  for (int i = 0; i < 60 * 10 && activatedAt < 0; ++i) {
    Frame(1.0 / 64);  // exact binary steps
    if (ActiveSceneName() == LOBBY_SCENE) activatedAt = engine::Time::realtimeSinceStartup();
  }
  // The first frame whose clock exceeds 8 s releases the scene.
  EXPECT_DOUBLE_EQ(activatedAt, 8.0 + 1.0 / 64);
}

TEST_F(SceneTest, ASignedInAndSynchronisedPlayerLeavesTheSplashWithoutWaitingOutItsLimits) {
  if (!resourcesLoaded) GTEST_SKIP() << "built resources missing";
  ReturningPlayer(3);  // a stored reward variant is decided at once for him
  platform::PlayerPrefs::SetInt("IsSynchronized", 1);
  StartGame();
  Frame();
  // The identity service's readiness check answers on its own thread.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!seams::Ask(seams::IdentityChecked, false) && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(seams::Ask(seams::IdentityChecked, false));
  double openedAt = -1;
  for (int i = 0; i < 60 * 9 && openedAt < 0; ++i) {
    Frame();
    if (ActiveSceneName() == LOBBY_SCENE) openedAt = engine::Time::realtimeSinceStartup();
  }
  EXPECT_GT(openedAt, 0);
  EXPECT_LT(openedAt, 1.0);  // far below the 5 s and 8 s limits
}

TEST_F(SceneTest, SplashFillAndOverlayFollowTheirTimings) {
  if (!resourcesLoaded) GTEST_SKIP() << "built resources missing";
  StartGame();
  auto* fill = FindByPath("Canvas/ProgressBar/Fill")->GetComponent<engine::Image>();
  auto* logo = FindByPath("Canvas/Logo")->GetComponent<engine::Image>();
  Frames(120, 1.0 / 60);  // 2 s
  EXPECT_NEAR(fill->fillAmount, 0.5f, 1e-4);
  EXPECT_NEAR(logo->color.a, 1.f, 1e-2);
  Shot("splash.png");

  // The waits of a start without backend: the bar keeps moving, every
  // second, until the main scene opens at 8 s.
  float lastFill = fill->fillAmount;
  for (int second = 3; second <= 8; ++second) {
    Frames(60);
    SCOPED_TRACE(second);
    ASSERT_EQ(ActiveSceneName(), SPLASH_SCENE);
    EXPECT_GT(fill->fillAmount, lastFill + 0.05f);
    lastFill = fill->fillAmount;
  }
  EXPECT_NEAR(lastFill, 0.9f, 1e-3);

  for (int i = 0; i < 60 && ActiveSceneName() != LOBBY_SCENE; ++i) Frame();
  ASSERT_EQ(ActiveSceneName(), LOBBY_SCENE);
  GameObject* overlay = FindByPath("Canvas/SplashFadeOut");
  ASSERT_NE(overlay, nullptr);
  engine::Handle<engine::Image> overlayFill = overlay->Find("ProgressBar/Fill")->GetComponent<engine::Image>();
  // The overlay's bar goes on from where the splash's stood.
  EXPECT_NEAR(overlayFill->fillAmount, lastFill, 0.01f);
  // The fill nears 1 at 3 s, when the logo's fade (1 s wait, 2 s) ends too.
  Frames(60 * 3 - 4);
  ASSERT_TRUE(overlayFill);
  EXPECT_NEAR(overlayFill->fillAmount, 1.f, 1e-3);
  EXPECT_LT(overlay->Find("Logo")->GetComponent<engine::Image>()->color.a, 0.01f);
  Frames(10);  // then the overlay is gone
  EXPECT_EQ(FindByPath("Canvas/SplashFadeOut"), nullptr);
}

TEST(SplashFill, FillsToHalfThenMovesSteadilyToTheLastMomentTheLobbyCanOpen) {
  struct Case {
    double seconds;
    float fill;
  } cases[] = {{-1, 0}, {0, 0}, {1, 0.375f}, {2, 0.5f}, {5, 0.7f}, {8, 0.9f}, {20, 0.9f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    EXPECT_NEAR(SplashScreenController::FillAt(c.seconds), c.fill, 1e-5);
  }
}

TEST_F(SceneTest, APressInTheLobbysFirstFrameReachesItsControl) {
  if (!resourcesLoaded) GTEST_SKIP() << "built resources missing";
  ReturningPlayer();
  RunIntoLobby();
  // The lobby has run no frame yet: the press comes with its first, while
  // the game panel is still being laid out over it.
  engine::ui::Tap(FindByPath("Canvas/Lobby/SettingsButton"));
  Frames(30);
  EXPECT_TRUE(FindByPath("Canvas/Windows/Settings")->activeSelf());
}

TEST_F(SceneTest, PlayPressedInTheLobbysFirstFrameOpensTheLevelForGood) {
  if (!resourcesLoaded) GTEST_SKIP() << "built resources missing";
  ReturningPlayer();
  RunIntoLobby();
  engine::ui::Tap(FindByPath("Canvas/Lobby/PlayButton"));
  Frames(60);
  EXPECT_TRUE(FindByPath("Canvas/PanelGamePlay")->activeSelf());
  EXPECT_FALSE(FindByPath("Canvas/Lobby")->activeSelf());
  EXPECT_FLOAT_EQ(FindByPath("Canvas/PanelGamePlay")->GetComponent<engine::CanvasGroup>()->alpha, 1.f);
  // The level takes touches once it is up.
  EXPECT_TRUE(engine::ui::IsTappable(FindByPath("Canvas/PanelGamePlay/TopBar/BackButton")));
}

TEST_F(SceneTest, TheFirstPressInTheLobbyEndsTheSplashOverlayAtOnce) {
  if (!resourcesLoaded) GTEST_SKIP() << "built resources missing";
  ReturningPlayer();
  RunIntoLobby();
  Frames(60);  // the lobby is up, the overlay fades for two more seconds
  ASSERT_NE(FindByPath("Canvas/SplashFadeOut"), nullptr);
  engine::ui::Tap(FindByPath("Canvas/Lobby/SettingsButton"));
  Frame();
  // Gone before the frame of the press is drawn, not a second later.
  GameObject* overlay = FindByPath("Canvas/SplashFadeOut");
  EXPECT_TRUE(overlay == nullptr || !overlay->activeInHierarchy());
  Frame();
  EXPECT_EQ(FindByPath("Canvas/SplashFadeOut"), nullptr);
  Frames(30);
  EXPECT_TRUE(FindByPath("Canvas/Windows/Settings")->activeSelf());
  Shot("settings_right_after_start.png");
}

TEST_F(SceneTest, StartRestoresTheSwitchesWithoutAClickOrPreferenceWrites) {
  if (!resourcesLoaded) GTEST_SKIP() << "built resources missing";
  ReturningPlayer();
  platform::PlayerPrefs::SetInt("music_is_on", 0);
  RunIntoLobby();
  Frames(30);
  auto* audio = AudioManager::Instance();
  ASSERT_NE(audio, nullptr);
  EXPECT_EQ(audio->playedCount(), 0);  // no interface click
  EXPECT_FALSE(platform::PlayerPrefs::HasKey("sound_is_on"));
  EXPECT_EQ(platform::PlayerPrefs::GetInt("music_is_on", -1), 0);
  EXPECT_FALSE(audio->MelodySource->isPlaying());
  EXPECT_EQ(FindByPath("Canvas/Windows/Settings/Card/SoundSwitch")->GetComponent<engine::Slider>()->value(), 1.f);
  EXPECT_EQ(FindByPath("Canvas/Windows/Settings/Card/MusicSwitch")->GetComponent<engine::Slider>()->value(), 0.f);
}

TEST_F(SceneTest, TheNameShowsAPlaceholderAndTheNameDialogItsLimit) {
  if (!resourcesLoaded) GTEST_SKIP() << "built resources missing";
  ReturningPlayer();
  RunIntoLobby();
  Frames(60 * 4);
  auto* tpm = TransitionPanelsManager::Instance();
  tpm->ShowWindow(FindByPath("Canvas/Windows/Settings"));
  Frames(30);
  // Without network a fresh install stores its default name one frame after
  // the settings start; the placeholder stands in only while none is stored.
  const std::string shown =
      FindByPath("Canvas/Windows/Settings/Card/PlayerName/NameText")->GetComponent<engine::Text>()->text;
  EXPECT_EQ(shown.rfind("PLAYER", 0), 0u) << shown;
  EXPECT_FALSE(FindByPath("Canvas/Windows/Settings/Card/PlayerName/Placeholder")->activeSelf());
  EXPECT_EQ(FindByPath("Canvas/Windows/Settings/Card/PlayerName/Placeholder")->GetComponent<engine::Text>()->text,
            "Enter your name");
  tpm->ShowWindow(FindByPath("Canvas/Windows/DialogName"));
  Frames(30);
  auto* input = FindByPath("Canvas/Windows/DialogName/Card/NameInput")->GetComponent<engine::InputField>();
  auto* limit = FindByPath("Canvas/Windows/DialogName/Card/NameLimit")->GetComponent<engine::Text>();
  input->SetText("Ava");
  Frame();
  EXPECT_EQ(limit->text, "3 / 20");
  input->SetText("Ääkkösiä rakastava pelaaja");  // 26 letters, cut at 20
  Frame();
  EXPECT_EQ(limit->text, "20 / 20");
  EXPECT_EQ(limit->color, kit::color::Red);
  Shot("window_DialogName_limit.png");
}

TEST_F(SceneTest, EachHintKindHasItsOwnPictureOnEveryScreenThatShowsIt) {
  if (!resourcesLoaded) GTEST_SKIP() << "built resources missing";
  ReturningPlayer();
  RunIntoLobby();
  auto icon = [](const std::string& path) {
    GameObject* g = FindByPath("Canvas/Windows/HintScreen/Card/" + path + "/IconCircle/Icon");
    return g ? g->GetComponent<engine::Image>()->sprite : nullptr;
  };
  auto* chest = DaylyRewardsManager::Instance();
  ASSERT_NE(chest, nullptr);
  auto* achievements = FindByPath("Canvas/Windows/Achievements/Card/List/Content")->GetComponent<FillAchievements>();
  ASSERT_NE(achievements, nullptr);
  struct Case {
    const char* screen;
    engine::SpritePtr remove, reveal, coin;
  };
  const Case cases[] = {
      {"chest", chest->HintRemove, chest->HintReveal, chest->Coin},
      {"achievements", achievements->HintRemove, achievements->HintReveal, achievements->Coin},
      {"hint window", icon("RemoveLettersItem"), icon("RevealLetterItem"), chest->Coin},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.screen);
    ASSERT_TRUE(c.remove && c.reveal && c.coin);
    EXPECT_NE(c.remove->texture, c.reveal->texture);
    EXPECT_NE(c.remove->texture, c.coin->texture);
    EXPECT_NE(c.reveal->texture, c.coin->texture);
    // The same picture for a kind wherever it shows.
    EXPECT_EQ(c.remove->texture, cases[0].remove->texture);
    EXPECT_EQ(c.reveal->texture, cases[0].reveal->texture);
  }
}

TEST_F(SceneTest, LobbyWindowsAndAlertLookRight) {
  if (!resourcesLoaded) GTEST_SKIP() << "built resources missing";
  ReturningPlayer();
  RunIntoLobby();
  Frames(60 * 4);  // overlay gone, first-frame set-up done
  auto* tpm = TransitionPanelsManager::Instance();
  ASSERT_NE(tpm, nullptr);
  // One of each manager: the scene's own, plus the survivors of the splash.
  EXPECT_EQ(engine::FindObjectsOfType<PlayersManager>(true).size(), 1u);
  EXPECT_EQ(engine::FindObjectsOfType<TransitionPanelsManager>(true).size(), 1u);
  EXPECT_EQ(engine::FindObjectsOfType<LocalizationManager>(true).size(), 1u);
  EXPECT_EQ(engine::FindObjectsOfType<FilesLocalizationManager>(true).size(), 1u);
  EXPECT_EQ(engine::FindObjectsOfType<WordsDataManager>(true).size(), 1u);
  EXPECT_EQ(LocalizationManager::Instance()->gameObject()->scene(), engine::SceneManager::DontDestroyOnLoadScene());
  EXPECT_FALSE(FindByPath("Canvas/PanelGamePlay")->activeSelf());
  EXPECT_TRUE(FindByPath("Canvas/Lobby")->activeSelf());
  // Coins of a fresh install in the pill.
  EXPECT_EQ(FindByPath("Canvas/Lobby/Coins/CoinsText")->GetComponent<engine::Text>()->text, "100");
  EXPECT_EQ(FindByPath("Canvas/Lobby/PlayButton/LevelText")->GetComponent<engine::Text>()->text, "Level 12");
  Shot("lobby.png");

  engine::ui::Tap(FindByPath("Canvas/Lobby/SettingsButton"));
  Frames(30);
  EXPECT_TRUE(tpm->WindowIsOpen);
  EXPECT_EQ(tpm->_currentWindow.get(), FindByPath("Canvas/Windows/Settings"));
  Shot("settings.png");

  engine::ui::Tap(FindByPath("Canvas/Windows/Settings/Card/CloseButton"));
  Frames(30);
  EXPECT_FALSE(tpm->WindowIsOpen);
  EXPECT_FALSE(FindByPath("Canvas/Windows/Settings")->activeSelf());

  tpm->ShowAlertDialog();
  Frames(30);
  Shot("alert.png");
  // A tap outside the card closes an alert.
  engine::ui::TapAt({20, 20});
  Frames(30);
  EXPECT_FALSE(FindByPath("Canvas/Windows/AlertDialog")->activeSelf());
  EXPECT_FALSE(FindByPath("Canvas/LockWindowImage")->activeSelf());

  // Every other window, one picture each, each closed by its own control.
  for (const char* name : {"HintScreen", "RateUsStars", "DialogDownload", "DownloadInBackroundInfoWindow",
                           "DailyRewardScreen", "DailyRewardConfirmScreen", "DialogReceivedCoins", "Achievements",
                           "Rankings", "AlertDialogServerProblem", "NotEnoughSpaceProblem"}) {
    GameObject* window = FindByPath(std::string("Canvas/Windows/") + name);
    ASSERT_NE(window, nullptr) << name;
    tpm->ShowWindow(window);
    Frames(30);
    Shot(std::string("window_") + name + ".png");
    engine::ui::Tap(window->Find("Card/CloseButton"));
    Frames(45);
    EXPECT_FALSE(window->activeSelf()) << name;
  }
  tpm->ShowWindow(FindByPath("Canvas/Windows/Settings"));
  Frames(30);
  tpm->ShowWindow(FindByPath("Canvas/Windows/DialogCredits"));
  Frames(30);
  Shot("window_DialogCredits.png");
  tpm->HideWindow(FindByPath("Canvas/Windows/DialogCredits"));
  Frames(30);
  tpm->HideWindow(FindByPath("Canvas/Windows/Settings"));
  Frames(30);
  tpm->ShowWinScreen();
  Frames(30);
  Shot("window_WinScreen.png");
}

}  // namespace
}  // namespace game
