/*
 * Builds tweens that animate one property of an interface object. Each public function hands Make
 * a getter and a setter for its property, and Make wraps both so that a running tween survives the
 * object's destruction. A null object yields a null tween, so callers test the result before
 * chaining on it.
 */
#include "game/core/panel_tweens.h"

#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"

namespace game::tweens {

using engine::Handle;

float GetAlpha(engine::GameObject* object) {
  auto* group = object ? object->GetComponent<engine::CanvasGroup>() : nullptr;
  return group ? group->alpha : 1.f;
}

void SetAlpha(engine::GameObject* object, float alpha) {
  auto* group = object ? object->GetComponent<engine::CanvasGroup>() : nullptr;
  // The group is added on the first write, so a fade also works on an object created without one;
  // reading alone adds nothing.
  if (!group && object) group = object->AddComponent<engine::CanvasGroup>();
  if (group) group->alpha = alpha;
}

namespace {
template <class T, class Get, class Set>
engine::TweenPtr Make(engine::GameObject* object, T end, double duration, engine::Ease ease, Get get, Set set) {
  if (!object) return nullptr;
  // The lambdas hold a handle, not the raw pointer, since the object may be destroyed while the
  // tween runs. The getter then yields T{} and the setter does nothing.
  Handle<engine::GameObject> h(object);
  auto tween = engine::Tweens::To<T>(
      object, [h, get]() { return h ? get(h.get()) : T{}; },
      [h, set](T v) {
        if (h) set(h.get(), v);
      },
      end, duration);
  tween->SetEase(ease);
  // The end value is written here, without waiting for the tween's first step; the tween is still
  // returned, so callers can chain on it as usual.
  if (duration <= 0) set(object, end);
  return tween;
}
}  // namespace

engine::TweenPtr FadeTo(engine::GameObject* object, float alpha, double duration, engine::Ease ease) {
  return Make<float>(object, alpha, duration, ease, GetAlpha, SetAlpha);
}

engine::TweenPtr MoveLocalX(engine::GameObject* object, float x, double duration, engine::Ease ease) {
  return Make<float>(
      object, x, duration, ease, [](engine::GameObject* g) { return g->rectTransform().localPosition().x; },
      [](engine::GameObject* g, float v) {
        // Reads y anew at each step and writes it back, so a vertical change made by other code
        // during the tween is kept.
        auto p = g->rectTransform().localPosition();
        g->rectTransform().SetLocalPosition({v, p.y});
      });
}

engine::TweenPtr ScaleTo(engine::GameObject* object, engine::Vec2 scale, double duration, engine::Ease ease) {
  return Make<engine::Vec2>(
      object, scale, duration, ease, [](engine::GameObject* g) { return g->rectTransform().localScale; },
      [](engine::GameObject* g, engine::Vec2 v) { g->rectTransform().localScale = v; });
}

engine::TweenPtr ColorTo(engine::GameObject* object, engine::Color color, double duration, engine::Ease ease) {
  return Make<engine::Color>(
      object, color, duration, ease,
      [](engine::GameObject* g) {
        auto* image = g->GetComponent<engine::Image>();
        // Without an Image the tween still runs for its full duration, but changes nothing.
        return image ? image->color : engine::Color::Clear();
      },
      [](engine::GameObject* g, engine::Color c) {
        if (auto* image = g->GetComponent<engine::Image>()) image->color = c;
      });
}

engine::TweenPtr FillTo(engine::GameObject* object, float fill, double duration, engine::Ease ease) {
  return Make<float>(
      object, fill, duration, ease,
      [](engine::GameObject* g) {
        auto* image = g->GetComponent<engine::Image>();
        return image ? image->fillAmount : 0.f;
      },
      [](engine::GameObject* g, float v) {
        if (auto* image = g->GetComponent<engine::Image>()) image->fillAmount = v;
      });
}

}  // namespace game::tweens
