#pragma once
// Small tween helpers for interface objects: group opacity, local position,
// image colour and scale. A duration of 0 sets the value at once.
#include "engine/game_object.h"
#include "engine/math.h"
#include "engine/tween.h"

namespace game::tweens {

// The object's CanvasGroup alpha (1 when it has none).
float GetAlpha(engine::GameObject* object);
void SetAlpha(engine::GameObject* object, float alpha);
engine::TweenPtr FadeTo(engine::GameObject* object, float alpha, double duration, engine::Ease ease);
engine::TweenPtr MoveLocalX(engine::GameObject* object, float x, double duration, engine::Ease ease);
engine::TweenPtr ScaleTo(engine::GameObject* object, engine::Vec2 scale, double duration, engine::Ease ease);
// The object's Image colour.
engine::TweenPtr ColorTo(engine::GameObject* object, engine::Color color, double duration, engine::Ease ease);
// The Image fill amount.
engine::TweenPtr FillTo(engine::GameObject* object, float fill, double duration, engine::Ease ease);

}  // namespace game::tweens
