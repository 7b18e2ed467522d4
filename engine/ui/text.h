#pragma once
// The text label: UTF-8 text with a small rich-text subset
// (`<color=#RRGGBB>`..`</color>`, `<b>`..`</b>`), word wrapping inside the
// rect, explicit "\n" line breaks, line spacing and best fit.
#include <string>

#include "engine/render/font.h"
#include "engine/ui/graphic.h"

namespace engine {

class Text : public Graphic {
 public:
  Text() { raycastTarget = false; }

  std::string text;
  int fontSize = 40;
  bool bold = false;
  TextAnchor alignment = TextAnchor::UpperLeft;
  bool richText = true;
  bool wrap = true;  // horizontal overflow wraps
  float lineSpacing = 1;
  bool bestFit = false;
  int resizeTextMinSize = 10;
  int resizeTextMaxSize = 40;
  // The fonts of the resources ("Fonts/Regular", "Fonts/Bold") unless set.
  std::string fontPath;
  std::string boldFontPath;

  // Preferred size in canvas units: the width on one line per explicit
  // break, and the height when wrapped in the current width.
  float preferredWidth() const;
  float preferredHeight() const;
  // The layout at a scale (1 = canvas units) inside a box of that scale.
  TextLayout Layout(float scale, Vec2 box) const;
  FontProvider Fonts() const;
};

}  // namespace engine
