/*
 * Measures interface objects and places them, with axis 0 for x and axis 1 for y throughout. The
 * functions in the layout namespace give an object's minimum, preferred and flexible size, and ask
 * its layout group when no element sets one. A group's Preferred asks the same of its children, so
 * measuring recurses up from the leaves. Arrange then works downwards: it reads the group's own
 * current rect and writes the children's, so a parent must have its final size before its children
 * are arranged. The fitters resize their own object instead.
 */
#include "engine/ui/layout.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/game_object.h"
#include "engine/ui/graphic.h"
#include "engine/ui/kinds.h"
#include "engine/ui/text.h"

namespace engine {

namespace layout {

namespace {
// Only the first LayoutElement counts; if it is disabled the object is treated as having none.
const LayoutElement* Element(const GameObject& g) {
  auto* e = ui::FirstOfKind<LayoutElement>(g, ui::kLayoutElement);
  return e && e->enabled() ? e : nullptr;
}
const LayoutGroup* Group(const GameObject& g) {
  auto* l = ui::FirstOfKind<LayoutGroup>(g, ui::kLayoutGroup);
  return l && l->enabled() ? l : nullptr;
}
float Axis(Vec2 v, int axis) { return axis == 0 ? v.x : v.y; }
}  // namespace

bool IgnoresLayout(const GameObject& g) {
  const LayoutElement* e = Element(g);
  return e && e->ignoreLayout;
}

// A negative value in the element means "not set" and falls through to the group, while 0 is a
// real override that hides the group's minimum.
float MinSize(const GameObject& g, int axis) {
  if (const LayoutElement* e = Element(g)) {
    float v = axis == 0 ? e->minWidth : e->minHeight;
    if (v >= 0) return v;
  }
  if (const LayoutGroup* l = Group(g)) return l->Preferred(axis, true);
  return 0;
}

// The first source that answers wins: element, group, text, then image. Each answer is raised to
// the minimum, so a minimum of 50 with a preferred width of 30 gives 50.
float PreferredSize(const GameObject& g, int axis) {
  const float min = MinSize(g, axis);
  if (const LayoutElement* e = Element(g)) {
    float v = axis == 0 ? e->preferredWidth : e->preferredHeight;
    if (v >= 0) return std::max(min, v);
  }
  if (const LayoutGroup* l = Group(g)) return std::max(min, l->Preferred(axis, false));
  if (auto* t = ui::FirstOfKind<Text>(g, ui::kText); t && t->enabled())
    return std::max(min, axis == 0 ? t->preferredWidth() : t->preferredHeight());
  if (auto* img = ui::FirstOfKind<Image>(g, ui::kImage);
      img && img->enabled() && img->sprite && img->type != ImageType::Sliced) {
    // Sprite pixels become layout units here: 200 pixels at 2 per unit ask for 100. A zero or
    // negative ratio counts as 1, which keeps the division defined.
    const float ppu = img->sprite->pixelsPerUnit > 0 ? img->sprite->pixelsPerUnit : 1.f;
    return std::max(min, Axis(img->sprite->rect.size(), axis) / ppu);
  }
  return min;
}

// Groups are not asked, so flexible children inside a nested group do not make that group
// flexible; it needs an element of its own.
float FlexibleSize(const GameObject& g, int axis) {
  if (const LayoutElement* e = Element(g)) {
    float v = axis == 0 ? e->flexibleWidth : e->flexibleHeight;
    if (v >= 0) return v;
  }
  return 0;
}

}  // namespace layout

namespace {

float& At(Vec2& v, int axis) { return axis == 0 ? v.x : v.y; }
float At(const Vec2& v, int axis) { return axis == 0 ? v.x : v.y; }

// Inactive and ignored children are left out of both measuring and arranging, so they take no
// space and keep their rects. The order is that of the hierarchy.
std::vector<GameObject*> LayoutChildren(const GameObject& g) {
  std::vector<GameObject*> out;
  for (auto& c : g.children())
    if (c->activeSelf() && !layout::IgnoresLayout(*c)) out.push_back(c.get());
  return out;
}

// Reads the anchor as row * 3 + column, so the enum order matters: value 5 is column 2, row 1,
// giving 1 on x and 0.5 on y.
float AlignmentOnAxis(TextAnchor a, int axis) {
  const int i = static_cast<int>(a);
  return axis == 0 ? static_cast<float>(i % 3) * 0.5f : static_cast<float>(i / 3) * 0.5f;
}

// Anchors the child to the parent's top-left corner and places it `pos`
// from that corner along the axis (y grows downwards), with a size.
void SetChildAlongAxis(RectTransform& rt, int axis, float pos, float size) {
  // The size has to be read before the anchors move, because a stretched child's size depends on
  // them. Once both anchors meet in one point, sizeDelta is the size itself.
  Rect before = rt.rect();
  const Vec2 keep = before.size();
  rt.anchorMin = {0, 1};
  rt.anchorMax = {0, 1};
  // The other axis keeps its size until it is placed too.
  rt.sizeDelta = keep;
  At(rt.sizeDelta, axis) = size;
  // anchoredPosition locates the pivot, not the edge. With pos 10, size 100, scale 1 and pivot
  // 0.25, x becomes 35 and y becomes -85, since the pivot is measured from the bottom but pos from
  // the top.
  const float scale = At(rt.localScale, axis);
  if (axis == 0)
    rt.anchoredPosition.x = pos + size * rt.pivot.x * scale;
  else
    rt.anchoredPosition.y = -pos - size * (1 - rt.pivot.y) * scale;
}

float CurrentSize(const GameObject& g, int axis) { return At(g.rectTransform().rect().size(), axis); }

}  // namespace

// ---- horizontal and vertical groups ------------------------------------------

namespace {
struct ChildSizes {
  float min, preferred, flexible;
};

// A child whose size is not controlled reports its current size as both minimum and preferred.
// Force expand still gives it a flexible share of at least 1, so its slot can grow while the child
// itself does not.
ChildSizes SizesOf(const GameObject& c, int axis, bool control, bool forceExpand) {
  ChildSizes s{};
  if (!control) {
    s.min = s.preferred = CurrentSize(c, axis);
    s.flexible = 0;
  } else {
    s.min = layout::MinSize(c, axis);
    s.preferred = std::max(s.min, layout::PreferredSize(c, axis));
    s.flexible = layout::FlexibleSize(c, axis);
  }
  if (forceExpand) s.flexible = std::max(s.flexible, 1.f);
  return s;
}

struct Totals {
  float min = 0, preferred = 0, flexible = 0;
};
}  // namespace

// Along the group's direction the children add up; across it the largest one decides. With 10 of
// padding, spacing 5 and three children of 50, that is 10 + 3 * 55 - 5 = 170 along and 60 across.
float HorizontalOrVerticalLayoutGroup::Preferred(int axis, bool minimum) const {
  const bool control = axis == 0 ? childControlWidth : childControlHeight;
  const bool expand = axis == 0 ? childForceExpandWidth : childForceExpandHeight;
  const float pad = axis == 0 ? padding.horizontal() : padding.vertical();
  const bool alongOther = vertical_ ^ (axis == 1);
  Totals t{pad, pad, 0};
  auto children = LayoutChildren(*gameObject());
  for (GameObject* c : children) {
    ChildSizes s = SizesOf(*c, axis, control, expand);
    if (alongOther) {
      t.min = std::max(s.min + pad, t.min);
      t.preferred = std::max(s.preferred + pad, t.preferred);
    } else {
      t.min += s.min + spacing;
      t.preferred += s.preferred + spacing;
    }
  }
  // The loop adds a spacing after each child, so the one after the last is taken off; with no
  // children there is none to remove.
  if (!alongOther && !children.empty()) {
    t.min -= spacing;
    t.preferred -= spacing;
  }
  t.preferred = std::max(t.min, t.preferred);
  return minimum ? t.min : t.preferred;
}

void HorizontalOrVerticalLayoutGroup::Arrange() {
  auto children = LayoutChildren(*gameObject());
  if (reverseArrangement) std::reverse(children.begin(), children.end());
  const Vec2 size = rectTransform().rect().size();
  // Widths are written for all children before heights are measured, because a height can depend
  // on the width: a nested grid counts its rows from its current width.
  for (int axis = 0; axis < 2; ++axis) {
    const bool control = axis == 0 ? childControlWidth : childControlHeight;
    const bool expand = axis == 0 ? childForceExpandWidth : childForceExpandHeight;
    const float pad = axis == 0 ? padding.horizontal() : padding.vertical();
    const float start = axis == 0 ? padding.left : padding.top;
    const float alignment = AlignmentOnAxis(childAlignment, axis);
    const bool alongOther = vertical_ ^ (axis == 1);
    const float available = At(size, axis);
    // Takes the content size without padding. With 200 available, 20 of padding split evenly,
    // content of 100 and alignment 0.5, the offset is 10 + 80 * 0.5 = 50.
    auto startOffset = [&](float required) { return start + (available - (required + pad)) * alignment; };

    std::vector<ChildSizes> sizes;
    for (GameObject* c : children) sizes.push_back(SizesOf(*c, axis, control, expand));

    if (alongOther) {
      const float inner = available - pad;
      for (size_t i = 0; i < children.size(); ++i) {
        const ChildSizes& s = sizes[i];
        // Across the direction each child is sized alone. With 200 available and an inner 180, a
        // child of minimum 30 and preferred 80 gets 80, or 180 if flexible. A minimum above the
        // inner size wins and the child overflows. The upper bound is never below the minimum, as
        // std::clamp requires.
        const float required = std::clamp(inner, s.min, s.flexible > 0 ? std::max(s.min, available) : s.preferred);
        const float offset = startOffset(required);
        RectTransform& rt = children[i]->rectTransform();
        if (control) {
          SetChildAlongAxis(rt, axis, offset, required);
        } else {
          // The child keeps its size and is aligned within the slot it would have filled.
          const float own = CurrentSize(*children[i], axis);
          SetChildAlongAxis(rt, axis, offset + (required - own) * alignment, own);
        }
      }
      continue;
    }

    Totals t{pad, pad, 0};
    // These sums must match those in Preferred, or a group fitted to its preferred size would show
    // a surplus or a shortage.
    for (auto& s : sizes) {
      t.min += s.min + spacing;
      t.preferred += s.preferred + spacing;
      t.flexible += s.flexible;
    }
    if (!sizes.empty()) {
      t.min -= spacing;
      t.preferred -= spacing;
    }
    t.preferred = std::max(t.min, t.preferred);

    float pos = start;
    float flexibleMultiplier = 0;
    // Space beyond the preferred total goes to flexible children by weight: a surplus of 120 over
    // weights 1 and 2 adds 40 and 80. With no weights, the whole block is shifted by the alignment
    // instead.
    const float surplus = available - t.preferred;
    if (surplus > 0) {
      if (t.flexible == 0)
        pos = startOffset(t.preferred - pad);
      else
        flexibleMultiplier = surplus / t.flexible;
    }
    float minMaxLerp = 0;
    // Between the two totals all children grow in step: with totals 100 and 200 and 150 available
    // the factor is 0.5, so a child of 20 to 60 gets 40. Below the minimum total it stays 0 and
    // the children run past the end. Equal totals skip the division.
    if (t.min != t.preferred) minMaxLerp = std::clamp((available - t.min) / (t.preferred - t.min), 0.f, 1.f);
    for (size_t i = 0; i < children.size(); ++i) {
      const ChildSizes& s = sizes[i];
      const float childSize = Lerp(s.min, s.preferred, minMaxLerp) + s.flexible * flexibleMultiplier;
      RectTransform& rt = children[i]->rectTransform();
      if (control) {
        SetChildAlongAxis(rt, axis, pos, childSize);
      } else {
        const float own = CurrentSize(*children[i], axis);
        SetChildAlongAxis(rt, axis, pos + (childSize - own) * alignment, own);
      }
      // Advances by the slot, not by the child's own size, so an uncontrolled child does not move
      // its neighbours.
      pos += childSize + spacing;
    }
  }
}

// ---- grid ---------------------------------------------------------------------

float GridLayoutGroup::Preferred(int axis, bool minimum) const {
  const int n = static_cast<int>(LayoutChildren(*gameObject()).size());
  if (axis == 0) {
    int minCols = 1, prefCols = 1;
    if (constraint == Constraint::FixedColumnCount) {
      minCols = prefCols = std::max(1, constraintCount);
    } else if (constraint == Constraint::FixedRowCount) {
      // The small subtraction keeps rounding error from adding a column to an exact quotient: 6
      // cells in 3 rows stay at 2 columns, while 7 need 3.
      minCols = prefCols = static_cast<int>(std::ceil(n / static_cast<float>(std::max(1, constraintCount)) - 0.001f));
    } else {
      // Without a constraint the grid prefers a nearly square shape, so 10 cells ask for 4
      // columns, while its minimum stays at one.
      prefCols = static_cast<int>(std::ceil(std::sqrt(static_cast<float>(n))));
    }
    const int cols = minimum ? minCols : prefCols;
    return padding.horizontal() + (cellSize.x + spacing.x) * static_cast<float>(cols) - spacing.x;
  }
  int rows = 1;
  if (constraint == Constraint::FixedColumnCount) {
    rows = static_cast<int>(std::ceil(n / static_cast<float>(std::max(1, constraintCount)) - 0.001f));
  } else if (constraint == Constraint::FixedRowCount) {
    rows = std::max(1, constraintCount);
  } else {
    // The height follows from the current width, so the width must be settled first. The added
    // spacing makes up for the last column having none: width 320, cells of 100 and spacing 10
    // give 330 / 110 = 3.
    const float width = rectTransform().rect().width;
    const int perRow = std::max(1, static_cast<int>(std::floor((width - padding.horizontal() + spacing.x + 0.001f) /
                                                               (cellSize.x + spacing.x))));
    rows = static_cast<int>(std::ceil(n / static_cast<float>(perRow)));
  }
  return padding.vertical() + (cellSize.y + spacing.y) * static_cast<float>(rows) - spacing.y;
}

void GridLayoutGroup::Arrange() {
  auto children = LayoutChildren(*gameObject());
  const int n = static_cast<int>(children.size());
  // The clamps below use n as an upper bound and need it to be at least 1.
  if (n == 0) return;
  const Vec2 size = rectTransform().rect().size();
  int cellCountX = 1, cellCountY = 1;
  if (constraint == Constraint::FixedColumnCount) {
    cellCountX = std::max(1, constraintCount);
    cellCountY = static_cast<int>(std::ceil(n / static_cast<float>(cellCountX) - 0.001f));
  } else if (constraint == Constraint::FixedRowCount) {
    cellCountY = std::max(1, constraintCount);
    cellCountX = static_cast<int>(std::ceil(n / static_cast<float>(cellCountY) - 0.001f));
  } else {
    // When cells take no room along an axis, any number fits; this also avoids dividing by zero.
    // The count is cut down to the cells in use below.
    cellCountX = cellSize.x + spacing.x <= 0
                     ? std::numeric_limits<int>::max()
                     : std::max(1, static_cast<int>(std::floor((size.x - padding.horizontal() + spacing.x + 0.001f) /
                                                               (cellSize.x + spacing.x))));
    cellCountY = cellSize.y + spacing.y <= 0
                     ? std::numeric_limits<int>::max()
                     : std::max(1, static_cast<int>(std::floor((size.y - padding.vertical() + spacing.y + 0.001f) /
                                                               (cellSize.y + spacing.y))));
  }
  // Odd corner values mirror the columns, and values from 2 up mirror the rows.
  const int cornerX = static_cast<int>(startCorner) % 2;
  const int cornerY = static_cast<int>(startCorner) / 2;
  int cellsPerMainAxis, actualX, actualY;
  if (startAxis == Axis::Horizontal) {
    cellsPerMainAxis = cellCountX;
    // Only cells in use count towards the block that gets aligned: 2 children in a grid with room
    // for 5 columns are aligned as 2 columns.
    actualX = std::clamp(cellCountX, 1, n);
    actualY = std::clamp(cellCountY, 1, static_cast<int>(std::ceil(n / static_cast<float>(cellsPerMainAxis))));
  } else {
    cellsPerMainAxis = cellCountY;
    actualY = std::clamp(cellCountY, 1, n);
    actualX = std::clamp(cellCountX, 1, static_cast<int>(std::ceil(n / static_cast<float>(cellsPerMainAxis))));
  }
  const Vec2 required{static_cast<float>(actualX) * cellSize.x + static_cast<float>(actualX - 1) * spacing.x,
                      static_cast<float>(actualY) * cellSize.y + static_cast<float>(actualY - 1) * spacing.y};
  const Vec2 start{padding.left + (size.x - (required.x + padding.horizontal())) * AlignmentOnAxis(childAlignment, 0),
                   padding.top + (size.y - (required.y + padding.vertical())) * AlignmentOnAxis(childAlignment, 1)};
  for (int i = 0; i < n; ++i) {
    int posX, posY;
    // With 3 cells per row, child 3 lands in column 0 of row 1; mirroring over 3 columns moves it
    // to column 2.
    if (startAxis == Axis::Horizontal) {
      posX = i % cellsPerMainAxis;
      posY = i / cellsPerMainAxis;
    } else {
      posX = i / cellsPerMainAxis;
      posY = i % cellsPerMainAxis;
    }
    if (cornerX == 1) posX = actualX - 1 - posX;
    if (cornerY == 1) posY = actualY - 1 - posY;
    RectTransform& rt = children[i]->rectTransform();
    // Each call keeps the other axis, so both are needed. The cell size replaces the child's own,
    // and its minimum and preferred sizes are not consulted.
    SetChildAlongAxis(rt, 0, start.x + (cellSize.x + spacing.x) * static_cast<float>(posX), cellSize.x);
    SetChildAlongAxis(rt, 1, start.y + (cellSize.y + spacing.y) * static_cast<float>(posY), cellSize.y);
  }
}

// ---- fitters --------------------------------------------------------------------

void ContentSizeFitter::Fit() {
  GameObject& g = *gameObject();
  // Width is fitted first, so a height that depends on it is measured against the new width.
  for (int axis = 0; axis < 2; ++axis) {
    FitMode mode = axis == 0 ? horizontalFit : verticalFit;
    if (mode == FitMode::Unconstrained) continue;
    float size = mode == FitMode::MinSize ? layout::MinSize(g, axis) : layout::PreferredSize(g, axis);
    rectTransform().SetSizeWithCurrentAnchors(axis, size);
  }
}

void AspectRatioFitter::Fit() {
  // The ratio is width over height and is used as a divisor below, so zero or less leaves the rect
  // alone.
  if (aspectRatio <= 0) return;
  RectTransform& rt = rectTransform();
  switch (aspectMode) {
    case AspectMode::None:
      return;
    case AspectMode::WidthControlsHeight:
      rt.SetSizeWithCurrentAnchors(1, rt.rect().width / aspectRatio);
      return;
    case AspectMode::HeightControlsWidth:
      rt.SetSizeWithCurrentAnchors(0, rt.rect().height * aspectRatio);
      return;
    case AspectMode::FitInParent:
    case AspectMode::EnvelopeParent: {
      GameObject* parent = gameObject()->parent();
      if (!parent) return;
      const Vec2 p = parent->rectTransform().rect().size();
      Vec2 required;
      // True when the parent is wider than the ratio asks. For a 400 by 200 parent and ratio 1,
      // fitting takes the height and gives 200 by 200, while enveloping takes the width and gives
      // 400 by 400.
      const bool wide = p.y * aspectRatio < p.x;
      if ((aspectMode == AspectMode::FitInParent) == wide)
        required = {p.y * aspectRatio, p.y};
      else
        required = {p.x, p.x / aspectRatio};
      // With the anchors stretched over the parent, sizeDelta is the difference from the parent's
      // size: the fitted 200 by 200 above becomes -200 and 0.
      rt.anchorMin = {0, 0};
      rt.anchorMax = {1, 1};
      rt.anchoredPosition = {0, 0};
      rt.sizeDelta = required - p;
      return;
    }
  }
}

}  // namespace engine
