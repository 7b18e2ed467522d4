/*
 * Writes levelled log lines to stderr or to an installed sink, with one mutex serialising the
 * output and the change of sink.
 */
#include "platform/log.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace platform {
namespace {

std::mutex& LogMutex() {
  static std::mutex mutex;
  return mutex;
}

Log::Sink& CurrentSink() {
  static Log::Sink sink;
  return sink;
}

}  // namespace

const char* LogLevelName(LogLevel level) {
  switch (level) {
    case LogLevel::Info:
      return "info";
    case LogLevel::Warning:
      return "warning";
    case LogLevel::Error:
      return "error";
  }
  // Reached only by a value outside the enumeration.
  return "info";
}

void Log::Info(std::string_view message) { Write(LogLevel::Info, message); }
void Log::Warning(std::string_view message) { Write(LogLevel::Warning, message); }
void Log::Error(std::string_view message) { Write(LogLevel::Error, message); }

void Log::Write(LogLevel level, std::string_view message) {
  std::lock_guard lock(LogMutex());
  // The sink runs with the mutex held, so it must not log or call SetSink itself.
  if (auto& sink = CurrentSink()) {
    sink(level, message);
    return;
  }
  std::string line;
  // The longest prefix, "[warning] ", and the newline take 11 characters, so 12 spare avoids a
  // reallocation.
  line.reserve(message.size() + 12);
  line += '[';
  line += LogLevelName(level);
  line += "] ";
  line += message;
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

void Log::SetSink(Sink sink) {
  std::lock_guard lock(LogMutex());
  CurrentSink() = std::move(sink);
}

}  // namespace platform
