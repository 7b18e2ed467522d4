/*
 * Connects the interface to the frame loop and walks its object trees. InstallInterface sets the
 * layout pass, the draw pass, the draw list source and the input handler. RunInterfaceLayout sizes
 * the root canvases to the screen, then runs fitters, groups, transitions and the late layout of
 * scroll rects and input fields. CollectDrawItems walks the sorted canvases back to front into one
 * list that serves both hit testing and drawing, so what lies on top also takes the pointer. It
 * needs the layout to have run first: a root canvas without it is skipped.
 */
#include "engine/ui/interface.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/application.h"
#include "engine/input.h"
#include "engine/render/renderer.h"
#include "engine/scene.h"
#include "engine/ui/canvas.h"
#include "engine/ui/event_system.h"
#include "engine/ui/graphic.h"
#include "engine/ui/input_field.h"
#include "engine/ui/kinds.h"
#include "engine/ui/layout.h"
#include "engine/ui/scroll_rect.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text.h"

namespace engine {

namespace {

// Tests just the enabled flag, as the tree walk that uses it already stops at inactive objects.
bool Live(const Behaviour* b) { return b && b->enabled(); }

void CollectCanvases(GameObject& g, std::vector<Canvas*>& out, bool insideCanvas) {
  if (!g.activeSelf()) return;
  auto* c = ui::FirstOfKind<Canvas>(g, ui::kCanvas);
  // Added before its children are visited, so a parent canvas comes ahead of a nested one when
  // their sorting ties.
  if (c && c->enabled() && (!insideCanvas || c->overrideSorting)) out.push_back(c);
  // A disabled canvas still counts as a parent, which agrees with isRootCanvas: a canvas below it
  // is nested and needs overrideSorting to be listed.
  const bool inside = insideCanvas || (c != nullptr);
  for (auto& child : g.children()) CollectCanvases(*child, out, inside);
}

// Fitters and groups, parents before children.
void LayoutTree(GameObject& g, std::vector<ScrollRect*>& scrolls, std::vector<InputField*>& fields) {
  if (!g.activeSelf()) return;
  uint32_t all = 0;
  for (auto& comp : g.components()) {
    Component* c = comp.get();
    const uint32_t k = ui::KindsOf(c);
    all |= k;
    // Fitters get a loop of their own ahead of the groups, so a group on the same object arranges
    // its children within the fitted size whatever the component order.
    if (k & ui::kAspectFitter) {
      if (auto* f = static_cast<AspectRatioFitter*>(c); f->enabled()) f->Fit();
    } else if (k & ui::kSizeFitter) {
      if (auto* f = static_cast<ContentSizeFitter*>(c); f->enabled()) f->Fit();
    }
  }
  if (all & (ui::kLayoutGroup | ui::kSelectable | ui::kScrollRect | ui::kInputField)) {
    for (auto& comp : g.components()) {
      Component* c = comp.get();
      const uint32_t k = ui::KindsOf(c);
      if (k & ui::kLayoutGroup)
        if (auto* group = static_cast<LayoutGroup*>(c); group->enabled()) group->Arrange();
      if (k & ui::kSelectable) static_cast<Selectable*>(c)->RefreshTransition();
      // Scroll rects and input fields are just collected here; their LateLayout waits until the
      // trees of all canvases are done.
      if (k & ui::kScrollRect)
        if (auto* sr = static_cast<ScrollRect*>(c); Live(sr)) scrolls.push_back(sr);
      if (k & ui::kInputField)
        if (auto* f = static_cast<InputField*>(c); Live(f)) fields.push_back(f);
    }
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
    // Nested canvases with overrideSorting are listed too, but the LayoutTree of their root
    // descends into them; running them again would collect their scroll rects and fields twice.
    if (!c->isRootCanvas()) continue;
    float k = c->scaleFactor > 0 ? c->scaleFactor : 1.f;
    if (auto* scaler = c->gameObject()->GetComponent<CanvasScaler>(); scaler && scaler->enabled())
      k = scaler->ScaleFactorFor(screen);
    c->applied_ = k;
    // The root measures screen / k units: a 540 x 960 screen at k = 0.5 gives 1080 x 1920.
    c->rectTransform().SetCanvasRoot(screen / k, k, screen);
    LayoutTree(*c->gameObject(), scrolls, fields);
  }
  for (ScrollRect* s : scrolls) s->LateLayout();
  // A field places its caret from the label's world rect, which is settled only once fitters and
  // groups have run.
  for (InputField* f : fields) f->LateLayout();
}

void InstallInterface() {
  Application& app = Application::Get();
  app.layoutPass = [] { RunInterfaceLayout(); };
  Renderer::SetDrawListSource([](DrawList& draws) {
    std::vector<ui::DrawItem> items;
    ui::CollectDrawItems(items, &draws);
  });
  app.drawPass = [] {
    if (Renderer* r = Renderer::Current()) r->Render();
  };
  Input::SetHandler([](const InputEvent& e) { EventSystem::current().HandleInput(e); });
  // The static flag keeps a repeated install from subscribing a second listener.
  static bool hooked = false;
  if (!hooked) {
    hooked = true;
    app.onReset.Subscribe([] { EventSystem::current().Reset(); });
  }
}

namespace ui {

namespace {

// What an object hands down to its children during the walk. Pivot and scale are y-up, while clip
// is a y-down rect in screen pixels that means something only when clipped is set.
struct WalkState {
  Vec2 pivot;  // pivot position in canvas units (y-up)
  Vec2 scale;
  Rect local;  // the rect in the object's own units
  float alpha = 1;
  bool blocks = true;
  bool clipped = false;
  Rect clip;
};

Rect Intersect(const Rect& a, const Rect& b) {
  float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  float x1 = std::min(a.xMax(), b.xMax()), y1 = std::min(a.yMax(), b.yMax());
  // Rects that do not meet give an empty size, not a negative one: x 0 to 10 against x 20 to 30
  // gives x0 = 20 and width 0.
  return {x0, y0, std::max(0.f, x1 - x0), std::max(0.f, y1 - y0)};
}

// ---- what the renderer draws of a graphic ------------------------------------

// The renderer would draw nothing of it: invisible, off screen or clipped away.
bool CannotShow(const Rect& r, const Rect& clip, bool clipped, float alpha) {
  if (alpha <= 0.001f || r.width <= 0 || r.height <= 0) return true;
  const float w = static_cast<float>(Screen::width()), h = static_cast<float>(Screen::height());
  if (r.x > w || r.y > h || r.xMax() < 0 || r.yMax() < 0) return true;
  // Only an empty clip counts here; a graphic outside a clip that has some area is still passed to
  // the renderer.
  return clipped && (clip.width <= 0 || clip.height <= 0);
}

// A label's layout, kept between frames until its text or box changes.
struct TextCache {
  std::string text;
  std::array<float, 11> key{};
  std::shared_ptr<const TextLayout> layout;
  bool usesOtherWeight = false;  // a run in the other weight than the label's
};

void LookOfText(Text& label, const engine::DrawItem& item, TextLook& look) {
  if (label.text.empty()) return;
  const Rect& r = item.rect;
  const float k = item.scale;
  // The numbers that decide whether a layout can be kept. A new label setting that affects layout
  // must be added here, or labels go on showing the old one. Colour and alignment are left out
  // because they are applied afresh on every call.
  const std::array<float, 11> key = {r.width,
                                     r.height,
                                     k,
                                     static_cast<float>(label.fontSize),
                                     label.bold ? 1.f : 0.f,
                                     label.richText ? 1.f : 0.f,
                                     label.wrap ? 1.f : 0.f,
                                     label.lineSpacing,
                                     label.bestFit ? 1.f : 0.f,
                                     static_cast<float>(label.resizeTextMinSize),
                                     static_cast<float>(label.resizeTextMaxSize)};
  // drawCache carries no type and the cast checks nothing, so whatever is stored there for a label
  // must be a TextCache.
  auto cache = std::static_pointer_cast<TextCache>(label.drawCache);
  if (!cache) {
    cache = std::make_shared<TextCache>();
    label.drawCache = cache;
  }
  if (!cache->layout || cache->key != key || cache->text != label.text) {
    cache->key = key;
    cache->text = label.text;
    auto layout = std::make_shared<TextLayout>(label.Layout(k, r.size()));
    cache->usesOtherWeight = false;
    for (const TextLine& line : layout->lines)
      for (const TextRun& run : line.runs) cache->usesOtherWeight = cache->usesOtherWeight || run.bold != label.bold;
    cache->layout = std::move(layout);
  }
  if (cache->layout->lines.empty()) return;
  // Uses the layout's font size, not the label's: 24 at k = 1.5 gives 36 pixels. The lower bound
  // keeps tiny scales from asking for size 0.
  const int pixelSize = std::max(1, static_cast<int>(std::lround(static_cast<float>(cache->layout->fontSize) * k)));
  auto fonts = label.Fonts();
  look.font = fonts(label.bold, pixelSize);
  if (!look.font) return;
  // The second font is fetched only if a run needs it, such as bold words in a regular label.
  if (cache->usesOtherWeight) look.otherFont = fonts(!label.bold, pixelSize);
  look.layout = cache->layout;
  look.bold = label.bold;
  const int a = static_cast<int>(label.alignment);
  // Alignment 7 is column 1 and row 2, which gives 0.5 across and 1 down: centred at the bottom.
  look.alignX = static_cast<float>(a % 3) * 0.5f;
  look.alignY = static_cast<float>(a / 3) * 0.5f;

  // Shadow and outline effects: copies of the text drawn behind it.
  const float labelAlpha = item.color.a * item.tint.a;
  for (auto& comp : label.gameObject()->components()) {
    const uint32_t kind = KindsOf(comp.get());
    if (!(kind & kShadowEffect)) continue;
    auto* effect = static_cast<Shadow*>(comp.get());
    if (!effect->enabled()) continue;
    Color color = effect->effectColor;
    color.a *= labelAlpha;
    // Effect distances are y-up and the screen is y-down, so y changes sign: the default (1, -1)
    // at k = 2 moves the copy 2 pixels right and 2 down.
    const Vec2 d{effect->effectDistance.x * k, -effect->effectDistance.y * k};
    // An outline has to carry the shadow bit as well, or the test above would have skipped it.
    if (kind & kOutlineEffect) {
      for (Vec2 offset : {Vec2{d.x, d.y}, Vec2{-d.x, d.y}, Vec2{d.x, -d.y}, Vec2{-d.x, -d.y}})
        look.effects.push_back({offset, color});
    } else {
      look.effects.push_back({d, color});
    }
  }
}

// Two types share a name here: plain DrawItem is the interface's hit-test entry, engine::DrawItem
// is what the renderer receives.
engine::DrawItem DrawOf(Graphic& graphic, const DrawItem& hit) {
  engine::DrawItem item;
  item.rect = hit.screenRect;
  item.clip = hit.clip;
  item.clipped = hit.clipped;
  item.alpha = hit.alpha;
  item.scale = hit.scale;
  item.color = graphic.color;
  item.tint = graphic.tint;
  const uint32_t kind = KindsOf(&graphic);
  if (kind & kText) {
    item.kind = engine::DrawItem::Kind::Text;
    LookOfText(static_cast<Text&>(graphic), item, item.text);
  } else if (kind & kImage) {
    item.kind = engine::DrawItem::Kind::Image;
    const auto& image = static_cast<const Image&>(graphic);
    // Assigns the whole ImageStyle base at once, so a field added to the style reaches the
    // renderer without a change here.
    static_cast<ImageStyle&>(item.image) = image;
    // A raw pointer, so the sprite has to stay alive until the list has been drawn.
    item.image.sprite = image.sprite.get();
  } else if (kind & kRawImage) {
    item.kind = engine::DrawItem::Kind::RawImage;
    const auto& raw = static_cast<const RawImage&>(graphic);
    item.raw.texture = raw.texture;
    item.raw.uvRect = raw.uvRect;
  }
  return item;
}

// Walks one canvas depth first. An object's graphics are pushed before those of its children, so
// later entries lie on top, and depth numbers them within the canvas.
struct Walker {
  std::vector<DrawItem>& out;
  Canvas* canvas;
  float k;  // canvas units to pixels
  float screenH;
  int depth = 0;

