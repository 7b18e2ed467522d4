#include "game/core/level_count.h"

#include "engine/application.h"

namespace game {

int LevelCount::TotalLevels = LevelCount::TOTAL_LEVELS_BEFORE_LOAD;

namespace {
// A fresh run (the engine's Reset between tests) starts before the first load.
const bool kResetHook = [] {
  engine::Application::Get().onReset.Subscribe([] { LevelCount::TotalLevels = LevelCount::TOTAL_LEVELS_BEFORE_LOAD; });
  return true;
}();
}  // namespace

}  // namespace game
