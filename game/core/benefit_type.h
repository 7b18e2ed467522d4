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

// The picture of a prize kind, the same on every screen that shows one.
constexpr const char* PrizeSprite(BenefitType kind) {
  switch (kind) {
    case BenefitType::FREE_HINT_REMOVE:
      return "Sprites/UI/hint-remove";
    case BenefitType::FREE_HINT_REVEAL:
      return "Sprites/UI/hint-reveal";
    case BenefitType::COINS:
      break;
  }
  return "Sprites/UI/coin";
}

// The localization key that names a hint kind (what the hint does); empty
// for coins.
constexpr const char* HintNameKey(BenefitType kind) {
  switch (kind) {
    case BenefitType::FREE_HINT_REMOVE:
      return "hint_remove_letters";
    case BenefitType::FREE_HINT_REVEAL:
      return "hint_reveal_letter";
    case BenefitType::COINS:
      break;
  }
  return "";
}

}  // namespace game
