#pragma once
// The debug log: levelled lines to stderr or to a sink tests install.

#include <functional>
#include <string_view>

namespace platform {

enum class LogLevel { Info, Warning, Error };

// The debug log. Lines go to stderr as "[info] ...", "[warning] ..." and
// "[error] ..." unless a sink is installed (tests capture lines that way).
// Never pass a token, a password or a header value to it.
class Log {
 public:
  using Sink = std::function<void(LogLevel, std::string_view)>;

  static void Info(std::string_view message);
  static void Warning(std::string_view message);
  static void Error(std::string_view message);
  static void Write(LogLevel level, std::string_view message);

  // nullptr restores the stderr output.
  static void SetSink(Sink sink);
};

const char* LogLevelName(LogLevel level);

}  // namespace platform
