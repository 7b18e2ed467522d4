#pragma once
// Installs the interface into the frame loop: the layout pass (canvas
// roots and scalers, fitters, layout groups, scroll views, control looks),
// the drawing pass through the current renderer, and the input handler of
// the event system.
#include <functional>
#include <vector>

#include "engine/math.h"

namespace engine {

class Canvas;
class Graphic;
class GameObject;

void InstallInterface();
void RunInterfaceLayout();

namespace ui {

// One graphic as drawn: its screen rect (pixels, y-down), its clip rect,
// the opacity of the groups above it and whether it can be hit.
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
// Every active, enabled graphic in drawing order.
void CollectDrawItems(std::vector<DrawItem>& out);

}  // namespace ui
}  // namespace engine
