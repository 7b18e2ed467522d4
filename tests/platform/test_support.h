#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/data_folder.h"
#include "platform/log.h"

namespace platform::testing {

// A fresh folder that is removed again at the end of the test.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "pictora-test-XXXXXX").string();
    if (char* made = ::mkdtemp(pattern.data())) _path = made;
  }
  ~TempDir() {
    std::error_code code;
    std::filesystem::remove_all(_path, code);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& Path() const { return _path; }

 private:
  std::filesystem::path _path;
};

// Points the data folder at a temporary folder for the test's lifetime.
class ScopedDataFolder {
 public:
  ScopedDataFolder() { DataFolder::SetRoot(_dir.Path()); }
  ~ScopedDataFolder() { DataFolder::SetRoot({}); }
  const std::filesystem::path& Path() const { return _dir.Path(); }

 private:
  TempDir _dir;
};

// Collects the log lines written while it lives.
class LogCapture {
 public:
  LogCapture() {
    Log::SetSink([this](LogLevel level, std::string_view text) {
      _lines.push_back(std::string("[") + LogLevelName(level) + "] " + std::string(text));
    });
  }
  ~LogCapture() { Log::SetSink(nullptr); }
  const std::vector<std::string>& Lines() const { return _lines; }
  bool Contains(std::string_view part) const {
    for (const auto& line : _lines)
      if (line.find(part) != std::string::npos) return true;
    return false;
  }
  std::string All() const {
    std::string all;
    for (const auto& line : _lines) all += line + "\n";
    return all;
  }

 private:
  std::vector<std::string> _lines;
};

// Sets an environment variable for the test's lifetime.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value) : _name(name) {
    if (const char* old = std::getenv(name)) _old = old;
    if (value)
      ::setenv(name, value->c_str(), 1);
    else
      ::unsetenv(name);
  }
  ~ScopedEnv() {
    if (_old)
      ::setenv(_name.c_str(), _old->c_str(), 1);
    else
      ::unsetenv(_name.c_str());
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string _name;
  std::optional<std::string> _old;
};

}  // namespace platform::testing
