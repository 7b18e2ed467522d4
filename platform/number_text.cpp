/*
 * Turns a complete piece of text into a double or nullopt, through std::from_chars where the
 * library offers it and through strtod on a copy otherwise.
 */
#include "platform/number_text.h"

#include <charconv>
#include <cstdlib>
#include <string>
#include <system_error>

namespace platform {

std::optional<double> ParseDouble(std::string_view text) {
  if (text.empty()) return std::nullopt;
  double value = 0;
#if defined(__cpp_lib_to_chars)
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end check refuses trailing text: "1.5x" yields 1.5 but stops one character short, so the
  // result is nullopt.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
#else
  // strtod also takes what from_chars refuses: leading space, '+' and hex.
  const char first = text.front();
  if (first == ' ' || first == '\t' || first == '\n' || first == '\r' || first == '\f' || first == '\v' ||
      first == '+' || text.find_first_of("xX") != std::string_view::npos) {
    return std::nullopt;
  }
  const std::string copy(text);  // strtod needs the terminating NUL
  char* end = nullptr;
  value = std::strtod(copy.c_str(), &end);
  if (end != copy.c_str() + copy.size()) return std::nullopt;
#endif
  return value;
}

}  // namespace platform
