#pragma once
// Decimal numbers read from text the way std::from_chars reads them: no
// locale, no leading space or '+', and the whole text or nothing. Also where
// the standard library has no floating-point from_chars (the browser
// build's).
#include <charconv>
#include <cmath>
#include <optional>
#include <string_view>
#include <system_error>
#include <type_traits>

namespace platform {

[[nodiscard]] std::optional<double> ParseDouble(std::string_view text);

// The number `text` holds as a T, all of it; nullopt when it holds anything
// else, lies outside T's range or, for a floating-point T, is not finite.
template <class T>
[[nodiscard]] std::optional<T> ParseNumber(std::string_view text) {
  if constexpr (std::is_floating_point_v<T>) {
    const auto value = ParseDouble(text);
    if (!value || !std::isfinite(*value)) return std::nullopt;
    return static_cast<T>(*value);
  } else {
    T value{};
    const char* end = text.data() + text.size();
    const auto [stop, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || stop != end) return std::nullopt;
    return value;
  }
}

}  // namespace platform
