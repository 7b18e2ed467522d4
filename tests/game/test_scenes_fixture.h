#pragma once
// Shared fixture of the core, content, localization and scene tests: a
// fresh engine on the manual clock, an in-memory preference store, a
// temporary data folder, the built resources, captured log lines and,
// for scene tests, a headless renderer with the interface installed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/application.h"
#include "engine/audio.h"
#include "engine/input.h"
#include "engine/render/renderer.h"
#include "engine/resources.h"
#include "engine/scene.h"
#include "engine/ui/interface.h"
#include "engine/world.h"
#include "game/scenes/scenes.h"
#include "platform/data_folder.h"
#include "platform/device.h"
#include "platform/log.h"
#include "platform/preferences.h"

#ifndef PICTORA_TEST_ASSETS_DIR
#define PICTORA_TEST_ASSETS_DIR ""
#endif

// Ends a test that needs the built resources when they are missing: a skip
// on a developer's machine, a failure where CI is set, so that a build
// without them cannot report green there.
#define PICTORA_REQUIRE_RESOURCES(loaded)                                               \
  do {                                                                                  \
    if (!(loaded)) {                                                                    \
      if (::game::testing::RunsInCi()) GTEST_FAIL() << "built resources missing in CI"; \
      GTEST_SKIP() << "built resources missing";                                        \
    }                                                                                   \
  } while (false)

namespace game::testing {

inline bool RunsInCi() {
  const char* ci = std::getenv("CI");
  return ci && *ci;
}

inline std::string AssetsDir() { return PICTORA_TEST_ASSETS_DIR; }
// build/screenshots, next to the built assets.
inline std::filesystem::path ScreenshotsDir() {
  return std::filesystem::path(AssetsDir()).parent_path() / "screenshots";
}

class CoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Application::Get().UseManualClock();
    engine::Application::Get().Reset();
    static int counter = 0;
    dataDir_ = std::filesystem::temp_directory_path() /
               ("pictora-core-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
    std::filesystem::remove_all(dataDir_);
    std::filesystem::create_directories(dataDir_);
    platform::DataFolder::SetRoot(dataDir_);
    store_.OpenInMemory();
    platform::PlayerPrefs::Bind(&store_);
    platform::Device::SetNetworkOverride(false);
    platform::Device::SetUrlOpener([this](const std::string& url) {
      openedUrls.push_back(url);
      return true;
    });
    platform::Log::SetSink([this](platform::LogLevel, std::string_view line) { logs.emplace_back(line); });
    static bool resources = engine::Resources::SetRoot(AssetsDir());
    resourcesLoaded = resources;
  }

  void TearDown() override {
    engine::Application::Get().Reset();
    engine::Renderer::SetCurrent(nullptr);
    renderer_.reset();
    platform::PlayerPrefs::Bind(nullptr);
    platform::Log::SetSink(nullptr);
    platform::Device::SetNetworkOverride(std::nullopt);
    platform::Device::SetUrlOpener(nullptr);
    platform::Device::ClearQuitRequest();
    platform::DataFolder::SetRoot({});
    std::error_code ec;
    std::filesystem::remove_all(dataDir_, ec);
  }

  static void Frame(double dt = 1.0 / 60) { engine::Application::Get().Step(dt); }
  static void Frames(int n, double dt = 1.0 / 60) {
    for (int i = 0; i < n; ++i) Frame(dt);
  }

  // A headless renderer of that size with the interface installed.
  void UseRenderer(int width, int height) {
    renderer_ = std::make_unique<engine::HeadlessRenderer>(width, height);
    engine::Renderer::SetCurrent(renderer_.get());
    static bool installed = false;
    if (!installed) {
      engine::InstallInterface();
      installed = true;
    }
    // Frames skip drawing (it is the slow part headless); Draw() and the
    // screenshots draw on demand.
    static std::function<void()> draw = engine::Application::Get().drawPass;
    drawPass_ = draw;
    engine::Application::Get().drawPass = nullptr;
  }
  // The main scene for a returning player on level 12, drawn at 540 x 960.
  void LoadLobbyAsReturningPlayer() {
    UseRenderer(540, 960);
    RegisterScenes();
    platform::PlayerPrefs::SetInt("TutorialSteps", 4);
    platform::PlayerPrefs::SetInt("current_level", 12);
    ASSERT_TRUE(engine::SceneManager::LoadScene(LOBBY_SCENE));
  }
  void Draw() {
    if (drawPass_) drawPass_();
  }
  bool SaveScreenshot(const std::string& name) {
    Draw();
    std::filesystem::create_directories(ScreenshotsDir());
    return renderer_->SaveScreenshot((ScreenshotsDir() / name).string());
  }
  engine::Renderer* renderer() { return renderer_.get(); }

  size_t CountLogs(const std::string& text) const {
    size_t n = 0;
    for (auto& l : logs)
      if (l.find(text) != std::string::npos) ++n;
    return n;
  }

  std::vector<std::string> logs;
  std::vector<std::string> openedUrls;
  bool resourcesLoaded = false;
  std::filesystem::path dataDir_;
  platform::PreferenceStore store_;

 private:
  std::unique_ptr<engine::HeadlessRenderer> renderer_;
  std::function<void()> drawPass_;
};

}  // namespace game::testing
