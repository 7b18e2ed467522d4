#pragma once
// Installs the interface into the frame loop: the layout pass (canvas
// roots and scalers, fitters, layout groups, scroll views, control looks),
// the drawing pass through the current renderer, and the input handler of
// the event system.
#include <functional>
#include <vector>

#include "engine/math.h"
#include "engine/render/draw_list.h"

namespace engine {

class Canvas;
class Graphic;
class GameObject;

void InstallInterface();
void RunInterfaceLayout();

namespace ui {

// One graphic as the event system hits it: its screen rect (pixels,
// y-down), its clip rect, the opacity of the groups above it and whether it
// can be hit. (engine::DrawItem is what the renderer draws.)
struct DrawItem {
  Graphic* graphic = nullptr;
  Rect screenRect;
  Rect clip;
  bool clipped = false;
  float alpha = 1;
  bool blocksRaycasts = true;
  float scale = 1;  // canvas units to pixels, with the objects' own scale
  Canvas* canvas = nullptr;
  int depth = 0;
};

// Root canvases and nested canvases that override sorting, back to front.
std::vector<Canvas*> SortedCanvases();
// Every active, enabled graphic in drawing order. With `draws`, also what
// the renderer draws of those that can show (on screen, not clipped away,
// not fully transparent), in the same order.
void CollectDrawItems(std::vector<DrawItem>& out, DrawList* draws = nullptr);

}  // namespace ui
}  // namespace engine
