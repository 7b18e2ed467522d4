/*
 * Numbers the achievement kinds and pairs each one with its spelled name in an EnumNames
 * specialization, so the enum and the table have to change together.
 */
#pragma once
// The kinds of achievement. A kind's value is also the achievement's id, on
// the device and on the backend; there is no 0, 1 or 6.
#include <array>
#include <cstdint>
#include <string_view>
#include <utility>

#include "game/core/enum_util.h"

namespace game {

// Ids are cast straight to this type when journal entries are made and the backend's list is read,
// so renumbering a kind changes what existing ids mean. The fixed 32-bit base lets the cast hold
// an id that no enumerator names.
enum class AchievementType : std::int32_t {
  ENTER_GAME_TOTAL_DAYS = 2,
  ENTER_GAME_TOTAL_DAYS_IN_ROW = 3,
  TOTAL_LEVELS_PASSED = 4,
  LEVELS_NO_HINTS_PASSED = 5,
  TOTAL_HINTS_USED = 7,
  HINTS_REVEAL_LETTER_USED = 8,
  HINTS_REMOVE_LETTERS_USED = 9,
  TOTAL_COINS_COLLECTED = 10,
  CURRENT_COINS_AMOUNT = 11,
};

template <>
struct EnumNames<AchievementType> {
  // The size is written out: a new kind needs a new pair and a larger count.
  static constexpr std::array<std::pair<std::string_view, AchievementType>, 9> entries{{
      {"ENTER_GAME_TOTAL_DAYS", AchievementType::ENTER_GAME_TOTAL_DAYS},
      {"ENTER_GAME_TOTAL_DAYS_IN_ROW", AchievementType::ENTER_GAME_TOTAL_DAYS_IN_ROW},
      {"TOTAL_LEVELS_PASSED", AchievementType::TOTAL_LEVELS_PASSED},
      {"LEVELS_NO_HINTS_PASSED", AchievementType::LEVELS_NO_HINTS_PASSED},
      {"TOTAL_HINTS_USED", AchievementType::TOTAL_HINTS_USED},
      {"HINTS_REVEAL_LETTER_USED", AchievementType::HINTS_REVEAL_LETTER_USED},
      {"HINTS_REMOVE_LETTERS_USED", AchievementType::HINTS_REMOVE_LETTERS_USED},
      {"TOTAL_COINS_COLLECTED", AchievementType::TOTAL_COINS_COLLECTED},
      {"CURRENT_COINS_AMOUNT", AchievementType::CURRENT_COINS_AMOUNT},
  }};
};

}  // namespace game
