/*
 * Toggles a tile between its laid-out height and the height of its container, normally the
 * grandparent. Awake finds both rectangles and measures the tile a frame later; Resize then
 * animates either way and flips _isExpanded at once, while ResetSize restores the small size
 * without animation.
 */
#include "game/gameplay/photo_image.h"

#include "engine/game_object.h"
#include "engine/ui/canvas.h"
#include "game/gameplay/gameplay_links.h"

namespace game {

void PhotoImage::Awake() {
  // One touch at a time is all the input layer handles (multi-touch is off).
  _rectImage = &gameObject()->rectTransform();
  engine::GameObject* parent = gameObject()->parent();
  engine::GameObject* grandparent = parent ? parent->parent() : nullptr;
  _panelContainer = grandparent ? &grandparent->rectTransform() : (parent ? &parent->rectTransform() : _rectImage);
  StartCoroutine(MeasureAfterLayout());
}

engine::Routine PhotoImage::MeasureAfterLayout() {
  // The height is read a frame after Awake; until then ImageSize is 0, so a shrink would have no
  // size to return to.
  co_await engine::NextFrame();
  ImageSize = _rectImage->size().y;
}

void PhotoImage::SetSortingOrder(int order) {
  if (auto* canvas = gameObject()->GetComponent<engine::Canvas>()) canvas->sortingOrder = order;
}

void PhotoImage::SetSize(float edge) {
  _rectImage->SetSizeWithCurrentAnchors(0, edge);
  _rectImage->SetSizeWithCurrentAnchors(1, edge);
}

void PhotoImage::Resize() {
  links::EnableTouchPhotos(false);
  engine::Handle<PhotoImage> self(this);
  auto sizeTween = [this, self](float to) {
    auto tween = engine::Tweens::To<float>(
        gameObject(), [self] { return self ? self->_rectImage->size().y : 0.f; },
        [self](float edge) {
          if (self) self->SetSize(edge);
        },
        to, _animTime);
    tween->SetEase(engine::Ease::Linear);
    return tween;
  };
  if (_isExpanded) {
    // The opposite tween is stopped first, otherwise both would write the size in the same frames.
    if (expand && expand->IsActive()) expand->Kill(false);
    collaps = sizeTween(ImageSize);
    // The order drops only after the shrink, so the tile stays above its neighbours while it is
    // still large.
    collaps->OnComplete([self] {
      links::EnableTouchPhotos(true);
      if (self) self->SetSortingOrder(1);
    });
  } else {
    if (collaps && collaps->IsActive()) collaps->Kill(false);
    const float height = _panelContainer->size().y;
    expand = sizeTween(height);
    expand->OnComplete([] { links::EnableTouchPhotos(true); });
    SetSortingOrder(2);
  }
  _isExpanded = !_isExpanded;
  links::PlayUIClickSound();
}

void PhotoImage::ResetSize() {
  if (!_isExpanded) return;
  SetSortingOrder(1);
  SetSize(ImageSize);
  _isExpanded = false;
}

}  // namespace game
