#pragma once
// The game's shared uniform generator over integer ranges (lower bound
// included, upper bound excluded). The game never seeds it; tests may, to
// repeat a sequence.
#include <cstdint>

namespace game {

class GameRandom {
 public:
  // An integer in [minInclusive, maxExclusive); minInclusive when the range
  // is empty.
  static int Range(int minInclusive, int maxExclusive);
  static void InitState(uint32_t seed);
};

}  // namespace game
