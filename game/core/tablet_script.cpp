/*
 * Doubles an object's left and right insets on wide screens and restores them on narrower ones,
 * working from the offsets recorded in Awake so that repeated changes of shape do not add up.
 */
#include "game/core/tablet_script.h"

#include "engine/debug.h"
#include "engine/game_object.h"
#include "engine/input.h"

namespace game {

bool TabletScript::IsWide(float width, float height) {
  if (width <= 0) return false;
  const float ratio = height / width;
  return static_cast<double>(ratio) <= TABLET_RATIO;
}

void TabletScript::Awake() {
  // Takes the current size as seen, so that Update acts only on later changes.
  _shapeSeen.Changed();
  auto& rect = gameObject()->rectTransform();
  _offsetMin = rect.offsetMin();
  _offsetMax = rect.offsetMax();
  engine::GameObject* parent = gameObject()->parent();
  if (!parent) return;
  const auto size = parent->rectTransform().rect().size();
  _screenWidth = size.x;
  _screenHeight = size.y;
  if (!IsWide(_screenWidth, _screenHeight)) return;
  engine::Debug::Log("ChangePadding " + parent->name);
  SetInsets(true);
}

// A size change missed while disabled is made up for at once.
void TabletScript::OnEnable() { Update(); }

void TabletScript::Update() {
  // The parent stretches over the screen, whose new size the layout has not
  // reached yet: the screen's own shape decides.
  if (!_shapeSeen.Changed()) return;
  SetInsets(IsWide(static_cast<float>(engine::Screen::width()), static_cast<float>(engine::Screen::height())));
}

void TabletScript::SetInsets(bool wide) {
  auto& rect = gameObject()->rectTransform();
  const float k = wide ? 2.f : 1.f;
  // Recorded insets of 20 and -20 become 40 and -40 when wide; y keeps its current value.
  rect.SetOffsetMin({_offsetMin.x * k, rect.offsetMin().y});
  rect.SetOffsetMax({_offsetMax.x * k, rect.offsetMax().y});
}

}  // namespace game
