// The letter pool of a level: made whenever a level has no saved pool.
#include <benchmark/benchmark.h>

#include "game/gameplay/game_random.h"
#include "game/gameplay/letters_provider.h"
#include "game/gameplay/text_case.h"

namespace {

// Times GetLettersForLevel on three fixed inputs: a finished-tutorial word, a START_GAME tutorial
// word and a Turkish word. No scene, resources or preferences are set up. Each benchmark first
// sets the culture it needs, because that setting is process-wide and outlives the benchmark that
// made it; this one also seeds the generator, so that runs start from the same state.
void BM_GetLettersForLevel_Random(benchmark::State& state) {
  game::TextCase::SetCurrentCulture("en_US");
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
  game::TextCase::SetCurrentCulture("tr_TR");
  for (auto _ : state) {
    const auto& pool = game::LettersProvider::GetLettersForLevel("KIŞILIK", true, game::TutorialStep::COMPLETED,
                                                                 "abcçdefgğhıijklmnoöprsştuüvyz");
    benchmark::DoNotOptimize(pool.data());
  }
  // Returns to the culture the other benchmarks use.
  game::TextCase::SetCurrentCulture("en_US");
}
BENCHMARK(BM_GetLettersForLevel_Turkish);

}  // namespace

BENCHMARK_MAIN();
