/*
 * Draws every integer from one process-wide Mersenne Twister, seeded from random_device on first
 * use, so a reseed changes all later draws.
 */
#include "game/gameplay/game_random.h"

#include <random>

namespace game {

namespace {
std::mt19937& Engine() {
  static std::mt19937 engine{std::random_device{}()};
  return engine;
}
}  // namespace

int GameRandom::Range(int minInclusive, int maxExclusive) {
  // A single-value range such as [0, 1) returns without advancing the engine.
  if (maxExclusive <= minInclusive + 1) return minInclusive;
  std::uniform_int_distribution<int> dist(minInclusive, maxExclusive - 1);
  return dist(Engine());
}

void GameRandom::InitState(uint32_t seed) { Engine().seed(seed); }

}  // namespace game
