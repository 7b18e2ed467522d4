#include "engine/debug.h"

#include <string>

#include "platform/log.h"

namespace engine {

namespace {
// The path from the repository root ("engine/game_object.cpp"), whether the
// compiler was given it absolute or relative to the build folder.
std::string_view SourcePath(std::string_view file) {
#ifdef PICTORA_SOURCE_ROOT
  if (file.starts_with(PICTORA_SOURCE_ROOT)) file.remove_prefix(std::string_view(PICTORA_SOURCE_ROOT).size());
#endif
  while (file.starts_with("../")) file.remove_prefix(3);
  return file;
}
}  // namespace

void Debug::Log(std::string_view text) { platform::Log::Info(text); }
void Debug::LogWarning(std::string_view text) { platform::Log::Warning(text); }
void Debug::LogError(std::string_view text) { platform::Log::Error(text); }

void Debug::CheckFailed(const char* condition, std::string_view why, const char* file, int line) {
  platform::Log::Error(std::string(SourcePath(file)) + ":" + std::to_string(line) + ": check failed: " + condition +
                       " (" + std::string(why) + ")");
}

}  // namespace engine
