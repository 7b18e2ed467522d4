#pragma once
// The number of regular levels, known once the word table has loaded.

namespace game {

struct LevelCount {
  // Number of regular levels: entries of the loaded word table minus the
  // two tutorial levels; 608 before the first load.
  static int TotalLevels;
  static constexpr int TOTAL_LEVELS_BEFORE_LOAD = 608;
};

}  // namespace game
