// Canvas scaling and the layout components.
#include "engine/ui/layout.h"
#include "test_ui_fixture.h"

using namespace engine;

// Checks the canvas scaler, the layout groups, the two fitters and text layout against sizes and
// positions worked out by hand. Most tests build objects through the fixture, set component
// fields, run a frame or a layout pass and then read the resulting rectangles; the text test calls
// Layout directly and reads what it returns. Fields are set before the pass and results read after
// it, so that order matters when a test changes its setup halfway. World rectangles have y growing
// upwards.
class LayoutTest : public UiTest {};

struct ScalerCase {
  int w, h;
  float match;
  float factor;
};

TEST_F(LayoutTest, CanvasScalerBlendsWidthAndHeightByTheMatchFactor) {
  // The factors follow from a 1080 by 1920 reference: match 0 takes the width ratio, match 1 the
  // height ratio and 0.5 their geometric mean. For 1536 by 2048 that is 1.42222, 1.06667 and
  // sqrt(1.42222 * 1.06667) = 1.23168.
  const ScalerCase cases[] = {
      {540, 960, 0, 0.5f},          {540, 960, 1, 0.5f},   {540, 960, 0.5f, 0.5f},    {1080, 1920, 0, 1},
      {1080, 1920, 1, 1},           {1080, 1920, 0.5f, 1}, {1536, 2048, 0, 1.42222f}, {1536, 2048, 1, 1.06667f},
      {1536, 2048, 0.5f, 1.23168f}, {1080, 2400, 0, 1},    {1080, 2400, 1, 1.25f},    {1080, 2400, 0.5f, 1.11803f},
  };
  auto* g = MakeCanvas("Canvas");
  auto* scaler = g->GetComponent<CanvasScaler>();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " match " + std::to_string(c.match));
    scaler->matchWidthOrHeight = c.match;
    Screen::SetSize(c.w, c.h);
    RunInterfaceLayout();
    EXPECT_NEAR(g->GetComponent<Canvas>()->appliedScaleFactor(), c.factor, 1e-4);
    // The canvas rectangle is in units, pixels divided by the factor: 1536 by 2048 at 1.42222
    // gives 1080 by 1440.
    Vec2 size = g->rectTransform().rect().size();
    EXPECT_NEAR(size.x, c.w / c.factor, 0.05);
    EXPECT_NEAR(size.y, c.h / c.factor, 0.05);
    // A full-screen child covers the screen in pixels at every shape.
    Rect screen = g->rectTransform().ScreenRect();
    EXPECT_NEAR(screen.width, c.w, 0.05);
    EXPECT_NEAR(screen.height, c.h, 0.05);
  }
}

TEST_F(LayoutTest, HorizontalGroupPlacesActiveChildren) {
  auto* canvas = MakeCanvas("Canvas", 0, true);
  auto* row = Place(canvas, "Row", 0, 0, 500, 100);
  auto* group = row->AddComponent<HorizontalLayoutGroup>();
  group->spacing = 10;
  group->padding.left = 20;
  group->childAlignment = TextAnchor::MiddleCenter;
  group->childForceExpandWidth = group->childForceExpandHeight = false;
  std::vector<GameObject*> kids;
  for (int i = 0; i < 4; ++i) kids.push_back(Place(row, "C" + std::to_string(i), 0, 0, 100, 40));
  // An inactive child must take neither a slot nor a gap, so the later child moves up into its
  // place.
  kids[2]->SetActive(false);
  Frame();
  // Three of 100 with two gaps of 10, centred in 480 after the padding.
  const float xs[] = {100, 210, -1, 320};
  // Index 2 is the inactive child, so its -1 in xs is a filler that is not compared. The first x
  // is 20 + (480 - 320) / 2 = 100, and each next one is 110 further.
  for (int i : {0, 1, 3}) {
    Rect r = kids[i]->rectTransform().WorldRect();
    EXPECT_NEAR(r.x, xs[i], 1e-3) << i;
    EXPECT_NEAR(r.width, 100, 1e-3);
    EXPECT_NEAR(r.y, 30, 1e-3) << "centred vertically";
  }

  // Reversed, the active children run 3, 1, 0 from the left. Child 0 comes after two widths of
  // 153.33 and two gaps of 10, at 20 + 326.67 = 346.67.
  group->reverseArrangement = true;
  group->childControlWidth = group->childForceExpandWidth = true;
  group->childControlHeight = group->childForceExpandHeight = true;
  Frame();
  // Each gets (500 - 20 - 2 * 10) / 3 and the full height.
  EXPECT_NEAR(kids[3]->rectTransform().WorldRect().x, 20, 1e-3);
  EXPECT_NEAR(kids[0]->rectTransform().WorldRect().x, 20 + 2 * (460.f / 3 + 10), 1e-3);
  EXPECT_NEAR(kids[0]->rectTransform().WorldRect().width, 460.f / 3, 1e-3);
  EXPECT_NEAR(kids[0]->rectTransform().WorldRect().height, 100, 1e-3);
}

