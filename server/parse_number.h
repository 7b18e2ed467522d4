#pragma once
// Reading a whole text as one number: command-line values, form fields.
#include <charconv>
#include <cmath>
#include <optional>
#include <string_view>
#include <type_traits>

namespace server {

// The number `text` holds in the plain decimal form of T (no spaces, no
// '+'), all of it; nullopt when it holds anything else, lies outside T's
// range or, for a floating-point T, is not finite.
template <class T>
[[nodiscard]] std::optional<T> ParseNumber(std::string_view text) {
  T value{};
  const char* end = text.data() + text.size();
  const auto [stop, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc() || stop != end) return std::nullopt;
  if constexpr (std::is_floating_point_v<T>) {
    if (!std::isfinite(value)) return std::nullopt;
  }
  return value;
}

}  // namespace server
