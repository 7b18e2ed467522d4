/*
 * Builds interface objects in small steps that chain: a node is created under its parent, a rect
 * helper positions it and returns the same object, and a fill, sprite or label adds the component
 * that draws. The button and coin helpers are compositions of these steps. GrowTouchAreas works on
 * a finished tree, since it sees just the controls and children that exist when it is called.
 * PrimeCanvasRoot gives a root canvas its size and scale from the current screen.
 */
#include "game/scenes/ui_kit.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "engine/input.h"
#include "engine/resources.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/layout.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text.h"
#include "game/core/transition_panels_manager.h"
#include "game/localization/text_localization.h"

namespace game::kit {

using engine::GameObject;
using engine::Vec2;

GameObject* Node(GameObject* parent, std::string name) { return GameObject::Create(std::move(name), parent); }

// The four values are insets from the parent's edges, positive inward. The upper corner's offset
// is measured outward, so right and top are negated: insets of 16 and 16 in a parent 400 wide
// leave 368.
GameObject* Stretch(GameObject* g, float left, float right, float top, float bottom) {
  auto& r = g->rectTransform();
  r.anchorMin = {0, 0};
  r.anchorMax = {1, 1};
  r.pivot = {0.5f, 0.5f};
  r.SetOffsetMin({left, bottom});
  r.SetOffsetMax({-right, -top});
  return g;
}

// With both anchors on one point, sizeDelta is the size itself and position is the offset from
// that point to the centre.
GameObject* Place(GameObject* g, Vec2 anchor, Vec2 position, Vec2 size) {
  auto& r = g->rectTransform();
  r.anchorMin = anchor;
  r.anchorMax = anchor;
  r.pivot = {0.5f, 0.5f};
  r.anchoredPosition = position;
  r.sizeDelta = size;
  return g;
}

// An edge of 0 hangs the band on the parent's bottom, 1 on its top. The pivot sits on the same
// edge, so height grows inward, while a positive offset moves the band up in either case. The
// inset is the total for both sides: 40 leaves 20 at each end.
GameObject* Band(GameObject* g, float edge, float height, float offset, float inset) {
  auto& r = g->rectTransform();
  r.anchorMin = {0, edge};
  r.anchorMax = {1, edge};
  r.pivot = {0.5f, edge};
  r.anchoredPosition = {0, offset};
  r.sizeDelta = {-inset, height};
  return g;
}

engine::Image* Fill(GameObject* g, engine::Color c, float radius) {
  auto* image = g->AddComponent<engine::Image>();
  image->color = c;
  image->cornerRadius = radius;
  return image;
}

engine::Image* Sprite(GameObject* g, const std::string& path, engine::Color tint) {
  auto* image = g->AddComponent<engine::Image>();
  image->sprite = engine::Resources::LoadSprite(path);
  image->color = tint;
  image->preserveAspect = true;
  // Touches pass through to whatever lies behind, so an icon does not take the press meant for its
  // button.
  image->raycastTarget = false;
  return image;
}

// Resamples the picture to the device pixels it will cover, so that it is not scaled again when
// drawn. For width 100, scale 0.625 and a 200 x 100 texture, 62.5 x 31.25 rounds to 63 x 31 pixels
// and the rect becomes 100.8 x 49.6 units. Whenever a step fails, the image keeps the sprite it
// already has.
engine::Image* CrispSprite(GameObject* g, const std::string& path, float width, float canvasScale) {
  engine::Image* image = Sprite(g, path);
  auto texture = engine::Resources::LoadTexture(path);
  if (!texture || !texture->surface() || texture->width() <= 0 || canvasScale <= 0) return image;
  const float height = width * static_cast<float>(texture->height()) / static_cast<float>(texture->width());
  const int pw = static_cast<int>(std::lround(width * canvasScale));
  const int ph = static_cast<int>(std::lround(height * canvasScale));
  // The rect at exactly those pixels.
  g->rectTransform().sizeDelta = {pw / canvasScale, ph / canvasScale};
  // Rounding can shift the proportions slightly, as 63 x 31 is not quite 2:1; keeping the aspect
  // would then shrink the picture inside its rect.
  image->preserveAspect = false;
  if (pw <= 0 || ph <= 0 || (pw == texture->width() && ph == texture->height())) return image;
  SDL_Surface* src = texture->surface();
  // The stretch needs both surfaces in the same pixel format, so the copy takes the source's.
  SDL_Surface* scaled = SDL_CreateRGBSurfaceWithFormat(0, pw, ph, 32, src->format->format);
  if (!scaled) return image;
  if (SDL_SoftStretchLinear(src, nullptr, scaled, nullptr) == 0) {
    if (auto resampled = engine::Texture::FromSurface(scaled)) {
      resampled->name = texture->name;
      auto sprite = engine::Sprite::Create(resampled);
      if (sprite && image->sprite) sprite->name = image->sprite->name;
      if (sprite) image->sprite = sprite;
    }
  }
  SDL_FreeSurface(scaled);
  return image;
}

engine::Image* Card(GameObject* g) {
  auto* image = Fill(g, color::White, CARD_RADIUS);
  image->shadow.enabled = true;
  image->shadow.offset = {0, -14};
  image->shadow.softness = 40;
  image->shadow.color = {0.05f, 0.02f, 0.2f, 0.35f};
  return image;
}

// Call it after Fill: the colour set there is replaced, alpha included, so any transparency has to
// come from top and bottom.
void Gradient(engine::Image* image, engine::Color top, engine::Color bottom) {
  image->color = color::White;  // the colour multiplies the gradient
  image->gradient.enabled = true;
  image->gradient.top = top;
  image->gradient.bottom = bottom;
}

engine::Text* PlainLabel(GameObject* g, const std::string& text, int size, bool bold, engine::Color c,
                         engine::TextAnchor anchor) {
  auto* label = g->AddComponent<engine::Text>();
  label->text = text;
  label->fontSize = size;
  label->bold = bold;
  label->color = c;
  label->alignment = anchor;
  return label;
}

engine::Text* Label(GameObject* g, const std::string& key, int size, bool bold, engine::Color c,
                    engine::TextAnchor anchor) {
  auto* label = PlainLabel(g, "", size, bold, c, anchor);
  // Without a key the label stays blank, with no localization component and no shrinking.
  if (key.empty()) return label;
  g->AddComponent<TextLocalization>()->_key = key;
  // A text longer in another language shrinks to fit rather than overflow.
  label->bestFit = true;
  label->resizeTextMaxSize = size;
  // Multiplying before dividing keeps the integer result useful: size 38 gives 25, whereas 2 / 3
  // alone would be 0. The lower bound of 1 matters for size 1.
  label->resizeTextMinSize = std::max(1, size * 2 / 3);
  return label;
}

// The current font size becomes the upper limit, so set fontSize first. On a Label this overrides
// the two-thirds minimum.
void ShrinkToFit(engine::Text* text, int smallest, bool oneLine) {
  text->wrap = !oneLine;
  text->bestFit = true;
  text->resizeTextMinSize = smallest;
  text->resizeTextMaxSize = text->fontSize;
}

namespace {
// Keeps its rect at the control's size, but never below kMinTouchSize.
class TouchArea : public engine::Behaviour {
 public:
  // Each axis is widened separately, so a long, low button gains height but no extra width.
  // Running on every update lets the area follow a control that is resized later.
  void Update() override {
    const engine::GameObject* control = gameObject()->parent();
    if (!control) return;
    const engine::Rect own = control->rectTransform().rect();
    gameObject()->rectTransform().sizeDelta = {std::max(own.width, kMinTouchSize), std::max(own.height, kMinTouchSize)};
  }
};
}  // namespace

// Can be called again on the same tree: a control that already has its area is skipped, so just
// new controls gain one.
void GrowTouchAreas(GameObject* root) {
  for (engine::Selectable* control : root->GetComponentsInChildren<engine::Selectable>(true)) {
    if (dynamic_cast<engine::Scrollbar*>(control)) continue;
    GameObject* g = control->gameObject();
    // The last child, so that code reading a control's first children
    // still finds its label; a control holding other controls keeps its
    // rect, or the area would cover them.
    if (g->Find("TouchArea")) continue;
    bool holdsControls = false;
    for (auto& child : g->children())
      holdsControls = holdsControls || child->GetComponentInChildren<engine::Selectable>(true);
    if (holdsControls) continue;
    GameObject* area = Place(Node(g, "TouchArea"), {0.5f, 0.5f}, {0, 0}, {kMinTouchSize, kMinTouchSize});
    // Keeps a layout group on the control from arranging the area as one of its items.
    area->AddComponent<engine::LayoutElement>()->ignoreLayout = true;
    // Invisible, but Fill leaves raycastTarget alone, so the image can still receive touches.
    Fill(area, engine::Color::Clear());
    // Run once by hand so the size is set before the first regular update.
    area->AddComponent<TouchArea>()->Update();
  }
}

GameObject* MainButton(GameObject* button) {
  button->AddComponent<WindowMainButton>();
  return button;
}

engine::Button* AddButton(GameObject* g, std::function<void()> onClick) {
  auto* button = g->AddComponent<engine::Button>();
  // An empty function would throw when called, so none is added; listeners can still be attached
  // to the returned button later.
  if (onClick) button->onClick.AddPersistentListener(std::move(onClick));
  return button;
}

namespace {
GameObject* LabelledButton(GameObject* parent, std::string name, const std::string& key, Vec2 anchor, Vec2 position,
                           Vec2 size, engine::Color fill, engine::Color ink, std::function<void()> onClick) {
  GameObject* g = Place(Node(parent, std::move(name)), anchor, position, size);
  // Half the height as radius gives fully rounded ends.
  auto* image = Fill(g, fill, size.y / 2);
  image->shadow.enabled = true;
  image->shadow.offset = {0, -8};
  image->shadow.softness = 18;
  image->shadow.color = {0.1f, 0.05f, 0.25f, 0.3f};
  AddButton(g, std::move(onClick));
  // The caption follows the button's height up to a cap: 120 gives 50, while 150 would give 63 and
  // is held at 60.
  const int fontSize = static_cast<int>(std::min(60.f, size.y * 0.42f));
  Label(Stretch(Node(g, "Label"), 16, 16, 0, 0), key, fontSize, true, ink)->wrap = false;  // one line, shrunk
  return g;
}
}  // namespace

GameObject* PrimaryButton(GameObject* parent, std::string name, const std::string& key, Vec2 anchor, Vec2 position,
                          Vec2 size, std::function<void()> onClick) {
  GameObject* g = LabelledButton(parent, std::move(name), key, anchor, position, size, color::Orange, color::White,
                                 std::move(onClick));
  // Recolours the image LabelledButton added, so its rounding and shadow stay.
  Gradient(g->GetComponent<engine::Image>(), engine::Color::Rgb(0xFFB347), color::Orange);
  return g;
}

GameObject* SecondaryButton(GameObject* parent, std::string name, const std::string& key, Vec2 anchor, Vec2 position,
                            Vec2 size, std::function<void()> onClick) {
  GameObject* g = LabelledButton(parent, std::move(name), key, anchor, position, size, color::White, color::Indigo,
                                 std::move(onClick));
  auto* image = g->GetComponent<engine::Image>();
  image->outlineWidth = 4;
  image->outlineColor = color::Track;
  return g;
}

// The icon is a file name under Sprites/UI. A diameter of 120 gives a corner radius of 60, which
// makes a circle, and an icon box of 69.6.
GameObject* RoundButton(GameObject* parent, std::string name, const std::string& icon, Vec2 anchor, Vec2 position,
                        float diameter, engine::Color fill, std::function<void()> onClick) {
  GameObject* g = Place(Node(parent, std::move(name)), anchor, position, {diameter, diameter});
  auto* image = Fill(g, fill, diameter / 2);
  image->shadow.enabled = true;
  image->shadow.offset = {0, -8};
  image->shadow.softness = 20;
  image->shadow.color = {0.05f, 0.02f, 0.2f, 0.35f};
  AddButton(g, std::move(onClick));
  GameObject* iconNode = Place(Node(g, "Icon"), {0.5f, 0.5f}, {0, 0}, {diameter * 0.58f, diameter * 0.58f});
  Sprite(iconNode, "Sprites/UI/" + icon);
  return g;
}

GameObject* CoinsPill(GameObject* parent, Vec2 anchor, Vec2 position) {
  GameObject* pill = Place(Node(parent, "Coins"), anchor, position, {300, 104});
  auto* image = Fill(pill, {0.08f, 0.06f, 0.25f, 0.55f}, 52);
  image->outlineWidth = 3;
  image->outlineColor = {1, 1, 1, 0.18f};
  GameObject* icon = Place(Node(pill, "CoinIcon"), {0, 0.5f}, {52, 0}, {92, 92});
  Sprite(icon, "Sprites/UI/coin");
  // The coin spans 6 to 98 from the left edge, so the text starts at 100. It is right-aligned, and
  // a longer number grows towards the coin.
  GameObject* text = Stretch(Node(pill, "CoinsText"), 100, 26, 0, 0);
  PlainLabel(text, "", 50, true, color::White, engine::TextAnchor::MiddleRight);
  return pill;
}

void OwnCanvas(GameObject* g, int sortingOrder) {
  auto* canvas = g->AddComponent<engine::Canvas>();
  // Without the override a nested canvas sorts with its parent and the order below has no effect.
  canvas->overrideSorting = true;
  canvas->sortingOrder = sortingOrder;
}

// The root's size is the screen divided by the scale: with MakeRootCanvas's scaler, a 540 x 960
// screen gives 0.5 and a root of 1080 x 1920 units. A canvas without a scaler uses 1, so its units
// are pixels.
void PrimeCanvasRoot(GameObject* canvas) {
  const Vec2 screen{static_cast<float>(engine::Screen::width()), static_cast<float>(engine::Screen::height())};
  float k = 1;
  if (auto* scaler = canvas->GetComponent<engine::CanvasScaler>()) k = scaler->ScaleFactorFor(screen);
  // Guards the division below against a zero scale, such as a screen with no height could give.
  if (k <= 0) k = 1;
  canvas->rectTransform().SetCanvasRoot(screen / k, k, screen);
}

}  // namespace game::kit