TEST_F(LayoutTest, GridFillsColumnByColumnWithVerticalStartAxis) {
  auto* canvas = MakeCanvas("Canvas", 0, true);
  // The pool holds the cells exactly: 6 * 100 + 5 * 10 = 650 across and 2 * 100 + 10 = 210 down.
  // Nothing is left over for alignment to shift.
  auto* pool = Place(canvas, "Pool", 0, 0, 650, 210);
  auto* grid = pool->AddComponent<GridLayoutGroup>();
  grid->cellSize = {100, 100};
  grid->spacing = {10, 10};
  grid->startAxis = GridLayoutGroup::Axis::Vertical;
  grid->constraint = GridLayoutGroup::Constraint::FixedColumnCount;
  grid->constraintCount = 6;
  std::vector<GameObject*> kids;
  for (int i = 0; i < 12; ++i) kids.push_back(Place(pool, "L" + std::to_string(i), 0, 0, 10, 10));
  Frame();
  // Turns a world position into a cell by the 110 pitch of cell plus gap. In the second row yMax
  // is 100, so (210 - 100) / 110 gives 1; rounding absorbs float error.
  auto cell = [&](int i) {
    Rect r = kids[i]->rectTransform().WorldRect();
    // Column from the left, row from the top.
    return std::pair<int, int>{static_cast<int>(std::lround(r.x / 110)),
                               static_cast<int>(std::lround((210 - r.yMax()) / 110))};
  };
  // Twelve children in six columns make two rows, so the vertical axis puts children 0 and 1 in
  // the first column and child 2 at the top of the next.
  EXPECT_EQ(cell(0), (std::pair{0, 0}));
  EXPECT_EQ(cell(1), (std::pair{0, 1}));
  EXPECT_EQ(cell(2), (std::pair{1, 0}));
  EXPECT_EQ(cell(11), (std::pair{5, 1}));
  EXPECT_NEAR(kids[0]->rectTransform().WorldRect().width, 100, 1e-3);

  // The same children now fill the top row from right to left: child 0 lands in column 5, and
  // child 6 starts the second row beneath it.
  grid->startAxis = GridLayoutGroup::Axis::Horizontal;
  grid->startCorner = GridLayoutGroup::Corner::UpperRight;
  Frame();
  EXPECT_EQ(cell(0), (std::pair{5, 0}));
  EXPECT_EQ(cell(6), (std::pair{5, 1}));
}

TEST_F(LayoutTest, SwitchedOffGroupLeavesChildrenWhereTheyWere) {
  auto* canvas = MakeCanvas("Canvas", 0, true);
  auto* row = Place(canvas, "Row", 0, 0, 400, 100);
  auto* group = row->AddComponent<HorizontalLayoutGroup>();
  group->childForceExpandWidth = false;
  auto* a = Place(row, "A", 0, 0, 100, 100);
  auto* b = Place(row, "B", 0, 0, 100, 100);
  Frame();
  const Rect before = b->rectTransform().WorldRect();
  EXPECT_NEAR(before.x, 100, 1e-3);
  const Vec2 placed = b->rectTransform().anchoredPosition;

  // The spacing change and A's deactivation would both move B if the group still ran. With the
  // group off, B must keep the exact position saved above.
  group->SetEnabled(false);
  group->spacing = 50;
  a->SetActive(false);
  b->rectTransform().localScale = {1.2f, 1.2f};  // a grow effect on a tapped tile
  Frame();
  EXPECT_EQ(b->rectTransform().anchoredPosition, placed) << "untouched while off";

  group->SetEnabled(true);
  // The scale goes back to 1 so that the x below measures the arrangement alone. B is then the one
  // active child, and the spacing of 50 has no gap to fill.
  b->rectTransform().localScale = {1, 1};
  Frame();
  EXPECT_NEAR(b->rectTransform().WorldRect().x, 0, 1e-3) << "arranged again once on";
}

TEST_F(LayoutTest, AspectRatioFitterModes) {
  auto* canvas = MakeCanvas("Canvas", 0, true);
  auto* parent = Place(canvas, "Parent", 0, 0, 400, 200);
  auto* child = GameObject::Create("Child", parent);
  auto* fitter = child->AddComponent<AspectRatioFitter>();
  struct Case {
    AspectRatioFitter::AspectMode mode;
    float ratio;
    Vec2 size;
  } cases[] = {
      {AspectRatioFitter::AspectMode::FitInParent, 1, {200, 200}},
      {AspectRatioFitter::AspectMode::EnvelopeParent, 1, {400, 400}},
      {AspectRatioFitter::AspectMode::FitInParent, 4, {400, 100}},
  };
  // In the 400 by 200 parent, ratio 1 fits as 200 by 200 and envelops as 400 by 400. Ratio 4 fits
  // as 400 by 100, because there the width is the limit.
  for (auto& c : cases) {
    fitter->aspectMode = c.mode;
    fitter->aspectRatio = c.ratio;
    Frame();
    EXPECT_EQ(child->rectTransform().rect().size(), c.size);
    EXPECT_EQ(child->rectTransform().WorldRect().center(), (Vec2{200, 100})) << "centred in the parent";
  }
  // With both anchors at one point, sizeDelta is the size itself. The width of 300 then sets the
  // height, 300 / 1.5 = 200, over the 10 given here.
  child->rectTransform().anchorMin = child->rectTransform().anchorMax = {0.5f, 0.5f};
  child->rectTransform().sizeDelta = {300, 10};
  fitter->aspectMode = AspectRatioFitter::AspectMode::WidthControlsHeight;
  fitter->aspectRatio = 1.5f;
  Frame();
  EXPECT_EQ(child->rectTransform().rect().size(), (Vec2{300, 200}));
  fitter->SetEnabled(false);
  // Written again because the fitter has replaced the height; a fitter that still ran would turn
  // the 10 back into 200.
  child->rectTransform().sizeDelta = {300, 10};
  Frame();
  EXPECT_EQ(child->rectTransform().rect().size(), (Vec2{300, 10})) << "a disabled fitter does nothing";
}

