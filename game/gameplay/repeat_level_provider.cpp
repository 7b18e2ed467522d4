#include "game/gameplay/repeat_level_provider.h"

#include <algorithm>
#include <optional>
#include <string>

#include "engine/application.h"
#include "engine/debug.h"
#include "game/core/level_count.h"
#include "game/gameplay/game_random.h"
#include "platform/preferences.h"

namespace game {

namespace {

// The in-memory copy lives for one run of the game; the engine's reset (a
// new run in tests) drops it so that the next use reads the store again.
std::optional<GeneratedLevelHolder>& Cache() {
  static std::optional<GeneratedLevelHolder> cache;
  static bool hooked = false;
  if (!hooked) {
    hooked = true;
    engine::Application::Get().onReset.Subscribe([] { cache.reset(); });
  }
  return cache;
}

}  // namespace

void RepeatLevelProvider::EnsureLoaded() {
  auto& cache = Cache();
  if (cache) return;
  cache.emplace();
  std::string text = platform::PlayerPrefs::GetString(GENERATED_REPEATED_LEVELS_KEY, "");
  if (text.empty()) return;
  GeneratedLevelHolder read;
  if (platform::FromStoredJson(text, read, "RepeatLevelProvider")) {
    cache = std::move(read);
  } else {
    engine::Debug::LogError(
        "RepeatLevelProvider: \"GeneratedRepeatedLevels\" is not a valid record; "
        "a new cycle of repeated levels starts");
  }
}

const GeneratedLevelHolder& RepeatLevelProvider::Holder() {
  EnsureLoaded();
  return *Cache();
}

int RepeatLevelProvider::GetNextRepeatLevel(int totalLevels) {
  EnsureLoaded();
  std::vector<int>& levels = Cache()->Levels;
  if (static_cast<int>(levels.size()) == totalLevels) levels.clear();
  engine::Debug::Log("levelsInGame " + std::to_string(totalLevels));

  auto remainingLevels = [&] {
    std::vector<int> remaining;
    for (int level = 1; level <= totalLevels; ++level)
      if (std::find(levels.begin(), levels.end(), level) == levels.end()) remaining.push_back(level);
    return remaining;
  };
  std::vector<int> remaining = remainingLevels();
  if (remaining.empty() && totalLevels >= 1) {
    // Levels outside 1..TotalLevels (left from a longer word table) can fill
    // the record without completing the cycle: start a new one.
    levels.clear();
    remaining = remainingLevels();
  }
  engine::Debug::Log("remained " + std::to_string(remaining.size()));
  if (remaining.empty()) {
    engine::Debug::LogError("RepeatLevelProvider: there are no regular levels to repeat; level 1 is used");
    return 1;
  }

  int picked = remaining[static_cast<size_t>(GameRandom::Range(0, static_cast<int>(remaining.size())))];
  levels.push_back(picked);
  platform::PlayerPrefs::SetString(GENERATED_REPEATED_LEVELS_KEY, ToJson(*Cache()));
  return picked;
}

}  // namespace game

namespace game {

int RepeatLevelProvider::GetNextRepeatLevel() { return GetNextRepeatLevel(LevelCount::TotalLevels); }

}  // namespace game
