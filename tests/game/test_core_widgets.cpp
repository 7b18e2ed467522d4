// Settings, sound and the small widgets, on small hand-built objects.
#include "engine/audio.h"
#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text.h"
#include "game/core/audio_manager.h"
#include "game/core/game_panel_layout_manager.h"
#include "game/core/indicator_handler.h"
#include "game/core/players_manager.h"
#include "game/core/seams.h"
#include "game/core/settings_managers.h"
#include "game/core/small_widgets.h"
#include "game/core/switcher_helper.h"
#include "game/core/transition_panels_manager.h"
#include "game/localization/localization_manager.h"
#include "game/localization/text_localization.h"
#include "test_scenes_fixture.h"

namespace game {
namespace {

using engine::GameObject;
using platform::PlayerPrefs;

// Runs the game's settings, sound and small widget components against objects built by hand, with
// no scene loaded. The builders make the object, add the components and hand back the one under
// test; the tests then change a slider, call the handler a tap would reach, and step the clock
// with Frame or Frames where a component finishes its work on a later frame. Results are read from
// the widgets and from PlayerPrefs, the store through which a setting reaches the next object
// built. A stored value therefore has to be written before the object that reads it comes up.
class WidgetsTest : public testing::CoreTest {
 protected:
  // An audio manager with a melody and two distinguishable clips.
  AudioManager* MakeAudio() {
    GameObject* g = GameObject::Create("AudioManager");
    g->SetActive(false);  // references first, as a scene sets them
    g->AddComponent<engine::AudioSource>();
    auto* melody = GameObject::Create("Melody", g)->AddComponent<engine::AudioSource>();
    melody->clip = Clip("melody");
    melody->loop = true;
    auto* audio = g->AddComponent<AudioManager>();
    audio->MelodySource = melody;
    audio->UIClickSound = Clip("click");
    audio->CoinsSound = Clip("coins");
    g->SetActive(true);
    return audio;
  }
  static engine::AudioClipPtr Clip(const std::string& name) {
    // A minimal WAV: 44-byte header with no samples.
    std::vector<uint8_t> wav = {'R', 'I', 'F', 'F', 36, 0, 0,   0,   'W', 'A',  'V',  'E', 'f', 'm',  't',
                                ' ', 16,  0,   0,   0,  1, 0,   1,   0,   0x22, 0x56, 0,   0,   0x44, 0xAC,
                                0,   0,   2,   0,   16, 0, 'd', 'a', 't', 'a',  0,    0,   0,   0};
    // The clips share the same bytes, so the name is the one thing that tells them apart when a
    // test asks which was played.
    return engine::AudioClip::FromBytes(std::make_shared<const std::vector<uint8_t>>(wav), name);
  }
  SettingsManagers* MakeSettings() {
    GameObject* g = GameObject::Create("SettingsManagers");
    // The object is active from the start, so the component exists before its two switches are
    // assigned. Tests that read a slider run a Frame first.
    auto* settings = g->AddComponent<SettingsManagers>();
    settings->Sound = MakeSwitch("Sound");
    settings->Music = MakeSwitch("Music");
    return settings;
  }
  static SwitcherHelper* MakeSwitch(const char* name) {
    GameObject* g = GameObject::Create(name);
    auto* slider = g->AddComponent<engine::Slider>();
    // On and off are the slider values 1 and 0.
    slider->wholeNumbers = true;
    // No test assigns _slider: the helper finds the slider on its own object, which is why the
    // slider is added first.
    return g->AddComponent<SwitcherHelper>();
  }
};

TEST_F(WidgetsTest, AFreshInstallPlaysTheMelodyAndMusicStoredOffDoesNot) {
  AudioManager* audio = MakeAudio();
  EXPECT_TRUE(audio->MelodySource->isPlaying());
  engine::Application::Get().Reset();
  // Written before MakeAudio because the melody's state is checked with no frame in between: the
  // manager decides as it comes up.
  PlayerPrefs::SetInt("music_is_on", 0);
  audio = MakeAudio();
  EXPECT_FALSE(audio->MelodySource->isPlaying());
}

TEST_F(WidgetsTest, MusicSwitchStopsAndStartsTheMelody) {
  AudioManager* audio = MakeAudio();
  SettingsManagers* settings = MakeSettings();
  Frame();  // switches take their stored states
  EXPECT_EQ(settings->Music->_slider->value(), 1.f);
  // Moves the slider without raising its change event, so the effects checked below come from the
  // explicit SetMelodyOption call alone.
  settings->Music->_slider->SetValueWithoutNotify(0);
  settings->SetMelodyOption();
  EXPECT_FALSE(audio->MelodySource->isPlaying());
  EXPECT_EQ(PlayerPrefs::GetInt("music_is_on"), 0);
  settings->Music->_slider->SetValueWithoutNotify(1);
  settings->SetMelodyOption();
  EXPECT_TRUE(audio->MelodySource->isPlaying());
  EXPECT_EQ(PlayerPrefs::GetInt("music_is_on"), 1);
}

TEST_F(WidgetsTest, TurningSoundOnPlaysTheClickAndOffPlaysNothing) {
  AudioManager* audio = MakeAudio();
  // Stored before the switches exist, so the Frame below brings the sound slider up at 0 and the
  // test can turn it on.
  PlayerPrefs::SetInt("sound_is_on", 0);
  SettingsManagers* settings = MakeSettings();
  Frame();
  EXPECT_EQ(settings->Sound->_slider->value(), 0.f);
  settings->Sound->_slider->SetValueWithoutNotify(1);
  settings->SetSoundOption();
  // The stored setting was 0 until this call, so the new state has to take effect before the click
  // is requested, or the count would stay 0.
  EXPECT_EQ(audio->playedCount(), 1);
  EXPECT_EQ(audio->lastPlayed()->name(), "click");
  settings->Sound->_slider->SetValueWithoutNotify(0);
  settings->SetSoundOption();
  EXPECT_EQ(audio->playedCount(), 1);
  audio->PlayCoinsSound();  // sound off: no sound at all
  EXPECT_EQ(audio->playedCount(), 1);
  EXPECT_EQ(PlayerPrefs::GetInt("sound_is_on"), 0);
}

TEST_F(WidgetsTest, RatingWithoutConnectionOpensNothing) {
  SettingsManagers* settings = MakeSettings();
  settings->OnRateClick();
  EXPECT_TRUE(openedUrls.empty());
  EXPECT_FALSE(PlayerPrefs::HasKey("UserRatedGame"));
  // Simulates a connection. The refused attempt above must leave no UserRatedGame key, since the
  // player never reached the rating page.
  platform::Device::SetNetworkOverride(true);
  settings->OnRateClick();
  EXPECT_EQ(openedUrls.size(), 1u);
  EXPECT_TRUE(PlayersManager::Instance()->GetUserRatedGame());
}

TEST_F(WidgetsTest, ASwitchTogglesOnTapAndSnapsWhenDropped) {
  SwitcherHelper* s = MakeSwitch("S");
  s->SetState(true);
  EXPECT_EQ(s->_lastValue, 1.f);
  s->ChangeState();
  EXPECT_EQ(s->_slider->value(), 0.f);
  s->OnDrag();
  // The slider is set to whole numbers, yet 0.7 stays as it is during a drag; OnDrop then snaps it
  // to the nearer end, 1.
  s->_slider->SetValue(0.7f);
  EXPECT_FLOAT_EQ(s->_slider->value(), 0.7f);
  s->OnDrop();
  EXPECT_EQ(s->_slider->value(), 1.f);
}

TEST(ColorTextTest, HexAndMarkedWords) {
  // Alpha is left out and channels are cut down, not rounded: 0.5 * 255 = 127.5 gives 127, which
  // is 7F.
  EXPECT_EQ(ColorPartOfText::ToRGBHex({1, 0.5f, 0, 0.3f}), "#FF7F00");
  EXPECT_EQ(ColorPartOfText::ToRGBHex({1, 0, 0, 1}), "#FF0000");
  // Channels are clamped to 0..1 first, so 2 gives FF and -1 gives 00; 0.999 * 255 = 254.7 gives
  // FE.
  EXPECT_EQ(ColorPartOfText::ToRGBHex({2, -1, 0.999f, 1}), "#FF00FE");
  // Word indexes count from 0, and each word is written back with a space after it, hence the one
  // at the end.
  EXPECT_EQ(ColorPartOfText::MarkWords("Find the word", {1}, {1, 0, 0, 1}), "Find <color=#FF0000>the</color> word ");
  // Two spaces in a row enclose an empty word that takes index 1, so "b" is word 2.
  EXPECT_EQ(ColorPartOfText::MarkWords("a  b", {2}, {0, 0, 1, 1}), "a  <color=#0000FF>b</color> ");
}

TEST_F(WidgetsTest, ColorPartOfTextColoursOnceAndAgainAfterALanguageChange) {
  GameObject* g = GameObject::Create("Label");
  auto* label = g->AddComponent<engine::Text>();
  label->text = "Find the word";
  auto* mark = g->AddComponent<ColorPartOfText>();
  mark->IndexesOfWordToMark = {1};
  mark->ColorToMark = {1, 0, 0, 1};
  Frames(2);
  EXPECT_EQ(label->text, "Find <color=#FF0000>the</color> word ");
  label->text = "Trouve le mot";
  // The plain text set above stands in for a new translation; the language change is what makes
  // the component mark word 1 again.
  LocalizationManager::SetLocalization("English");
  Frame();
  EXPECT_EQ(label->text, "Trouve <color=#FF0000>le</color> mot ");
}

TEST_F(WidgetsTest, WinScreenContentFollowsTheRewardVariant) {
  EXPECT_TRUE(LevelCompleteWindow::ShowsReward(false));
  // Replaces the link until the end of the test, so the window activated below sees the other
  // variant too. Passing true still shows the reward there.
  const seams::ScopedLink otherVariant(seams::analytics.IsDefaultRewardConfig, [] { return false; });
  EXPECT_FALSE(LevelCompleteWindow::ShowsReward(false));
  EXPECT_TRUE(LevelCompleteWindow::ShowsReward(true));
  GameObject* win = GameObject::Create("WinScreen");
  // The window picks its content when it becomes active, so both content objects must be assigned
  // before that.
  win->SetActive(false);
  auto* window = win->AddComponent<LevelCompleteWindow>();
  window->_rewardContent = GameObject::Create("Reward", win);
  window->_noRewardContent = GameObject::Create("NoReward", win);
  win->SetActive(true);
  EXPECT_FALSE(window->_rewardContent->activeSelf());
  EXPECT_TRUE(window->_noRewardContent->activeSelf());
}

TEST_F(WidgetsTest, ThePulseLoopsBackAndForthAndStopsWhereItIs) {
  GameObject* g = GameObject::Create("Button");
  auto* pulse = g->AddComponent<ScaleYoyoAnimator>();
  Frames(60, 1.0 / 60);
  // 60 frames of 1/60 s make one second, the time from scale 1 down to 0.8; the next second leads
  // back to 1.
  EXPECT_NEAR(g->rectTransform().localScale.x, 0.8f, 1e-3);
  Frames(60, 1.0 / 60);
  EXPECT_NEAR(g->rectTransform().localScale.x, 1.f, 1e-3);
  Frames(30, 1.0 / 60);
  // Half a second into the next swing the scale is between the two ends, so holding it differs
  // from jumping to either. Enabling again restarts from 1.
  pulse->SetEnabled(false);
  const float held = g->rectTransform().localScale.x;
  Frames(20);
  EXPECT_FLOAT_EQ(g->rectTransform().localScale.x, held);
  pulse->SetEnabled(true);
  EXPECT_FLOAT_EQ(g->rectTransform().localScale.x, 1.f);
}

TEST_F(WidgetsTest, TheStartButtonPulsesUntilItsFirstTap) {
  GameObject* g = GameObject::Create("PlayButton");
  g->SetActive(false);
  auto* button = g->AddComponent<engine::Button>();
  auto* pulse = g->AddComponent<ScaleYoyoAnimator>();
  // Starts disabled, so only StartButtonAnimControl can be what turns the pulse on.
  pulse->SetEnabled(false);
  g->AddComponent<StartButtonAnimControl>();
  g->SetActive(true);
  EXPECT_TRUE(pulse->enabled());
  Frames(20);
  button->onClick.Invoke();
  EXPECT_FALSE(pulse->enabled());
  // Disabling the pulse alone would hold the scale it had reached after 20 frames, so the control
  // also has to put it back to 1.
  EXPECT_EQ(g->rectTransform().localScale, (engine::Vec2{1, 1}));
  EXPECT_TRUE(PlayerPrefs::HasKey("StartButtonClicked"));

  // A second button on the same preference store finds the key from the first tap and leaves its
  // pulse off.
  GameObject* again = GameObject::Create("PlayButton2");
  again->SetActive(false);
  again->AddComponent<engine::Button>();
  auto* pulse2 = again->AddComponent<ScaleYoyoAnimator>();
  pulse2->SetEnabled(false);
  again->AddComponent<StartButtonAnimControl>();
  again->SetActive(true);
  EXPECT_FALSE(pulse2->enabled());
}

TEST_F(WidgetsTest, NumberInTextFormatsTheLocalizedTemplateAFrameLater) {
  PICTORA_REQUIRE_RESOURCES(resourcesLoaded);
  LocalizationManager::SetLocalization("English");
  GameObject* g = GameObject::Create("Level");
  auto* label = g->AddComponent<engine::Text>();
  g->AddComponent<TextLocalization>()->_key = "level_number";
  auto* number = g->AddComponent<NumberInText>();
  number->Number = 42;
  EXPECT_EQ(label->text, "");  // nothing before the next frame
  Frame();
  EXPECT_EQ(label->text, "Level 42");
  // Enabled again after the template was put back: formatted anew.
  g->SetActive(false);
  number->Number = 7;
  // The label holds the finished "Level 42" by now, so the template has to be written back before
  // 7 can be put into it.
  g->GetComponent<TextLocalization>()->Initialize();
  g->SetActive(true);
  Frame();
  EXPECT_EQ(label->text, "Level 7");
}

TEST_F(WidgetsTest, PressTintColoursDirectChildren) {
  GameObject* b = GameObject::Create("Button");
  auto* label = GameObject::Create("Label", b)->AddComponent<engine::Text>();
  auto* icon = GameObject::Create("Icon", b)->AddComponent<engine::Image>();
  auto* tint = b->AddComponent<ButtonChildTintTransition>();
  Frame();
  // Both kinds of child graphic, text and image, get the pressed tint: white at half alpha.
  tint->OnDown();
  EXPECT_EQ(label->color, (engine::Color{1, 1, 1, 0.5f}));
  EXPECT_EQ(icon->color, (engine::Color{1, 1, 1, 0.5f}));
  tint->OnUp();
  EXPECT_EQ(label->color, engine::Color::White());
  EXPECT_EQ(icon->color, engine::Color::White());
}

TEST_F(WidgetsTest, TheIndicatorStopsOnceHoweverOftenItWasShown) {
  GameObject* image = GameObject::Create("Spinner");
  image->SetActive(false);
  auto* indicator = GameObject::Create("IndicatorHandler")->AddComponent<IndicatorHandler>();
  indicator->IndicatorImage = image;
  indicator->ShowIndicator();
  // Showing twice needs only one stop, so the state is a flag and not a count of callers.
  indicator->ShowIndicator();
  EXPECT_TRUE(image->activeSelf());
  indicator->StopIndicator();
  EXPECT_FALSE(indicator->IsShowning);
  EXPECT_FALSE(image->activeSelf());
  indicator->StopIndicator();  // harmless
  // A server problem never leaves a spinner behind the alert.
  indicator->ShowIndicator();
  auto* panels = GameObject::Create("Panels")->AddComponent<TransitionPanelsManager>();
  // The panels object is never handed the indicator; it reaches the one in the world by itself and
  // stops it.
  panels->ShowServerProblem();
  EXPECT_FALSE(indicator->IsShowning);
}

TEST_F(WidgetsTest, TheGamePanelGoingAwayRaisesGamePanelHidden) {
  GameObject* panel = GameObject::Create("PanelGamePlay");
  panel->AddComponent<GamePanelLayoutManager>();
  int hidden = 0;
  // The event belongs to the class, so a listener needs no pointer to the panel. Deactivating the
  // panel's object has to raise it exactly once.
  GamePanelLayoutManager::GamePanelHidden.Subscribe([&] { ++hidden; });
  panel->SetActive(false);
  EXPECT_EQ(hidden, 1);
}

}  // namespace
}  // namespace game