TEST_F(LayoutTest, ContentSizeFitterTakesTheGroupsPreferredSize) {
  auto* canvas = MakeCanvas("Canvas", 0, true);
  auto* content = Place(canvas, "Content", 0, 0, 300, 10);
  auto* list = content->AddComponent<VerticalLayoutGroup>();
  list->spacing = 5;
  list->padding = {0, 0, 10, 10};
  list->childControlHeight = true;
  list->childForceExpandHeight = false;
  // The fitter asks the group on the same object for its preferred height, so the content's
  // starting height of 10 plays no part in the result.
  content->AddComponent<ContentSizeFitter>()->verticalFit = ContentSizeFitter::FitMode::PreferredSize;
  for (int i = 0; i < 3; ++i) {
    auto* row = Place(content, "Row" + std::to_string(i), 0, 0, 300, 1);
    row->AddComponent<LayoutElement>()->preferredHeight = 50;
  }
  // Neither the badge's height of 30 nor a gap for it may enter the sum, which stays at 10 + 150 +
  // 10 + 10 = 180.
  auto* ignored = Place(content, "Badge", 0, 0, 30, 30);
  ignored->AddComponent<LayoutElement>()->ignoreLayout = true;
  Frame();
  EXPECT_NEAR(content->rectTransform().rect().height, 10 + 3 * 50 + 2 * 5 + 10, 1e-3);
  // A second pass over content that already has its fitted height must leave the rows at their
  // preferred 50, not the 1 they were placed with.
  Frame();
  EXPECT_NEAR(content->GetChild(2)->rectTransform().rect().height, 50, 1e-3);
  EXPECT_EQ(ignored->rectTransform().anchoredPosition, (Vec2{0, 0})) << "ignoreLayout keeps it in place";
}

TEST_F(LayoutTest, TextWrapsAndBestFitShrinks) {
  auto* canvas = MakeCanvas("Canvas", 0, true);
  auto* t = Place(canvas, "Label", 0, 0, 200, 60)->AddComponent<Text>();
  t->fontSize = 30;
  t->text = "İstanbul ığdır şğü";
  // A zero box sets no wrapping width, so this gives the natural width of the line. It must exceed
  // 200, or the wrapped layout below would prove nothing.
  TextLayout one = t->Layout(1, {0, 0});
  TextLayout wrapped = t->Layout(1, {200, 60});
  EXPECT_EQ(one.lines.size(), 1u);
  EXPECT_GT(one.width, 200);
  EXPECT_GE(wrapped.lines.size(), 2u);
  for (auto& line : wrapped.lines) EXPECT_LE(line.width, 200);
  t->text = "a\nb\n<color=#FF0000>c</color>";
  EXPECT_EQ(t->Layout(1, {200, 60}).lines.size(), 3u);
  // The colour tag is taken out of the text and kept as a property of the run on the third line.
  EXPECT_TRUE(t->Layout(1, {200, 60}).lines[2].runs[0].hasColor);

  t->text = "Привет мир, как дела";
  t->bestFit = true;
  t->resizeTextMinSize = 8;
  t->resizeTextMaxSize = 60;
  // Best fit picks a size between the two limits whose wrapped lines fit the box; half a unit of
  // height is allowed for rounding.
  TextLayout fit = t->Layout(1, {200, 60});
  EXPECT_LT(fit.fontSize, 60);
  EXPECT_GE(fit.fontSize, 8);
  EXPECT_LE(fit.height, 60.5f);
  // The same choice at half the scale, as on a 540-wide screen.
  EXPECT_NEAR(t->Layout(0.5f, {100, 30}).fontSize, fit.fontSize, 2);

  // A label that keeps one line shrinks until that line fits its width,
  // even where two wrapped lines of a larger size would fit the height.
  t->wrap = false;
  t->text = "Meine Sprache";
  TextLayout line = t->Layout(1, {200, 90});
  EXPECT_EQ(line.lines.size(), 1u);
  EXPECT_LE(line.width, 200.5f);
  t->wrap = true;
  // With wrapping back on, the two words may take a line each within the height of 90, so a larger
  // size than the single line's fits.
  EXPECT_GT(t->Layout(1, {200, 90}).fontSize, line.fontSize);
}
