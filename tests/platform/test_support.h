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
    if (char* made = ::mkdtemp(pattern.data())) path_ = made;
  }
  ~TempDir() {
    std::error_code code;
    std::filesystem::remove_all(path_, code);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Points the data folder at a temporary folder for the test's lifetime.
class ScopedDataFolder {
 public:
  ScopedDataFolder() { DataFolder::SetRoot(dir_.Path()); }
  ~ScopedDataFolder() { DataFolder::SetRoot({}); }
  const std::filesystem::path& Path() const { return dir_.Path(); }

 private:
  TempDir dir_;
};

// Collects the log lines written while it lives.
class LogCapture {
 public:
  LogCapture() {
    Log::SetSink([this](LogLevel level, std::string_view text) {
      lines_.push_back(std::string("[") + LogLevelName(level) + "] " + std::string(text));
    });
  }
  ~LogCapture() { Log::SetSink(nullptr); }
  const std::vector<std::string>& Lines() const { return lines_; }
  bool Contains(std::string_view part) const {
    for (const auto& line : lines_)
      if (line.find(part) != std::string::npos) return true;
    return false;
  }
  std::string All() const {
    std::string all;
    for (const auto& line : lines_) all += line + "\n";
    return all;
  }

 private:
  std::vector<std::string> lines_;
};

// Sets an environment variable for the test's lifetime.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      ::setenv(name, value->c_str(), 1);
    else
      ::unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_)
      ::setenv(name_.c_str(), old_->c_str(), 1);
    else
      ::unsetenv(name_.c_str());
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

}  // namespace platform::testing
