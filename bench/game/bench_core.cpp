// Application core: parsing CSV, loading the shipped word table, the cold start to the
// first drawn splash frame, and one lobby frame at 1080 x 1920.
#include <benchmark/benchmark.h>
#include <cstdlib>

#include <filesystem>
#include <memory>
#include <string>

#include "engine/application.h"
#include "engine/render/renderer.h"
#include "engine/resources.h"
#include "engine/scene.h"
#include "engine/ui/interface.h"
#include "game/content/csv_reader.h"
#include "game/content/words_data_manager.h"
#include "game/scenes/links.h"
#include "game/scenes/scenes.h"
#include "platform/data_folder.h"
#include "platform/log.h"
#include "platform/preferences.h"

#ifndef PICTORA_BENCH_ASSETS_DIR
#define PICTORA_BENCH_ASSETS_DIR ""
#endif

namespace {

// A quiet engine on the manual clock with an in-memory store and a
// temporary data folder.
struct CoreBench {
  CoreBench() {
    platform::Log::SetSink([](platform::LogLevel, std::string_view) {});
    dataDir = std::filesystem::temp_directory_path() / ("pictora-core-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dataDir);
    platform::DataFolder::SetRoot(dataDir);
    store.OpenInMemory();
    platform::PlayerPrefs::Bind(&store);
    engine::Application::Get().UseManualClock();
    engine::Application::Get().Reset();
  }
  ~CoreBench() {
    engine::Application::Get().Reset();
    engine::Renderer::SetCurrent(nullptr);
    platform::PlayerPrefs::Bind(nullptr);
    platform::Log::SetSink(nullptr);
    std::error_code ec;
    std::filesystem::remove_all(dataDir, ec);
  }
  std::filesystem::path dataDir;
  platform::PreferenceStore store;
};

void InstallInterfaceOnce() {
  static bool done = false;
  if (!done) {
    engine::InstallInterface();
    game::RegisterScenes();
    if (!game::InstallLinks().empty()) std::abort();  // as the program refuses to start
    done = true;
  }
}

void BM_UpdateDataWords(benchmark::State& state) {
  CoreBench bench;
  if (!engine::Resources::SetRoot(PICTORA_BENCH_ASSETS_DIR)) {
    state.SkipWithError("built resources missing");
    return;
  }
  auto* words = game::WordsDataManager::Instance();
  words->Alphabets = engine::Resources::LoadText("Localization/Alphabets").value_or("");
  words->UpdateDataWords();  // the persistent copy exists from here on, as after a first start
  for (auto _ : state) {
    words->AllWords.clear();
    benchmark::DoNotOptimize(words->UpdateDataWords());
  }
  state.counters["words"] = static_cast<double>(words->AllWords.size());
}
BENCHMARK(BM_UpdateDataWords)->Unit(benchmark::kMillisecond);

// One quoted cell of doubled quotes (a hostile downloaded table): the
// unescaping must stay linear in the cell's size.
void BM_SplitCsvGridDoubledQuotes(benchmark::State& state) {
  const size_t pairs = static_cast<size_t>(state.range(0));
  std::string text = "\"";
  for (size_t i = 0; i < pairs; ++i) text += "\"\"";
  text += "\"";
  for (auto _ : state) benchmark::DoNotOptimize(game::CSVReader::SplitCsvGrid(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_SplitCsvGridDoubledQuotes)->Arg(300'000)->Arg(600'000)->Unit(benchmark::kMillisecond);

// Everything the program does from reading the manifest to its first drawn
// splash frame: resources from disk (caches dropped), renderer, interface,
// the splash scene and one frame.
void BM_ColdStartToFirstSplashFrame(benchmark::State& state) {
  CoreBench bench;
  for (auto _ : state) {
    engine::Application::Get().Reset();
    engine::Resources::Clear();
    if (!engine::Resources::SetRoot(PICTORA_BENCH_ASSETS_DIR)) {
      state.SkipWithError("built resources missing");
      return;
    }
    auto renderer = std::make_unique<engine::HeadlessRenderer>(540, 960);
    engine::Renderer::SetCurrent(renderer.get());
    InstallInterfaceOnce();
    if (!engine::SceneManager::LoadScene(game::SPLASH_SCENE)) {
      state.SkipWithError("the splash scene is not registered");
      return;
    }
    engine::Application::Get().Step(1.0 / 60);
    benchmark::DoNotOptimize(renderer->ReadPixel(270, 480));
    engine::Application::Get().Reset();
    engine::Renderer::SetCurrent(nullptr);
  }
}
BENCHMARK(BM_ColdStartToFirstSplashFrame)->Unit(benchmark::kMillisecond)->Iterations(10);

// One frame of the lobby (update, layout and headless drawing) at 1080 x 1920.
void BM_LobbyFrame(benchmark::State& state) {
  CoreBench bench;
  if (!engine::Resources::SetRoot(PICTORA_BENCH_ASSETS_DIR)) {
    state.SkipWithError("built resources missing");
    return;
  }
  platform::PlayerPrefs::SetInt("TutorialSteps", 4);
  platform::PlayerPrefs::SetInt("current_level", 12);
  platform::PlayerPrefs::SetInt("StartButtonClicked", 0);
  auto renderer = std::make_unique<engine::HeadlessRenderer>(1080, 1920);
  engine::Renderer::SetCurrent(renderer.get());
  InstallInterfaceOnce();
  if (!engine::SceneManager::LoadScene(game::LOBBY_SCENE)) {
    state.SkipWithError("the lobby scene is not registered");
    return;
  }
  for (int i = 0; i < 60 * 5; ++i) engine::Application::Get().Step(1.0 / 60);  // overlay gone
  for (auto _ : state) engine::Application::Get().Step(1.0 / 60);
  state.counters["graphics"] = renderer->stats().graphics;
  state.counters["textUploads"] = renderer->stats().textUploads;
  engine::Renderer::SetCurrent(nullptr);
}
BENCHMARK(BM_LobbyFrame)->Unit(benchmark::kMillisecond);

}  // namespace
