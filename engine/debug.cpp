#include "engine/debug.h"

#include "platform/log.h"

namespace engine {

void Debug::Log(std::string_view text) { platform::Log::Info(text); }
void Debug::LogWarning(std::string_view text) { platform::Log::Warning(text); }
void Debug::LogError(std::string_view text) { platform::Log::Error(text); }

}  // namespace engine
