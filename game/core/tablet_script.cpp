#include "game/core/tablet_script.h"

#include "engine/debug.h"
#include "engine/game_object.h"

namespace game {

bool TabletScript::IsWide(float width, float height) {
  if (width <= 0) return false;
  const float ratio = height / width;
  return static_cast<double>(ratio) <= TABLET_RATIO;
}

void TabletScript::Awake() {
  engine::GameObject* parent = gameObject()->parent();
  if (!parent) return;
  const auto size = parent->rectTransform().rect().size();
  _screenWidth = size.x;
  _screenHeight = size.y;
  if (!IsWide(_screenWidth, _screenHeight)) return;
  engine::Debug::Log("ChangePadding " + parent->name);
  auto& rect = gameObject()->rectTransform();
  const auto min = rect.offsetMin();
  const auto max = rect.offsetMax();
  rect.SetOffsetMin({min.x * 2, min.y});
  rect.SetOffsetMax({max.x * 2, max.y});
}

}  // namespace game
