#pragma once
// The engine's debug log (lines go through the platform log) and
// PICTORA_CHECK, which reports a misused engine call with its place.
#include <string_view>

namespace engine {

struct Debug {
  static void Log(std::string_view text);
  static void LogWarning(std::string_view text);
  static void LogError(std::string_view text);
  // The error line of a failed PICTORA_CHECK: "engine/game_object.cpp:91:
  // check failed: p != this (an object cannot be its own ancestor)".
  static void CheckFailed(const char* condition, std::string_view why, const char* file, int line);
};

}  // namespace engine

// True when `condition` holds; otherwise logs an error naming the file, the
// line, the condition and `why`, and is false. The caller decides what a
// failed check does, most often to leave the call without a change:
//   if (!PICTORA_CHECK(p != this, "an object cannot be its own ancestor")) return;
#define PICTORA_CHECK(condition, why) \
  (static_cast<bool>(condition) || (::engine::Debug::CheckFailed(#condition, why, __FILE__, __LINE__), false))
