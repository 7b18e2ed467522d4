// The word puzzle play: the letter pool of a level (made whenever a level
// has no saved pool) and the set-up of a level on the real main scene, for
// a built-in level and for one whose four photos are read from the data
// folder.
#include <SDL.h>
#include <SDL_image.h>
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <cstdlib>

#include <filesystem>
#include <memory>
#include <string>

#include "engine/application.h"
#include "engine/render/renderer.h"
#include "engine/resources.h"
#include "engine/scene.h"
#include "engine/ui/interface.h"
#include "game/core/transition_panels_manager.h"
#include "game/gameplay/game_play_manager.h"
#include "game/localization/localization_manager.h"
#include "game/scenes/links.h"
#include "game/scenes/scenes.h"
#include "platform/data_folder.h"
#include "platform/log.h"
#include "platform/preferences.h"

#include "game/gameplay/game_random.h"
#include "game/gameplay/letters_provider.h"
#include "game/gameplay/text_case.h"

namespace {

// Times two steps of opening a level: making the letter pool for a word, and setting up the level
// on a real scene. The pool benchmarks need only a culture, plus a seed for the random one. The
// level benchmarks share SetCurrentLevelData, which builds a MainScene, lets it open the level,
// then repeats the game manager's set-up with an untimed frame after each call. MainScene takes
// over process-wide state such as preferences, data folder and renderer until it is destroyed, so
// only one may exist at a time.
void BM_GetLettersForLevel_Random(benchmark::State& state) {
  game::TextCase::SetCurrentCulture("en_US");
  // Seeded once, before the loop, so successive passes go on through the random sequence while
  // every run starts from the same point.
  game::GameRandom::InitState(7);
  for (auto _ : state) {
    const auto& pool = game::LettersProvider::GetLettersForLevel("garden", false, game::TutorialStep::COMPLETED,
                                                                 "abcdefghijklmnopqrstuvwxyz");
    benchmark::DoNotOptimize(pool.data());
  }
}
BENCHMARK(BM_GetLettersForLevel_Random);

void BM_GetLettersForLevel_Tutorial(benchmark::State& state) {
  game::TextCase::SetCurrentCulture("en_US");
  for (auto _ : state) {
    const auto& pool = game::LettersProvider::GetLettersForLevel("cat", false, game::TutorialStep::START_GAME,
                                                                 "abcdefghijklmnopqrstuvwxyz");
    benchmark::DoNotOptimize(pool.data());
  }
}
BENCHMARK(BM_GetLettersForLevel_Tutorial);

void BM_GetLettersForLevel_Turkish(benchmark::State& state) {
  // Turkish pairs i with İ and ı with I, so changing case needs this culture to keep the two
  // letters apart. It outlives the function, which is why it is set back to en_US at the end.
  game::TextCase::SetCurrentCulture("tr_TR");
  for (auto _ : state) {
    const auto& pool = game::LettersProvider::GetLettersForLevel("KIŞILIK", true, game::TutorialStep::COMPLETED,
                                                                 "abcçdefgğhıijklmnoöprsştuüvyz");
    benchmark::DoNotOptimize(pool.data());
  }
  game::TextCase::SetCurrentCulture("en_US");
}
BENCHMARK(BM_GetLettersForLevel_Turkish);

#if defined(PICTORA_BENCH_ASSETS_DIR)
const char* kAssets = PICTORA_BENCH_ASSETS_DIR;
#else
const char* kAssets = "";
#endif

// The main scene built headless on the manual clock, with a player on the
// given level and the level opened.
class MainScene {
 public:
  explicit MainScene(int level) {
    platform::Log::SetSink([](platform::LogLevel, std::string_view) {});
    dataDir_ = std::filesystem::temp_directory_path() / ("pictora-bench-" + std::to_string(::getpid()));
    // The folder name depends only on the process, so every MainScene of a run uses the same one
    // and has to start by emptying it.
    std::filesystem::remove_all(dataDir_);
    std::filesystem::create_directories(dataDir_ / "en");
    platform::DataFolder::SetRoot(dataDir_);
    store_.OpenInMemory();
    platform::PlayerPrefs::Bind(&store_);
    platform::PlayerPrefs::SetInt("TutorialSteps", 4);
    platform::PlayerPrefs::SetInt("current_level", level);
    // A failure is only noted here and construction goes on; callers must ask ok() before they use
    // the scene.
    ok_ = engine::Resources::SetRoot(kAssets);
    // Written whatever the level is, but named for level 101, so that level finds its four photos
    // in the data folder.
    for (int i = 0; i < 4; ++i) WritePhoto(dataDir_ / "en" / ("image_101_" + std::to_string(i) + ".jpg"), i);
    renderer_ = std::make_unique<engine::HeadlessRenderer>(540, 960);
    engine::Renderer::SetCurrent(renderer_.get());
    static bool installed = false;
    if (!installed) {
      engine::InstallInterface();
      installed = true;
    }
    // Cleared after the interface is installed, so the frames stepped from here on update and lay
    // out without drawing.
    engine::Application::Get().drawPass = nullptr;
    auto& app = engine::Application::Get();
    app.UseManualClock();
    app.Reset();
    game::RegisterScenes();
    if (!game::InstallLinks().empty()) std::abort();  // as the program refuses to start
    game::LocalizationManager::SetLocalization("English");
    if (!engine::SceneManager::LoadScene(game::LOBBY_SCENE)) ok_ = false;
    // The lobby gets six frames to settle before the level is opened, and twenty more follow to
    // let the opening play out: 0.1 s and about 0.33 s on the manual clock.
    for (int i = 0; i < 6; ++i) app.Step(1.0 / 60);
    if (auto* panels = game::TransitionPanelsManager::Existing()) panels->StartGame(false);
    for (int i = 0; i < 20; ++i) app.Step(1.0 / 60);
  }
  // The application is reset first, while the store, the data folder and the renderer its objects
  // may use are still in place. Removing the folder takes an error code because an exception
  // leaving a destructor would end the program.
  ~MainScene() {
    engine::Application::Get().Reset();
    engine::Renderer::SetCurrent(nullptr);
    renderer_.reset();
    platform::PlayerPrefs::Bind(nullptr);
    platform::DataFolder::SetRoot({});
    std::error_code ec;
    std::filesystem::remove_all(dataDir_, ec);
    platform::Log::SetSink(nullptr);
  }
  bool ok() const { return ok_ && game::GamePlayManager::Existing(); }

