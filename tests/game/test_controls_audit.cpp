// Every control of the lobby, the game panel and every window, drawn at
// each supported window size: big enough to tap and standing out of what
// lies around it.
//
// Touch size. The reference layout is 1080 x 1920, and the default window
// 540 x 960 is a 360 dp phone (the hdpi 540 x 960 screens, 1.5 px a dp); a
// phone is 360 dp across whatever its pixels, so 48 dp is 144 reference
// units: 144 px at 1080 x 1920 (3 px a dp) and 96 px at 720 x 1280 (2 px a
// dp). The 4:3 tablet 1536 x 2048 is 768 dp across (2 px a dp): 96 px. The
// shorter side of a control's touch rect (its own rect with the graphics
// under it that take its taps) must reach that. The slots of the answer
// row share its width: a word too long for slots of 48 dp gets slots of an
// equal share of the row (twelve letters on a 360 dp phone cannot have more
// than 30 dp each); below that share is a fault. Scrollbars are left out:
// their lists scroll by a drag anywhere on them.
//
// Contrast. The look page gives colours, not a ratio; the weakest pair it
// asks for on a control is the primary orange #FF9F1C on a white card (and
// the white label on it), 2.05 : 1. Every control that takes taps must show
// where it is at least that much (2 : 1): its shape against the pixels
// around it over a tenth of its area, or its icon (over a tenth) or label
// (its strokes, over a fiftieth) against its own fill. Disabled controls
// take the look page's 50 % opacity and are left out.
#include <algorithm>
#include <cmath>
#include <functional>
#include <sstream>

#include "engine/render/renderer.h"
#include "engine/render/texture.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text.h"
#include "test_gameplay_fixture.h"

namespace game {
namespace {

using engine::GameObject;

struct WindowSize {
  int width, height;
  float pxPerDp;
};
constexpr WindowSize kSizes[] = {{1080, 1920, 3.f}, {720, 1280, 2.f}, {1080, 2400, 3.f}, {1536, 2048, 2.f}};
constexpr float kTouchDp = 48;
constexpr float kMinContrast = 2.f;

float Channel(uint8_t v) {
  const float c = static_cast<float>(v) / 255.f;
  return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}
float Luminance(engine::Color32 p) { return 0.2126f * Channel(p.r) + 0.7152f * Channel(p.g) + 0.0722f * Channel(p.b); }
float Contrast(float a, float b) { return (std::max(a, b) + 0.05f) / (std::min(a, b) + 0.05f); }

class ControlsAuditTest : public testing::GameplayTest {
 protected:
  // The failures of every control under `root` that is shown.
  void Audit(const std::string& screen, GameObject* root, const WindowSize& size) {
    ASSERT_NE(root, nullptr) << screen;
    Draw();
    const float minimum = kTouchDp * size.pxPerDp;
    const std::string where = std::to_string(size.width) + "x" + std::to_string(size.height) + " " + screen + ": ";
    auto slots = Slots();
    for (engine::Selectable* control : root->GetComponentsInChildren<engine::Selectable>()) {
      GameObject* object = control->gameObject();
      const std::string path = object->Path();
      if (dynamic_cast<engine::Scrollbar*>(control)) continue;
      const engine::Rect r = object->rectTransform().ScreenRect();
      if (r.width <= 0 || r.height <= 0) continue;  // laid out empty: not shown
      ++audited;
      const engine::Rect touch = TouchRect(control);
      float needed = minimum;
      if (std::find(slots.begin(), slots.end(), control) != slots.end()) {
        const engine::Rect row = object->parent()->rectTransform().ScreenRect();
        needed = std::min(minimum, row.width / static_cast<float>(slots.size()) * 0.9f);
      }
      const float shorter = std::min(touch.width, touch.height);
      if (shorter + 0.5f < needed)
        ADD_FAILURE() << where << path << " takes taps on " << touch.width << " x " << touch.height << " px, needs "
                      << needed << " px (" << kTouchDp << " dp)";
      if (!control->IsInteractable()) continue;
      float contrast = ShapeContrast(r);
      for (engine::Graphic* content : Content(control)) {
        const engine::Rect c = content->gameObject()->rectTransform().ScreenRect();
        const float share = dynamic_cast<engine::Text*>(content) ? 0.02f : 0.1f;
        contrast = std::max(contrast, ContentContrast(Intersect(c, r), r, share));
      }
      if (contrast < kMinContrast)
        ADD_FAILURE() << where << path << " stands out " << contrast << " : 1, needs " << kMinContrast << " : 1";
    }
  }

