#pragma once
// The kind of a prize. The backend names kinds by these enumerator names,
// and the free-hint counts are stored under the same names.
#include <array>
#include <string_view>
#include <utility>

#include "game/core/enum_util.h"

namespace game {

enum class BenefitType { COINS = 0, FREE_HINT_REMOVE = 1, FREE_HINT_REVEAL = 2 };

template <>
struct EnumNames<BenefitType> {
  static constexpr std::array<std::pair<std::string_view, BenefitType>, 3> entries{{
      {"COINS", BenefitType::COINS},
      {"FREE_HINT_REMOVE", BenefitType::FREE_HINT_REMOVE},
      {"FREE_HINT_REVEAL", BenefitType::FREE_HINT_REVEAL},
  }};
};

// How a prize kind shows, the same on every screen: its picture and, for
// a hint, the localization key that names what it does (empty for coins).
struct PrizeLook {
  const char* sprite;
  const char* hintNameKey;
};
constexpr PrizeLook LookOf(BenefitType kind) {
  switch (kind) {
    case BenefitType::FREE_HINT_REMOVE:
      return {"Sprites/UI/hint-remove", "hint_remove_letters"};
    case BenefitType::FREE_HINT_REVEAL:
      return {"Sprites/UI/hint-reveal", "hint_reveal_letter"};
    case BenefitType::COINS:
      break;
  }
  return {"Sprites/UI/coin", ""};
}
constexpr const char* PrizeSprite(BenefitType kind) { return LookOf(kind).sprite; }
constexpr const char* HintNameKey(BenefitType kind) { return LookOf(kind).hintNameKey; }

}  // namespace game
