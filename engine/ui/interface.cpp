#include "engine/ui/interface.h"

#include <algorithm>

#include "engine/application.h"
#include "engine/input.h"
#include "engine/render/renderer.h"
#include "engine/scene.h"
#include "engine/ui/canvas.h"
#include "engine/ui/event_system.h"
#include "engine/ui/graphic.h"
#include "engine/ui/input_field.h"
#include "engine/ui/layout.h"
#include "engine/ui/scroll_rect.h"
#include "engine/ui/selectable.h"

namespace engine {

namespace {

bool Live(const Behaviour* b) { return b && b->enabled(); }

void CollectCanvases(GameObject& g, std::vector<Canvas*>& out, bool insideCanvas) {
  if (!g.activeSelf()) return;
  auto* c = g.GetComponent<Canvas>();
  if (c && c->enabled() && (!insideCanvas || c->overrideSorting)) out.push_back(c);
  const bool inside = insideCanvas || (c != nullptr);
  for (auto& child : g.children()) CollectCanvases(*child, out, inside);
}

// Fitters and groups, parents before children.
void LayoutTree(GameObject& g, std::vector<ScrollRect*>& scrolls, std::vector<InputField*>& fields) {
  if (!g.activeSelf()) return;
  for (auto& comp : g.components()) {
    Component* c = comp.get();
    if (auto* f = dynamic_cast<AspectRatioFitter*>(c); f && f->enabled()) f->Fit();
    else if (auto* cf = dynamic_cast<ContentSizeFitter*>(c); cf && cf->enabled()) cf->Fit();
  }
  for (auto& comp : g.components()) {
    Component* c = comp.get();
    if (auto* group = dynamic_cast<LayoutGroup*>(c); group && group->enabled()) group->Arrange();
    if (auto* s = dynamic_cast<Selectable*>(c)) s->RefreshTransition();
    if (auto* sr = dynamic_cast<ScrollRect*>(c); Live(sr)) scrolls.push_back(sr);
    if (auto* f = dynamic_cast<InputField*>(c); Live(f)) fields.push_back(f);
  }
  for (auto& child : g.children()) LayoutTree(*child, scrolls, fields);
}

}  // namespace

void RunInterfaceLayout() {
  const Vec2 screen{static_cast<float>(Screen::width()), static_cast<float>(Screen::height())};
  std::vector<Canvas*> roots;
  for (Scene* s : SceneManager::LoadedScenes())
    for (auto& r : s->roots()) CollectCanvases(*r, roots, false);
  std::vector<ScrollRect*> scrolls;
  std::vector<InputField*> fields;
  for (Canvas* c : roots) {
    if (!c->isRootCanvas()) continue;
    float k = c->scaleFactor > 0 ? c->scaleFactor : 1.f;
    if (auto* scaler = c->gameObject()->GetComponent<CanvasScaler>(); scaler && scaler->enabled())
      k = scaler->ScaleFactorFor(screen);
    c->applied_ = k;
    c->rectTransform().SetCanvasRoot(screen / k, k, screen);
    LayoutTree(*c->gameObject(), scrolls, fields);
  }
  for (ScrollRect* s : scrolls) s->LateLayout();
  for (InputField* f : fields) f->LateLayout();
}

void InstallInterface() {
  Application& app = Application::Get();
  app.layoutPass = [] { RunInterfaceLayout(); };
  app.drawPass = [] {
    if (Renderer* r = Renderer::Current()) r->Render();
  };
  Input::SetHandler([](const InputEvent& e) { EventSystem::current().HandleInput(e); });
  static bool hooked = false;
  if (!hooked) {
    hooked = true;
    app.onReset.Subscribe([] { EventSystem::current().Reset(); });
  }
}

namespace ui {

namespace {

struct WalkState {
  Vec2 pivot;       // pivot position in canvas units (y-up)
  Vec2 scale;
  Rect local;       // the rect in the object's own units
  float alpha = 1;
  bool blocks = true;
  bool clipped = false;
  Rect clip;
};

Rect Intersect(const Rect& a, const Rect& b) {
  float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  float x1 = std::min(a.xMax(), b.xMax()), y1 = std::min(a.yMax(), b.yMax());
  return {x0, y0, std::max(0.f, x1 - x0), std::max(0.f, y1 - y0)};
}

struct Walker {
  std::vector<DrawItem>& out;
  Canvas* canvas;
  float k;        // canvas units to pixels
  float screenH;
  int depth = 0;

  Rect ToScreen(const WalkState& s) const {
    Vec2 min = s.pivot + s.local.min().Scale(s.scale);
    Vec2 size = s.local.size().Scale(s.scale);
    return {min.x * k, screenH - (min.y + size.y) * k, size.x * k, size.y * k};
  }

