#pragma once
// The economy constants. The two that depend on the reward variant are
// functions: they are computed on every read, so a balance that was never
// changed follows the variant in force at the time of reading.
namespace game {

struct GameConstants {
  static constexpr int GUESS_LETTERS_COUNT = 12;
  static constexpr int COINS_PRIZE_FOR_BONUS_LEVEL = 16;
  static constexpr int COINS_PRIZE_FOR_REWARDED_VIDEO = 10;
  static constexpr int COINS_FOR_REVEAL_LETTER = 60;
  static constexpr int COINS_FOR_REMOVE_LETTERS = 80;
  static constexpr int LEVELS_AT_START_COUNT = 100;

  // 100 in the base reward variant, 240 otherwise.
  static int COINS_AT_START();
  // 4 in the base reward variant, 0 otherwise.
  static int COINS_PRIZE_FOR_ONE_LEVEL();
  // The base reward variant is in force (RemoteConfigFetcher::IsDefaultConfig).
  static bool IsDefaultConfig();
};

}  // namespace game
