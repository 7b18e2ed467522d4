#pragma once
// Enumerators by name. Each enumeration that is parsed from text declares
// its names with a specialisation of EnumNames<E>:
//   template <> struct EnumNames<BenefitType> {
//     static constexpr std::array<std::pair<std::string_view, BenefitType>, 3> entries{...};
//   };
#include <array>
#include <optional>
#include <string_view>
#include <utility>

namespace game {

template <class E>
struct EnumNames;  // specialised next to each enumeration

struct EnumUtil {
  // The enumerator whose name equals `text` without regard to (ASCII)
  // case; nullopt when no name matches, which callers treat as the error.
  template <class E>
  [[nodiscard]] static std::optional<E> ParseEnum(std::string_view text) {
    for (const auto& [name, value] : EnumNames<E>::entries)
      if (EqualsIgnoreCase(name, text)) return value;
    return std::nullopt;
  }

  // The declared name of an enumerator, or "" for a value without one.
  template <class E>
  static std::string_view ToString(E value) {
    for (const auto& [name, v] : EnumNames<E>::entries)
      if (v == value) return name;
    return {};
  }

  static bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
      char x = a[i], y = b[i];
      if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
      if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
      if (x != y) return false;
    }
    return true;
  }
};

}  // namespace game
