#pragma once
// Decimal numbers read from text the way std::from_chars reads them: no
// locale, no leading space or '+', and the whole text or nothing. Also where
// the standard library has no floating-point from_chars (the browser
// build's).
#include <optional>
#include <string_view>

namespace platform {

std::optional<double> ParseDouble(std::string_view text);

}  // namespace platform
