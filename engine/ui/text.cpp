/*
 * Turns a label's settings into laid-out text for drawing at a given scale, and measures its
 * preferred size in canvas units from fontSize, without best fit.
 */
#include "engine/ui/text.h"

#include <cmath>

#include "engine/game_object.h"
#include "engine/resources.h"

namespace engine {

FontProvider Text::Fonts() const {
  std::string regular = fontPath.empty() ? "Fonts/Regular" : fontPath;
  std::string boldPath = boldFontPath.empty() ? "Fonts/Bold" : boldFontPath;
  // The lambda holds copies of both paths, so the provider does not depend on the label
  // afterwards.
  return [regular, boldPath](bool b, int size) { return Resources::LoadFont(b ? boldPath : regular, size); };
}

TextLayout Text::Layout(float scale, Vec2 box) const {
  TextLayoutSettings s;
  s.bold = bold;
  s.richText = richText;
  s.lineSpacing = lineSpacing;
  s.maxWidth = wrap ? box.x : 0;
  auto fonts = Fonts();
  int size = fontSize;
  if (bestFit) {
    // Sizes are chosen in canvas units so that every scale shows the same fit.
    FontProvider scaled = [&](bool b, int canvasSize) {
      return fonts(b, std::max(1, static_cast<int>(std::lround(static_cast<float>(canvasSize) * scale))));
    };
    size = BestFitSize(text, s, box, resizeTextMinSize, resizeTextMaxSize, scaled);
  }
  // Size 40 at scale 1.5 is laid out at 60; rounding never goes below 1.
  s.fontSize = std::max(1, static_cast<int>(std::lround(static_cast<float>(size) * scale)));
  TextLayout layout = LayoutText(text, s, fonts);
  // Reports the size in canvas units, 40 in that example, not the scaled one.
  layout.fontSize = size;
  return layout;
}

float Text::preferredWidth() const {
  TextLayoutSettings s;
  s.fontSize = fontSize;
  s.bold = bold;
  s.richText = richText;
  s.lineSpacing = lineSpacing;
  return LayoutText(text, s, Fonts()).width;
}

float Text::preferredHeight() const {
  TextLayoutSettings s;
  s.fontSize = fontSize;
  s.bold = bold;
  s.richText = richText;
  s.lineSpacing = lineSpacing;
  // A width of 0 means no wrapping, as in Layout.
  s.maxWidth = wrap && gameObject() ? rectTransform().rect().width : 0;
  return LayoutText(text, s, Fonts()).height;
}

}  // namespace engine
