#pragma once
// In-process tests of the backend clients: a fresh engine on the manual
// clock, an in-memory preference store, a temporary data folder and the
// network reported as reachable. Frames are stepped until a condition holds
// or a limit of real seconds passes (the HTTP answers take real time).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "engine/application.h"
#include "engine/game_object.h"
#include "engine/world.h"
#include "game/backend/auth_manager.h"
#include "platform/data_folder.h"
#include "platform/device.h"
#include "platform/identity.h"
#include "platform/log.h"
#include "platform/preferences.h"
#include "platform/secret_store.h"

namespace online_test {

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Application::Get().UseManualClock();
    engine::Application::Get().Reset();
    static int counter = 0;
    _dataDir = std::filesystem::temp_directory_path() /
               ("pictora-online-engine-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
    std::filesystem::remove_all(_dataDir);
    std::filesystem::create_directories(_dataDir);
    platform::DataFolder::SetRoot(_dataDir);
    platform::SecretStore::Shared().Reload();
    _store.OpenInMemory();
    platform::PlayerPrefs::Bind(&_store);
    platform::Device::SetNetworkOverride(true);
    platform::Log::SetSink([this](platform::LogLevel, std::string_view line) {
      std::lock_guard lock(_logMutex);
      _logs.emplace_back(line);
    });
  }

  void TearDown() override {
    engine::Application::Get().Reset();
    platform::IdentityService::Default().Shutdown();
    platform::PlayerPrefs::Bind(nullptr);
    platform::Log::SetSink(nullptr);
    platform::Device::SetNetworkOverride(std::nullopt);
    platform::SecretStore::Shared().Reload();
    platform::DataFolder::SetRoot({});
    std::error_code ec;
    std::filesystem::remove_all(_dataDir, ec);
  }

  static void Frame(double dt = 1.0 / 60) { engine::Application::Get().Step(dt); }
  static void Frames(int n) {
    for (int i = 0; i < n; ++i) Frame();
  }
  // Steps frames until `condition` holds; false after `limit` real seconds.
  static bool FramesUntil(const std::function<bool()>& condition, double limit = 10) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<int>(limit * 1000));
    while (!condition()) {
      if (std::chrono::steady_clock::now() > until) return false;
      Frame();
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
  }

  // A sign-in manager that holds `token` and does nothing by itself.
  game::AuthManager* SignedIn(const std::string& token) {
    auto* object = engine::GameObject::Create("AuthManager");
    engine::DontDestroyOnLoad(object);
    auto* auth = object->AddComponent<game::AuthManager>();
    auth->SetEnabled(false);
    auth->BackToken = token;
    return auth;
  }

  bool Logged(const std::string& part) {
    std::lock_guard lock(_logMutex);
    for (const auto& line : _logs)
      if (line.find(part) != std::string::npos) return true;
    return false;
  }
  std::vector<std::string> Logs() {
    std::lock_guard lock(_logMutex);
    return _logs;
  }

  std::filesystem::path _dataDir;
  platform::PreferenceStore _store;
  std::mutex _logMutex;
  std::vector<std::string> _logs;
};

}  // namespace online_test
