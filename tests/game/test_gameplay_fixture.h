#pragma once
// The main scene built for real, headless on the manual clock, for the
// word puzzle play: taps on the real objects, frames, and the stored state.
#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/input.h"
#include "engine/resources.h"
#include "engine/ui/event_system.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text.h"
#include "engine/world.h"
#include "game/content/words_data_manager.h"
#include "game/core/players_manager.h"
#include "game/core/transition_panels_manager.h"
#include "game/gameplay/answer_button.h"
#include "game/gameplay/game_play_manager.h"
#include "game/gameplay/game_random.h"
#include "game/gameplay/text_case.h"
#include "game/gameplay/tutorial_manager.h"
#include "game/localization/localization_manager.h"
#include "game/scenes/scenes.h"
#include "platform/preferences.h"
#include "test_scenes_fixture.h"

namespace game::testing {

class GameplayTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    TextCase::SetCurrentCulture("en_US");
    GameRandom::InitState(2024);
    UseRenderer(540, 960);
    RegisterScenes();
  }

  // A player past the tutorial on the given level.
  static void ReturningPlayer(int level, int coins = 100) {
    platform::PlayerPrefs::SetInt("TutorialSteps", 4);
    platform::PlayerPrefs::SetInt("current_level", level);
    platform::PlayerPrefs::SetInt("current_coins_amount", coins);
    platform::PlayerPrefs::SetInt("StartButtonClicked", 1);
  }

  // The main scene, as after the splash (its fading picture left out).
  void OpenLobby() {
    LocalizationManager::SetLocalization("English");
    ASSERT_TRUE(engine::SceneManager::LoadScene(LOBBY_SCENE));
    if (auto* overlay = Find("Canvas/SplashFadeOut")) overlay->SetActive(false);
    Frames(6);  // the start-up pass over the game panel
  }
  // The real start: the splash, then the main scene (at most 9 s).
  void RunIntoLobby() {
    ASSERT_TRUE(engine::SceneManager::LoadScene(SPLASH_SCENE));
    for (int i = 0; i < 60 * 9; ++i) {
      auto* s = engine::SceneManager::GetActiveScene();
      if (s && s->name() == LOBBY_SCENE) return;
      Frame();
    }
    FAIL() << "the main scene did not open";
  }
  // The lobby, then the level as the play button opens it.
  void OpenLevel() {
    OpenLobby();
    Panels()->StartGame(false);
    Frames(20);
  }
  // The process ends and starts again on the same preference store.
  void Restart() {
    engine::Application::Get().Reset();
    RegisterScenes();
  }

  // The built-in English word of a level ("" when there is none).
  static std::string BuiltInWord(int level) {
    static std::unordered_map<std::string, std::string> words = [] {
      std::unordered_map<std::string, std::string> w;
      if (auto text = engine::Resources::LoadText(WordsDataManager::WORDS_RESOURCE))
        WordsDataManager::PutWords(w, "English", *text, true);
      return w;
    }();
    auto it = words.find(std::to_string(level));
    return it == words.end() ? std::string() : it->second;
  }
  // The first built-in level from `from` on whose word has 3 to 6 letters,
  // all different, so that any reordering of it is wrong in every slot.
  static int LevelWithDistinctLetters(int from = 2) {
    for (int level = from; level <= 100; ++level) {
      std::u32string w = TextCase::Utf8ToU32(BuiltInWord(level));
      std::u32string sorted = w;
      std::sort(sorted.begin(), sorted.end());
      if (w.size() >= 3 && w.size() <= 6 && std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end() &&
          level != 20 && level != 70)
        return level;
    }
    return -1;
  }

  static GamePlayManager* Game() { return GamePlayManager::Existing(); }
  static TransitionPanelsManager* Panels() { return TransitionPanelsManager::Existing(); }
  static PlayersManager* Players() { return PlayersManager::Instance(); }

  static engine::Button* Pool(int position) { return Game()->GuessButtons.at(static_cast<size_t>(position)).get(); }
  static std::string PoolLabel(int position) { return GamePlayManager::LabelTextOf(Pool(position)); }
  static std::vector<engine::Button*> Slots() { return Game()->AnswerSlots(); }
  static std::string SlotLabel(int i) { return GamePlayManager::LabelTextOf(Slots().at(static_cast<size_t>(i))); }
  static std::string RowText() {
    std::string text;
    for (auto* slot : Slots()) {
      const std::string label = GamePlayManager::LabelTextOf(slot);
      text += label.empty() ? "_" : label;
    }
    return text;
  }
  // The first pool position showing the letter (upper case), or -1.
  static int PoolPositionOf(const std::string& upperLetter) {
    for (int p = 0; p < 12; ++p)
      if (PoolLabel(p) == upperLetter) return p;
    return -1;
  }

  // A real tap: pointer down and up on the object's centre, one frame.
  void Tap(engine::GameObject* object) {
    ASSERT_NE(object, nullptr);
    engine::ui::Tap(object);
    Frame();
  }
  void Tap(engine::Component* component) { Tap(component ? component->gameObject() : nullptr); }
  static bool Tappable(engine::Component* component) {
    return component && engine::ui::IsTappable(component->gameObject());
  }
  // Types the word's letters from the pool, one tap each.
  void TypeWord(const std::string& word) {
    for (char32_t c : TextCase::ToUpper(TextCase::Utf8ToU32(word))) {
      int p = PoolPositionOf(TextCase::U32ToUtf8(c));
      ASSERT_GE(p, 0) << "letter missing from the pool";
      Tap(Pool(p));
    }
  }
  // Types the answer's letters into the slots that are still empty, in order.
  void FillRemainingSlots() {
    const std::u32string word = TextCase::ToUpper(TextCase::Utf8ToU32(Game()->Answer()));
    auto slots = Slots();
    for (size_t i = 0; i < slots.size(); ++i)
      if (GamePlayManager::LabelTextOf(slots[i]).empty()) Tap(Pool(PoolPositionOf(TextCase::U32ToUtf8(word[i]))));
  }
  void PressBack() {
    engine::InputEvent e;
    e.type = engine::InputEvent::Type::KeyDown;
    e.key = engine::Key::Back;
    engine::Input::Queue(e);
    Frame();
  }
  static engine::GameObject* Find(const std::string& path) { return engine::FindByPath(path); }
  static bool Active(const std::string& path) {
    auto* g = Find(path);
    return g && g->activeInHierarchy();
  }
  static int StoredInt(const char* key, int fallback = -999) { return platform::PlayerPrefs::GetInt(key, fallback); }
  static std::string Stored(const char* key) { return platform::PlayerPrefs::GetString(key); }
  void Shot(const std::string& name) { EXPECT_TRUE(SaveScreenshot(name)); }
};

}  // namespace game::testing
