#pragma once
// Repeated levels once every level of the word table is done: each regular
// level once per cycle, in random order; a new cycle starts when all were
// repeated. The cycle survives restarts in "GeneratedRepeatedLevels".
#include <vector>

#include "platform/json_record.h"

namespace game {

struct GeneratedLevelHolder {
  std::vector<int> Levels;
};
PICTORA_JSON_RECORD(GeneratedLevelHolder, Levels)

class RepeatLevelProvider {
 public:
  static constexpr const char* GENERATED_REPEATED_LEVELS_KEY = "GeneratedRepeatedLevels";

  // Picks, records and returns the next repeated level among 1..TotalLevels.
  static int GetNextRepeatLevel();
  // The same for an explicit number of regular levels.
  static int GetNextRepeatLevel(int totalLevels);

  // The levels picked in the current cycle (read from the store on first use).
  static const GeneratedLevelHolder& Holder();

 private:
  static void EnsureLoaded();
};

}  // namespace game
