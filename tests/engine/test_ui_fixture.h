#pragma once
// Fixture for interface and drawing tests: a fresh engine on the manual
// clock, the interface installed, a headless renderer as the screen, and
// a small assets folder whose manifest names the two fonts.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "engine/application.h"
#include "engine/game_object.h"
#include "engine/input.h"
#include "engine/render/renderer.h"
#include "engine/resources.h"
#include "engine/ui/canvas.h"
#include "engine/ui/event_system.h"
#include "engine/ui/graphic.h"
#include "engine/ui/interface.h"
#include "engine/ui/text.h"
#include "engine_test.h"

namespace uitest {

inline std::filesystem::path AssetsDir() {
  static std::filesystem::path dir = [] {
    namespace fs = std::filesystem;
    fs::path d = fs::temp_directory_path() / ("pictora-ui-test-" + std::to_string(::getpid()));
    fs::create_directories(d / "fonts");
    fs::path fonts = PICTORA_TEST_FONT_DIR;
    fs::copy_file(fonts / "DejaVuSans.ttf", d / "fonts/DejaVuSans.ttf", fs::copy_options::overwrite_existing);
    fs::copy_file(fonts / "DejaVuSans-Bold.ttf", d / "fonts/DejaVuSans-Bold.ttf", fs::copy_options::overwrite_existing);
    std::ofstream(d / "manifest.json")
        << R"({"Fonts/Regular": "fonts/DejaVuSans.ttf", "Fonts/Bold": "fonts/DejaVuSans-Bold.ttf"})";
    return d;
  }();
  return dir;
}

}  // namespace uitest

class UiTest : public EngineTest {
 protected:
  void SetUp() override { Start(540, 960); }
  void Start(int w, int h) {
    EngineTest::SetUp();
    ASSERT_TRUE(engine::Resources::SetRoot(uitest::AssetsDir().string()));
    renderer = std::make_unique<engine::HeadlessRenderer>(w, h);
    engine::Renderer::SetCurrent(renderer.get());
    engine::InstallInterface();
  }
  void TearDown() override {
    EngineTest::TearDown();
    engine::Renderer::SetCurrent(nullptr);
    renderer.reset();
    auto& app = engine::Application::Get();
    app.layoutPass = nullptr;
    app.drawPass = nullptr;
    engine::Input::SetHandler(nullptr);
    engine::Screen::SetSize(540, 960);
  }

  // A root canvas; with a scaler for the reference resolution unless `pixels`.
  static engine::GameObject* MakeCanvas(const std::string& name, int order = 0, bool pixels = false) {
    auto* g = engine::GameObject::Create(name);
    auto* c = g->AddComponent<engine::Canvas>();
    c->sortingOrder = order;
    if (!pixels) g->AddComponent<engine::CanvasScaler>();
    return g;
  }
  // A child placed by its lower-left corner and size in the parent's
  // units, measured from the parent's lower-left corner (y up).
  static engine::GameObject* Place(engine::GameObject* parent, const std::string& name, float x, float y, float w,
                                   float h) {
    auto* g = engine::GameObject::Create(name, parent);
    auto& rt = g->rectTransform();
    rt.anchorMin = rt.anchorMax = {0, 0};
    rt.pivot = {0, 0};
    rt.anchoredPosition = {x, y};
    rt.sizeDelta = {w, h};
    return g;
  }
  static engine::Image* AddImage(engine::GameObject* g, engine::Color c) {
    auto* img = g->AddComponent<engine::Image>();
    img->color = c;
    return img;
  }
  engine::Color32 Px(int x, int y) { return renderer->ReadPixel(x, y); }
  static bool Near(engine::Color32 a, engine::Color32 b, int tolerance = 3) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance &&
           std::abs(a.a - b.a) <= tolerance;
  }

  std::unique_ptr<engine::HeadlessRenderer> renderer;
};

namespace engine {
inline std::ostream& operator<<(std::ostream& os, Color32 c) {
  return os << "rgba(" << int(c.r) << "," << int(c.g) << "," << int(c.b) << "," << int(c.a) << ")";
}
}  // namespace engine
