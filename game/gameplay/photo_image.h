#pragma once
// One of the four photo tiles: a tap enlarges it to the photo area's
// height over its neighbours, a second tap shrinks it back. Photo taps are
// blocked while a tile animates.
#include "engine/component.h"
#include "engine/routine.h"
#include "engine/tween.h"

namespace engine {
class RectTransform;
class Canvas;
}  // namespace engine

namespace game {

class PhotoImage : public engine::Behaviour {
 public:
  float _animTime = 0.2f;
  float ImageSize = 0;
  bool _isExpanded = false;
  engine::TweenPtr expand;
  engine::TweenPtr collaps;

  void Awake() override;
  void Resize();
  void ResetSize();
  void SetNewSize() {}

  bool isExpanded() const { return _isExpanded; }

 private:
  engine::Routine MeasureAfterLayout();
  void SetSortingOrder(int order);
  void SetSize(float edge);
  engine::RectTransform* _rectImage = nullptr;
  engine::RectTransform* _panelContainer = nullptr;
};

}  // namespace game