  // The control's own rect and those of the graphics under it that take
  // its taps (not those of a control inside it).
  static engine::Rect TouchRect(engine::Selectable* control) {
    engine::Rect all = control->gameObject()->rectTransform().ScreenRect();
    std::function<void(GameObject*)> walk = [&](GameObject* g) {
      for (auto& child : g->children()) {
        if (!child->activeInHierarchy() || child->GetComponent<engine::Selectable>()) continue;
        auto* graphic = child->GetComponent<engine::Graphic>();
        if (graphic && graphic->raycastTarget) all = Union(all, child->rectTransform().ScreenRect());
        walk(child.get());
      }
    };
    walk(control->gameObject());
    return all;
  }
  // Its visible labels and icons.
  static std::vector<engine::Graphic*> Content(engine::Selectable* control) {
    std::vector<engine::Graphic*> out;
    for (auto* g : control->gameObject()->GetComponentsInChildren<engine::Graphic>()) {
      if (g->gameObject() == control->gameObject()) continue;
      if (auto* text = dynamic_cast<engine::Text*>(g); text && text->text.empty()) continue;
      if (auto* image = dynamic_cast<engine::Image*>(g); image && !image->sprite) continue;
      out.push_back(g);
    }
    return out;
  }
  static engine::Rect Union(engine::Rect a, engine::Rect b) {
    const float x = std::min(a.x, b.x), y = std::min(a.y, b.y);
    return {x, y, std::max(a.xMax(), b.xMax()) - x, std::max(a.yMax(), b.yMax()) - y};
  }
  static engine::Rect Intersect(engine::Rect a, engine::Rect b) {
    const float x = std::max(a.x, b.x), y = std::max(a.y, b.y);
    return {x, y, std::max(0.f, std::min(a.xMax(), b.xMax()) - x), std::max(0.f, std::min(a.yMax(), b.yMax()) - y)};
  }

  static float Pixel(float x, float y) {
    auto* renderer = engine::Renderer::Current();
    const int px = std::clamp(static_cast<int>(x), 0, renderer->width() - 1);
    const int py = std::clamp(static_cast<int>(y), 0, renderer->height() - 1);
    return Luminance(renderer->ReadPixel(px, py));
  }
  // The contrast that a share of the pixels inside `r` (its middle 80 %)
  // reach against `around`.
  static float ShareAgainst(engine::Rect r, float around, float share) {
    if (r.width <= 0 || r.height <= 0) return 0;
    std::vector<float> inside;
    for (int j = 1; j < 30; ++j)
      for (int i = 1; i < 30; ++i)
        inside.push_back(Contrast(around, Pixel(r.x + r.width * (0.1f + 0.8f * static_cast<float>(i) / 30.f),
                                                r.y + r.height * (0.1f + 0.8f * static_cast<float>(j) / 30.f))));
    const size_t at = inside.size() - 1 - static_cast<size_t>(static_cast<float>(inside.size()) * share);
    std::nth_element(inside.begin(), inside.begin() + static_cast<long>(at), inside.end());
    return inside[at];
  }
  static float Median(std::vector<float> values) {
    std::nth_element(values.begin(), values.begin() + static_cast<long>(values.size() / 2), values.end());
    return values[values.size() / 2];
  }
  // A label or icon against the control's fill (the median inside it):
  // the strokes of a label cover a few hundredths of its rect, an icon's
  // picture a tenth of its own.
  static float ContentContrast(engine::Rect content, engine::Rect control, float share) {
    std::vector<float> fill;
    for (int j = 1; j < 20; ++j)
      for (int i = 1; i < 20; ++i)
        fill.push_back(Pixel(control.x + control.width * static_cast<float>(i) / 20.f,
                             control.y + control.height * static_cast<float>(j) / 20.f));
    return ShareAgainst(content, Median(fill), share);
  }
  // The control's shape against the median of a thin ring just outside it.
  static float ShapeContrast(engine::Rect r) {
    std::vector<float> ring;
    const float gap = 4;
    for (int i = 0; i <= 40; ++i) {
      const float t = static_cast<float>(i) / 40.f;
      ring.push_back(Pixel(r.x + t * r.width, r.y - gap));
      ring.push_back(Pixel(r.x + t * r.width, r.yMax() + gap));
      ring.push_back(Pixel(r.x - gap, r.y + t * r.height));
      ring.push_back(Pixel(r.xMax() + gap, r.y + t * r.height));
    }
    return ShareAgainst(r, Median(ring), 0.1f);
  }

  void Settle() { Frames(45); }
  int audited = 0;
};

TEST_F(ControlsAuditTest, EveryControlIsBigEnoughToTapAndStandsOutAtEverySize) {
  for (const WindowSize& size : kSizes) {
    const std::string tag = std::to_string(size.width) + "x" + std::to_string(size.height);
    Restart();
    UseRenderer(size.width, size.height);
    ReturningPlayer(12);
    OpenLobby();
    Settle();
    Audit("lobby", Find("Canvas/Lobby"), size);
    Shot("audit_lobby_" + tag + ".png");

    // The longest word the table takes: the answer row at its fullest.
    WordsDataManager::Instance()->AllWords["12"] = "abcdefghijkl";
    Panels()->StartGame(false);
    Settle();
    Audit("game panel", Find("Canvas/PanelGamePlay"), size);
    Shot("audit_game_" + tag + ".png");

    GameObject* windows = Find("Canvas/Windows");
    std::vector<GameObject*> all;
    for (auto& child : windows->children())
      if (child->Find("Card")) all.push_back(child.get());
    for (GameObject* window : all) {
      Panels()->ShowWindow(window);
      Settle();
      Audit(window->name, window, size);
      Shot("audit_" + window->name + "_" + tag + ".png");
      Panels()->HideWindow(window);
      Settle();
    }
  }
  EXPECT_GT(audited, 100);
}

}  // namespace
}  // namespace game