  // Applies the object's own groups, masks and selectables.
  void Visit(GameObject& g, WalkState s, bool isCanvasRoot) {
    if (!g.activeSelf()) return;
    Canvas* own = g.GetComponent<Canvas>();
    if (own && !isCanvasRoot && own->overrideSorting && own->enabled()) return;  // drawn on its own
    Rect screenRect = ToScreen(s);
    float childAlpha = s.alpha;
    for (auto& comp : g.components()) {
      if (auto* group = dynamic_cast<CanvasGroup*>(comp.get()); group && group->enabled()) {
        if (group->ignoreParentGroups) {
          s.alpha = group->alpha;
          s.blocks = group->blocksRaycasts;
        } else {
          s.alpha *= group->alpha;
          s.blocks = s.blocks && group->blocksRaycasts;
        }
        childAlpha = s.alpha;
      } else if (auto* mask = dynamic_cast<Mask*>(comp.get()); mask && mask->enabled()) {
        s.clip = s.clipped ? Intersect(s.clip, screenRect) : screenRect;
        s.clipped = true;
      } else if (auto* sel = dynamic_cast<Selectable*>(comp.get());
                 sel && sel->enabled() && sel->fadeChildrenWhenDisabled && sel->transition != Selectable::Transition::None &&
                 !sel->IsInteractable()) {
        childAlpha = s.alpha * sel->colors.disabledColor.a;
      }
    }
    for (auto& comp : g.components()) {
      auto* graphic = dynamic_cast<Graphic*>(comp.get());
      if (!graphic || !graphic->enabled()) continue;
      if (auto* mask = g.GetComponent<Mask>(); mask && mask->enabled() && !mask->showMaskGraphic) {
        // The mask's own graphic only shapes the clip; it still takes hits.
        DrawItem item{graphic, screenRect, s.clip, s.clipped, 0.f, s.blocks, s.scale.x * k, canvas, depth++};
        out.push_back(item);
        continue;
      }
      out.push_back({graphic, screenRect, s.clip, s.clipped, s.alpha, s.blocks, s.scale.x * k, canvas, depth++});
    }
    WalkState child = s;
    child.alpha = childAlpha;
    for (auto& c : g.children()) {
      GameObject& cg = *c;
      if (!cg.activeSelf()) continue;
      const RectTransform& rt = cg.rectTransform();
      Vec2 size = s.local.size().Scale(rt.anchorMax - rt.anchorMin) + rt.sizeDelta;
      Vec2 a = rt.anchorMin + (rt.anchorMax - rt.anchorMin).Scale(rt.pivot);
      Vec2 localPos = s.local.min() + s.local.size().Scale(a) + rt.anchoredPosition;
      child.pivot = s.pivot + localPos.Scale(s.scale);
      child.scale = s.scale.Scale(rt.localScale);
      child.local = {-rt.pivot.x * size.x, -rt.pivot.y * size.y, size.x, size.y};
      Visit(cg, child, false);
    }
  }
};

// The state above a nested canvas that is drawn on its own.
WalkState InheritedState(Canvas& c) {
  WalkState s;
  const RectTransform& rt = c.rectTransform();
  Rect w = rt.WorldRect();
  s.scale = rt.WorldScale();
  Rect r = rt.rect();
  s.local = r;
  s.pivot = {w.x - r.x * s.scale.x, w.y - r.y * s.scale.y};
  std::vector<GameObject*> chain;
  for (GameObject* g = c.gameObject()->parent(); g; g = g->parent()) chain.push_back(g);
  std::reverse(chain.begin(), chain.end());
  for (GameObject* g : chain) {
    if (auto* group = g->GetComponent<CanvasGroup>(); group && group->enabled()) {
      s.alpha = group->ignoreParentGroups ? group->alpha : s.alpha * group->alpha;
      s.blocks = group->ignoreParentGroups ? group->blocksRaycasts : s.blocks && group->blocksRaycasts;
    }
    if (auto* mask = g->GetComponent<Mask>(); mask && mask->enabled()) {
      Rect sr = g->rectTransform().ScreenRect();
      s.clip = s.clipped ? Intersect(s.clip, sr) : sr;
      s.clipped = true;
    }
  }
  return s;
}

}  // namespace

std::vector<Canvas*> SortedCanvases() {
  std::vector<Canvas*> all;
  for (Scene* s : SceneManager::LoadedScenes())
    for (auto& r : s->roots()) CollectCanvases(*r, all, false);
  std::stable_sort(all.begin(), all.end(), [](Canvas* a, Canvas* b) {
    if (a->sortingLayer != b->sortingLayer) return a->sortingLayer < b->sortingLayer;
    return a->sortingOrder < b->sortingOrder;
  });
  return all;
}

void CollectDrawItems(std::vector<DrawItem>& out) {
  for (Canvas* c : SortedCanvases()) {
    GameObject& g = *c->gameObject();
    if (!g.activeInHierarchy()) continue;
    const RectTransform& rt = g.rectTransform();
    Walker w{out, c, rt.canvasScaleFactor(), static_cast<float>(Screen::height())};
    WalkState s;
    if (c->isRootCanvas()) {
      if (!rt.isCanvasRoot()) continue;  // not laid out yet
      s.local = rt.rect();
      s.pivot = s.local.size().Scale(rt.pivot);
      s.scale = rt.localScale;
    } else {
      s = InheritedState(*c);
    }
    w.Visit(g, s, true);
  }
}

}  // namespace ui
}  // namespace engine