  Rect ToScreen(const WalkState& s) const {
    Vec2 min = s.pivot + s.local.min().Scale(s.scale);
    Vec2 size = s.local.size().Scale(s.scale);
    // The rect's upper edge becomes its screen y: units 100 to 150 at k = 2 on a screen 1920 high
    // give y = 1920 - 300 = 1620 and height 100.
    return {min.x * k, screenH - (min.y + size.y) * k, size.x * k, size.y * k};
  }

  // Applies the object's own groups, masks and selectables.
  void Visit(GameObject& g, WalkState s, bool isCanvasRoot) {
    if (!g.activeSelf()) return;
    const uint32_t kinds = ui::KindsOf(g);
    if ((kinds & kCanvas) && !isCanvasRoot) {
      auto* own = FirstOfKind<Canvas>(g, kCanvas);
      if (own->overrideSorting && own->enabled()) return;  // drawn on its own
    }
    Rect screenRect = ToScreen(s);
    // Kept apart from s.alpha because a disabled selectable fades its children but not its own
    // graphic. With s.alpha 0.8 and a disabled alpha of 0.5, the children get 0.4.
    float childAlpha = s.alpha;
    bool hideOwnGraphic = false;
    if (kinds & (kCanvasGroup | kMask | kSelectable)) {
      for (auto& comp : g.components()) {
        Component* c = comp.get();
        const uint32_t kind = ui::KindsOf(c);
        if (kind & kCanvasGroup) {
          auto* group = static_cast<CanvasGroup*>(c);
          if (!group->enabled()) continue;
          // A group that ignores its parents replaces the inherited alpha and blocking instead of
          // combining with them.
          if (group->ignoreParentGroups) {
            s.alpha = group->alpha;
            s.blocks = group->blocksRaycasts;
          } else {
            s.alpha *= group->alpha;
            s.blocks = s.blocks && group->blocksRaycasts;
          }
          childAlpha = s.alpha;
        } else if (kind & kMask) {
          auto* mask = static_cast<Mask*>(c);
          if (!mask->enabled()) continue;
          // The first mask sets the clip outright, since s.clip is still empty then and
          // intersecting with it would hide everything.
          s.clip = s.clipped ? Intersect(s.clip, screenRect) : screenRect;
          s.clipped = true;
          hideOwnGraphic = hideOwnGraphic || !mask->showMaskGraphic;
        } else if (kind & kSelectable) {
          auto* sel = static_cast<Selectable*>(c);
          if (sel->enabled() && sel->fadeChildrenWhenDisabled && sel->transition != Selectable::Transition::None &&
              !sel->IsInteractable())
            childAlpha = s.alpha * sel->colors.disabledColor.a;
        }
      }
    }
    if (kinds & kGraphic) {
      for (auto& comp : g.components()) {
        if (!(ui::KindsOf(comp.get()) & kGraphic)) continue;
        auto* graphic = static_cast<Graphic*>(comp.get());
        if (!graphic->enabled()) continue;
        // A mask's hidden graphic only shapes the clip; it still takes hits.
        out.push_back({graphic, screenRect, s.clip, s.clipped, hideOwnGraphic ? 0.f : s.alpha, s.blocks, s.scale.x * k,
                       canvas, depth++});
      }
    }
    // One copy serves all the children: alpha, blocking and clip are the same for siblings, while
    // pivot, scale and local are rewritten for each.
    WalkState child = s;
    child.alpha = childAlpha;
    for (auto& c : g.children()) {
      GameObject& cg = *c;
      if (!cg.activeSelf()) continue;
      const RectTransform& rt = cg.rectTransform();
      // Anchors 0 to 1 in a parent 400 wide with sizeDelta.x -20 give a width of 380. With pivot
      // 0.5 and anchoredPosition.x 0, the pivot lies 200 from the parent's left edge, so the child
      // spans 10 to 390.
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
  // Solves the first step of ToScreen for the pivot: a world x of 100, local x of -50 and scale 2
  // give 200, and 200 - 50 * 2 is 100 again.
  s.pivot = {w.x - r.x * s.scale.x, w.y - r.y * s.scale.y};
  std::vector<GameObject*> chain;
  // Starts at the parent because Visit applies the canvas's own group and mask; including them
  // here would multiply its alpha in twice.
  for (GameObject* g = c.gameObject()->parent(); g; g = g->parent()) chain.push_back(g);
  // Outermost first, so a group with ignoreParentGroups discards what lies above it and keeps what
  // lies below.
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
  // The sort must be stable: canvases with equal layer and order keep hierarchy order, and the
  // later one is drawn on top.
  std::stable_sort(all.begin(), all.end(), [](Canvas* a, Canvas* b) {
    if (a->sortingLayer != b->sortingLayer) return a->sortingLayer < b->sortingLayer;
    return a->sortingOrder < b->sortingOrder;
  });
  return all;
}

void CollectDrawItems(std::vector<DrawItem>& out, DrawList* draws) {
  for (Canvas* c : SortedCanvases()) {
    GameObject& g = *c->gameObject();
    if (!g.activeInHierarchy()) continue;
    const RectTransform& rt = g.rectTransform();
    Walker w{out, c, rt.canvasScaleFactor(), static_cast<float>(Screen::height())};
    WalkState s;
    if (c->isRootCanvas()) {
      if (!rt.isCanvasRoot()) continue;  // not laid out yet
      s.local = rt.rect();
      // Puts the root's lower-left corner at the origin when its scale is 1: at 1080 wide with
      // pivot 0.5, the pivot is at 540 and the local rect begins at -540.
      s.pivot = s.local.size().Scale(rt.pivot);
      s.scale = rt.localScale;
    } else {
      s = InheritedState(*c);
    }
    // Passing true marks this canvas as the one being walked; otherwise a canvas with
    // overrideSorting would be skipped by its own walk.
    w.Visit(g, s, true);
  }
  // Filtering applies to drawing alone. Items that cannot show stay in out, so a graphic with
  // alpha 0 can still take hits.
  if (!draws) return;
  for (const DrawItem& hit : out)
    if (!CannotShow(hit.screenRect, hit.clip, hit.clipped, hit.alpha)) draws->push_back(DrawOf(*hit.graphic, hit));
}

}  // namespace ui
}  // namespace engine
