/*
 * Sizes an image's rect to its sprite, dividing pixels by pixelsPerUnit: 200 pixels at 100 per
 * unit give 2 canvas units.
 */
#include "engine/ui/graphic.h"

#include "engine/game_object.h"

namespace engine {

void Image::SetNativeSize() {
  if (!sprite || !gameObject()) return;
  RectTransform& rt = rectTransform();
  const float ppu = sprite->pixelsPerUnit > 0 ? sprite->pixelsPerUnit : 1.f;
  rt.SetSizeWithCurrentAnchors(0, sprite->rect.width / ppu);
  rt.SetSizeWithCurrentAnchors(1, sprite->rect.height / ppu);
}

}  // namespace engine