 private:
  static void WritePhoto(const std::filesystem::path& path, int index) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 512, 512, 24, SDL_PIXELFORMAT_RGB24);
    // A picture with some detail, so that decoding does real work.
    auto* pixels = static_cast<uint8_t*>(s->pixels);
    for (int y = 0; y < 512; ++y)
      for (int x = 0; x < 512; ++x) {
        // Rows are stepped by the surface's pitch, which may be larger than the 512 * 3 = 1536
        // bytes of pixels in a row.
        uint8_t* p = pixels + y * s->pitch + x * 3;
        // The index shifts the red channel, so the four photos differ: their first pixel has red
        // 0, 40, 80 and 120. Larger sums wrap at 256; x 100, y 10 and index 1 give 770, stored as
        // 2.
        p[0] = static_cast<uint8_t>((x * 7 + y * 3 + index * 40) & 0xFF);
        p[1] = static_cast<uint8_t>((x ^ y) & 0xFF);
        p[2] = static_cast<uint8_t>((x * y / 64) & 0xFF);
      }
    IMG_SaveJPG(s, path.string().c_str(), 85);
    SDL_FreeSurface(s);
  }
  std::filesystem::path dataDir_;
  platform::PreferenceStore store_;
  std::unique_ptr<engine::HeadlessRenderer> renderer_;
  bool ok_ = false;
};

void SetCurrentLevelData(benchmark::State& state, int level) {
  MainScene scene(level);
  if (!scene.ok()) {
    state.SkipWithError("built resources missing");
    return;
  }
  auto* game = game::GamePlayManager::Existing();
  for (auto _ : state) {
    benchmark::DoNotOptimize(game->SetCurrentLevelData(false));
    // The frame has to run on every pass, or old slots would pile up and slow later passes, but
    // its cost is no part of the set-up.
    state.PauseTiming();
    engine::Application::Get().Step(1.0 / 60);  // the last level's slots go away
    state.ResumeTiming();
  }
}

void BM_SetCurrentLevelData_BuiltIn(benchmark::State& state) { SetCurrentLevelData(state, 7); }
BENCHMARK(BM_SetCurrentLevelData_BuiltIn)->Unit(benchmark::kMillisecond);

// The level must match the file names MainScene writes; another level here needs other names
// there.
void BM_SetCurrentLevelData_PhotosFromDataFolder(benchmark::State& state) { SetCurrentLevelData(state, 101); }
BENCHMARK(BM_SetCurrentLevelData_PhotosFromDataFolder)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
