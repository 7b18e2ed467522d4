#pragma once
// The engine's debug log; lines go through the platform log.
#include <string_view>

namespace engine {

struct Debug {
  static void Log(std::string_view text);
  static void LogWarning(std::string_view text);
  static void LogError(std::string_view text);
};

}  // namespace engine
