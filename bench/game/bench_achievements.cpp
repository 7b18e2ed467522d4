// One counter change of the achievements: the counter moves and a journal
// entry is added, both texts written in one preference transaction to a
// real file, with journals of different lengths waiting for delivery (a
// player long offline).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "engine/application.h"
#include "game/achievements/achievement_observer.h"
#include "game/core/seams.h"
#include "platform/log.h"
#include "platform/preferences.h"

namespace {

void BM_ChangeAchivementValue(benchmark::State& state) {
  const auto folder =
      std::filesystem::temp_directory_path() / ("pictora-bench-achievements-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  platform::Log::SetSink([](platform::LogLevel, std::string_view) {});
  platform::PreferenceStore store;
  (void)store.Open(folder / "prefs.sqlite");  // a file, as on a device
  platform::PlayerPrefs::Bind(&store);
  engine::Application::Get().UseManualClock();
  engine::Application::Get().Reset();
  const game::seams::ScopedLink synchronized(game::seams::progress.ProgressSynchronized, [] { return true; });
  auto* observer = game::AchievementObserver::Instance();
  for (int i = 0; i < state.range(0); ++i) observer->RecordsDB.RecordsList.emplace_back(7, 1);
  const auto waiting = observer->RecordsDB.RecordsList;
  for (auto _ : state) {
    observer->ChangeAchivementValue(7, 1);
    state.PauseTiming();
    observer->RecordsDB.RecordsList = waiting;
    state.ResumeTiming();
  }
  engine::Application::Get().Reset();
  platform::PlayerPrefs::Bind(nullptr);
  store.Close();
  platform::Log::SetSink(nullptr);
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_ChangeAchivementValue)->Arg(0)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace
