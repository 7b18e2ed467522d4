// Headless drawing of small scenes, checked by probing pixels.
#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/render/draw_list.h"
#include "engine/render/texture.h"
#include "engine/ui/selectable.h"
#include "test_ui_fixture.h"

using namespace engine;

namespace {
// Also the colour of the frame where nothing is drawn, so a black pixel in these tests means an
// empty place.
constexpr Color32 kBlack{0, 0, 0, 255};
constexpr Color32 kRed{255, 0, 0, 255};
constexpr Color32 kBlue{0, 0, 255, 255};
}  // namespace

class RenderTest : public UiTest {
 protected:
  // CountPixels scans the same 200x200 size, so the two have to change together.
  void SetUp() override { Start(200, 200); }
  // A canvas in screen pixels (scale 1).
  GameObject* canvas = nullptr;
  // Keeps only the canvas made last. A test with two canvases has to hold on to the returned
  // pointers.
  GameObject* PixelCanvas(int order = 0) { return canvas = MakeCanvas("Canvas" + std::to_string(order), order, true); }
  // How many pixels of the frame pass the test.
  template <class Test>
  int CountPixels(Test test) {
    int count = 0;
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 200; ++x) count += test(x, y, Px(x, y)) ? 1 : 0;
    return count;
  }
};

// Placement counts y from the bottom and Px counts rows from the top, so the top edge is row 200 -
// 50 - 30 = 120. The far edges are exclusive: column 59 and row 149 are red, column 60 and row 150
// are not.
TEST_F(RenderTest, ImageCoversExactlyItsRect) {
  PixelCanvas();
  // 40x30 at x 20..60, y (from the bottom) 50..80 -> screen rows 120..150.
  AddImage(Place(canvas, "Red", 20, 50, 40, 30), Color::Rgb(0xFF0000));
  Frame();
  EXPECT_EQ(Px(20, 120), kRed);
  EXPECT_EQ(Px(59, 149), kRed);
  EXPECT_EQ(Px(40, 135), kRed);
  EXPECT_EQ(Px(19, 135), kBlack);
  EXPECT_EQ(Px(60, 135), kBlack);
  EXPECT_EQ(Px(40, 119), kBlack);
  EXPECT_EQ(Px(40, 150), kBlack);
}

// The top-left arc has its centre at (80, 80), 30 px in from both edges. The pixel (51, 51) is
// about 41 px away from it and so outside the radius, while (63, 63) is about 24 px away and
// inside.
TEST_F(RenderTest, RoundedCornerStaysTransparent) {
  PixelCanvas();
  auto* img = AddImage(Place(canvas, "Card", 50, 50, 100, 100), Color::White());
  img->cornerRadius = 30;
  Frame();
  // Screen rect 50..150 both ways.
  EXPECT_EQ(Px(51, 51), kBlack) << "the corner outside the arc";
  EXPECT_EQ(Px(148, 148), kBlack);
  EXPECT_EQ(Px(100, 100), (Color32{255, 255, 255, 255}));
  EXPECT_EQ(Px(100, 51), (Color32{255, 255, 255, 255})) << "the straight edge is filled";
  EXPECT_EQ(Px(51, 100), (Color32{255, 255, 255, 255}));
  // Just inside the arc (45 degrees, 25 px from the arc centre) is filled.
  EXPECT_EQ(Px(80 - 17, 80 - 17), (Color32{255, 255, 255, 255}));
}

// The bar is 200 wide, so half of it ends at x = 100; the probes at 98 and 102 stay clear of the
// edge itself. The clock covers columns 50..150 and rows 90..190, which puts its centre at (100,
// 140).
TEST_F(RenderTest, FillAmountHalfLeavesHalf) {
  PixelCanvas();
  auto* h = AddImage(Place(canvas, "Bar", 0, 150, 200, 40), Color::Rgb(0xFF0000));
  h->type = ImageType::Filled;
  h->fillMethod = FillMethod::Horizontal;
  h->fillAmount = 0.5f;
  auto* radial = AddImage(Place(canvas, "Clock", 50, 10, 100, 100), Color::Rgb(0x0000FF));
  radial->type = ImageType::Filled;
  radial->fillMethod = FillMethod::Radial360;
  radial->fillOrigin = Origin360::Bottom;
  radial->fillAmount = 0.5f;
  Frame();
  // Bar rows 10..50.
  EXPECT_EQ(Px(50, 30), kRed);
  EXPECT_EQ(Px(98, 30), kRed);
  EXPECT_EQ(Px(102, 30), kBlack);
  EXPECT_EQ(Px(150, 30), kBlack);
  // Clockwise from the bottom by half a turn fills the left half (rows 90..190).
  EXPECT_EQ(Px(70, 140), kBlue);
  EXPECT_EQ(Px(70, 110), kBlue);
  EXPECT_EQ(Px(130, 140), kBlack);
  EXPECT_EQ(Px(130, 170), kBlack);

  // Filling from the other end and turning the other way mirrors both shapes, so the probed pixels
  // swap. The second frame also shows that a change after the first one is drawn.
  h->fillOrigin = OriginHorizontal::Right;
  radial->fillClockwise = false;
  Frame();
  EXPECT_EQ(Px(50, 30), kBlack);
  EXPECT_EQ(Px(150, 30), kRed);
  EXPECT_EQ(Px(70, 140), kBlack);
  EXPECT_EQ(Px(130, 140), kBlue);
}

// The limit of 40 on the red channel also catches the faint edge pixels of the glyphs. The first
// count proves that something was drawn at all; without it, an empty frame would pass the second
// one.
TEST_F(RenderTest, TextIsDrawnInsideItsRect) {
  PixelCanvas();
  auto* g = Place(canvas, "Label", 20, 60, 160, 80);
  auto* t = g->AddComponent<Text>();
  // Latin, Turkish and Cyrillic letters in one label.
  t->text = "Word İığş Привет";
  t->fontSize = 24;
  t->alignment = TextAnchor::MiddleCenter;
  Frame();
  // Rect on screen: x 20..180, y 60..140.
  auto in = [](int x, int y) { return x >= 20 && x < 180 && y >= 60 && y < 140; };
  EXPECT_GT(CountPixels([&](int x, int y, Color32 c) { return c.r > 40 && in(x, y); }), 200);
  EXPECT_EQ(CountPixels([&](int x, int y, Color32 c) { return c.r > 40 && !in(x, y); }), 0);
}

// Checks both the layout, where the text is split into runs by the face that draws them, and the
// resulting pixels.
TEST_F(RenderTest, CharactersTheFontLacksAreDrawnByFallbackFacesOnItsLine) {
  PixelCanvas();
  auto* g = Place(canvas, "Label", 20, 80, 160, 40);
  auto* t = g->AddComponent<Text>();
  t->text = "Ab🦊林";
  t->fontSize = 24;
  // Blue text has no red in it, so orange pixels can only come from the emoji's own colours.
  t->color = Color{0, 0, 1, 1};
  t->alignment = TextAnchor::MiddleCenter;
  Frame();
  std::vector<std::pair<std::string, std::string>> runs;  // text, face file
  float emojiWidth = 0;
  for (const auto& line : t->Layout(1, {160, 40}).lines)
    for (const auto& run : line.runs) {
      // An empty name stands for a run without a face of its own, which is what the label's own
      // font gives for "Ab".
      runs.emplace_back(run.text, run.face ? std::filesystem::path(run.face->name()).filename().string() : "");
      if (run.text == "🦊") emojiWidth = run.width;
    }
  EXPECT_EQ(runs, (std::vector<std::pair<std::string, std::string>>{
                      {"Ab", ""}, {"🦊", "NotoColorEmoji.ttf"}, {"林", "NotoSansCJK-Regular.ttc"}}));
  // The bitmap emoji face is scaled to the line, not drawn at its own size.
  EXPECT_GT(emojiWidth, 18.f);
  EXPECT_LT(emojiWidth, 40.f);
  // Drawn in its own colours (orange) in a blue label, inside the label.
  auto in = [](int x, int y) { return x >= 20 && x < 180 && y >= 80 && y < 120; };
  auto orange = [](Color32 c) { return c.r > 200 && c.b < 120; };
  EXPECT_GT(CountPixels([&](int x, int y, Color32 c) { return orange(c) && in(x, y); }), 20);
  // Looks at red and blue, because the letters show up in one channel and the emoji mostly in the
  // other.
  EXPECT_EQ(CountPixels([&](int x, int y, Color32 c) { return c.a > 0 && (c.r > 40 || c.b > 40) && !in(x, y); }), 0);
}

// The three parts have distinct colours, and the colour tests below cannot overlap, so each count
// belongs to one part. The shadow is moved by 30 px so that the white letters do not cover it.
TEST_F(RenderTest, LabelShadowAndOutlineAreDrawnBehindTheText) {
  PixelCanvas();
  auto* g = Place(canvas, "Label", 40, 60, 120, 80);
  auto* t = g->AddComponent<Text>();
  t->text = "II";
  t->fontSize = 40;
  t->alignment = TextAnchor::MiddleCenter;
  auto* shadow = g->AddComponent<Shadow>();
  shadow->effectColor = Color::Rgb(0xFF0000);
  shadow->effectDistance = {30, -30};  // right and down
  auto* outline = g->AddComponent<Outline>();
  outline->effectColor = Color::Rgb(0x0000FF);
  outline->effectDistance = {2, 2};
  Frame();
  auto white = [](int, int, Color32 c) { return c.r > 200 && c.g > 200 && c.b > 200; };
  auto red = [](int, int, Color32 c) { return c.r > 200 && c.g < 60 && c.b < 60; };
  auto blue = [](int, int, Color32 c) { return c.b > 200 && c.r < 60 && c.g < 60; };
  EXPECT_GT(CountPixels(white), 50) << "the text itself, on top";
  EXPECT_GT(CountPixels(red), 50) << "the shadow, moved clear of the text";
  EXPECT_GT(CountPixels(blue), 20) << "the outline's copies around the text";
  shadow->SetEnabled(false);
  outline->SetEnabled(false);
  Frame();
  // White text on black gives only greys, smoothed edges included, and a grey has equal channels.
  // A single pixel with unequal channels would be left from an effect.
  EXPECT_EQ(CountPixels([](int, int, Color32 c) { return c.r != c.g || c.g != c.b; }), 0)
      << "disabled effects draw nothing: only the white text on black is left";
}

// The renderer sees plain draw data only: the interface pass fills it, and
// leaves out what cannot show.
TEST_F(RenderTest, DrawListCarriesWhatDrawingNeeds) {
  // Six graphics are made. Hidden has a group alpha of 0 and Away lies outside the 200x200 screen,
  // so four remain to be drawn, in the order in which they were made: Card, Photo, Label, Dark.
  PixelCanvas();
  auto* card = AddImage(Place(canvas, "Card", 10, 10, 50, 50), Color::Rgb(0x00FF00));
  card->cornerRadius = 8;
  card->outlineWidth = 2;
  card->shadow.enabled = true;
  auto* raw = Place(canvas, "Photo", 70, 10, 50, 50)->AddComponent<RawImage>();
  raw->texture = Texture::Solid(4, 4, kRed);
  auto* label = Place(canvas, "Label", 10, 100, 180, 60)->AddComponent<Text>();
  label->text = "Hello";
  label->color = {1, 1, 1, 0.5f};
  label->gameObject()->AddComponent<Outline>()->effectDistance = {3, 3};
  AddImage(Place(canvas, "Dark", 0, 0, 20, 20), Color::Black());
  AddImage(Place(canvas, "Hidden", 0, 0, 20, 20), Color::White())->gameObject()->AddComponent<CanvasGroup>()->alpha = 0;
  AddImage(Place(canvas, "Away", 500, 500, 20, 20), Color::White());
  Frame();

  // Two different types: ui::DrawItem serves hit testing, and the DrawItem held by DrawList serves
  // the renderer. One call fills both lists.
  std::vector<ui::DrawItem> hits;
  DrawList draws;
  ui::CollectDrawItems(hits, &draws);
  EXPECT_EQ(hits.size(), 6u) << "hit testing still sees every graphic";
  // Has to stop the test on a mismatch, since the indexes below rely on four entries.
  ASSERT_EQ(draws.size(), 4u) << "the transparent group and the one off screen are left out";
  EXPECT_EQ(draws[0].kind, DrawItem::Kind::Image);
  EXPECT_EQ(draws[0].image.cornerRadius, 8);
  EXPECT_EQ(draws[0].image.outlineWidth, 2);
  EXPECT_TRUE(draws[0].image.shadow.enabled);
  EXPECT_EQ(draws[0].color, Color::Rgb(0x00FF00));
  EXPECT_EQ(draws[1].kind, DrawItem::Kind::RawImage);
  // The draw data refers to the same texture object, not to a copy of its pixels.
  EXPECT_EQ(draws[1].raw.texture, raw->texture);
  // Checked with ASSERT because the text part is read next and is meaningful only for this kind.
  ASSERT_EQ(draws[2].kind, DrawItem::Kind::Text);
  const TextLook& text = draws[2].text;
  ASSERT_TRUE(text.layout && text.font);
  ASSERT_EQ(text.layout->lines.size(), 1u);
  EXPECT_EQ(text.layout->lines[0].runs[0].text, "Hello");
  ASSERT_EQ(text.effects.size(), 4u) << "an outline is four copies";
  // The first and the last copy sit at opposite corners, 3 px away in both directions.
  EXPECT_EQ(text.effects[0].offset, (Vec2{3, -3}));
  EXPECT_EQ(text.effects[3].offset, (Vec2{-3, 3}));
  // 0.5 from the effect's default colour times 0.5 from the label gives 0.25.
  EXPECT_FLOAT_EQ(text.effects[0].color.a, 0.5f * 0.5f) << "the effect's alpha times the label's";
  EXPECT_EQ(draws[3].kind, DrawItem::Kind::Image);
}

// Blue covers 0..100 and red 50..150 in both directions, so they share the square 50..100. Pixel
// (75, 125) lies in it, and (125, 75) is in red alone. The canvas with the higher order is made
// first, so creation order alone would give the opposite picture.
TEST_F(RenderTest, HigherSortingOrderDrawsOnTop) {
  auto* top = PixelCanvas(5);
  AddImage(Place(top, "Blue", 0, 0, 100, 100), Color::Rgb(0x0000FF));
  auto* bottom = PixelCanvas(1);  // made later, sorted lower
  AddImage(Place(bottom, "Red", 50, 50, 100, 100), Color::Rgb(0xFF0000));
  Frame();
  EXPECT_EQ(Px(75, 125), kBlue) << "overlap belongs to the higher order";
  EXPECT_EQ(Px(125, 75), kRed);
  // Now below the other canvas's 1, so the same pixel turns red: the order is read again for a
  // later frame.
  top->GetComponent<Canvas>()->sortingOrder = 0;
  Frame();
  EXPECT_EQ(Px(75, 125), kRed);
}

// Two separate scenes in one frame: the group fills the top-left quarter, and the masked view is a
// 50x50 square at the bottom.
TEST_F(RenderTest, GroupAlphaAndMaskClip) {
  PixelCanvas();
  auto* group = Place(canvas, "Group", 0, 100, 100, 100);
  group->AddComponent<CanvasGroup>()->alpha = 0.5f;
  AddImage(Place(group, "Half", 0, 0, 100, 100), Color::White());

  auto* view = Place(canvas, "View", 100, 0, 50, 50);
  view->AddComponent<Mask>();
  // Twice as wide as its parent: it reaches x = 200, but the mask ends at 150. The probe at 170 is
  // therefore inside the image and outside the mask.
  AddImage(Place(view, "Wide", 0, 0, 100, 50), Color::Rgb(0xFF0000));
  Frame();
  Color32 half = Px(50, 50);
  // White at half alpha over black is 255 * 0.5, about 128; the tolerance of 2 allows for
  // rounding.
  EXPECT_NEAR(half.r, 128, 2);
  EXPECT_EQ(Px(120, 175), kRed);
  EXPECT_EQ(Px(170, 175), kBlack) << "clipped by the mask";
}

// The gradient runs from red at the top to blue at the bottom. Near the ends one colour is almost
// pure, and at row 100 both are at about half, which is why the middle only has to exceed 100 in
// each.
TEST_F(RenderTest, GradientShadowAndOutlineColours) {
  PixelCanvas();
  auto* img = AddImage(Place(canvas, "Back", 0, 0, 200, 200), Color::White());
  img->gradient = {true, Color::Rgb(0xFF0000), Color::Rgb(0x0000FF)};
  // The fill is fully transparent, so only the outline can show. It covers rows 60..66 along the
  // top edge, and row 62 lies within that band.
  auto* box = AddImage(Place(canvas, "Empty", 60, 60, 80, 80), Color::Clear());
  box->outlineWidth = 6;
  box->outlineColor = Color::Rgb(0x00FF00);
  box->cornerRadius = 10;
  Frame();
  Color32 top = Px(5, 1), bottom = Px(5, 198);
  EXPECT_GT(top.r, 240);
  EXPECT_LT(top.b, 15);
  EXPECT_GT(bottom.b, 240);
  EXPECT_LT(bottom.r, 15);
  EXPECT_EQ(Px(100, 62), (Color32{0, 255, 0, 255})) << "the outline band";
  Color32 middle = Px(100, 100);
  EXPECT_GT(middle.r, 100) << "the inside of an empty outline shows what is behind";
  EXPECT_GT(middle.b, 100);
}

// Compares two ways to the same rectangle: the one collected for drawing and the one the transform
// computes itself. The nested case combines canvas scaling, stretching, a scaled parent, split
// anchors and an off-centre pivot, so a step that only one side applies shows up as a difference.
TEST_F(RenderTest, DrawnRectsMatchScreenRects) {
  auto* c = MakeCanvas("Scaled");  // 1080x1920 reference on 200x200
  auto* panel = engine::GameObject::Create("Panel", c);
  panel->rectTransform().StretchToParent();
  panel->rectTransform().SetOffsetMin({40, 100});
  panel->rectTransform().localScale = {0.8f, 0.8f};
  auto* leaf = engine::GameObject::Create("Leaf", panel);
  leaf->rectTransform().anchorMin = {0.2f, 0.7f};
  leaf->rectTransform().anchorMax = {0.6f, 0.9f};
  leaf->rectTransform().pivot = {0, 1};
  leaf->rectTransform().anchoredPosition = {12, -30};
  AddImage(leaf, Color::White());
  Frame();
  std::vector<ui::DrawItem> items;
  ui::CollectDrawItems(items);
  ASSERT_EQ(items.size(), 1u);
  Rect expected = leaf->rectTransform().ScreenRect();
  EXPECT_NEAR(items[0].screenRect.x, expected.x, 1e-3);
  EXPECT_NEAR(items[0].screenRect.y, expected.y, 1e-3);
  // The comparison is in floating point, so tiny rounding differences are allowed.
  EXPECT_NEAR(items[0].screenRect.width, expected.width, 1e-3);
  EXPECT_NEAR(items[0].screenRect.height, expected.height, 1e-3);
}

// The file is read back through the texture decoder, so the test covers the pixels and not just
// that a file exists. Red ends at x = 100, between the two probes.
TEST_F(RenderTest, ScreenshotIsAPngOfTheFrame) {
  PixelCanvas();
  AddImage(Place(canvas, "Red", 0, 0, 100, 200), Color::Rgb(0xFF0000));
  Frame();
  auto path = uitest::AssetsDir() / "shot.png";
  ASSERT_TRUE(renderer->SaveScreenshot(path.string()));
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto t = Texture::FromBytes(bytes);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->width(), 200);
  EXPECT_EQ(t->GetPixel(50, 100), kRed);
  EXPECT_EQ(t->GetPixel(150, 100), kBlack);
  // A folder that does not exist gives false instead of an exception.
  EXPECT_FALSE(renderer->SaveScreenshot((uitest::AssetsDir() / "no/such/dir/x.png").string()));
}

// The same texture is drawn once whole as a sprite and once in part as a raw image. The sprite is
// 100 px wide for two texels, so its colours meet at x = 50.
TEST_F(RenderTest, SpritesAndRawImagesDrawTheirTexture) {
  PixelCanvas();
  // A 2x1 texture: left red, right blue.
  const uint8_t px[] = {255, 0, 0, 255, 0, 0, 255, 255};
  auto tex = Texture::FromRGBA(2, 1, px);
  // Linear filtering would blend red and blue around the middle, and the exact comparisons need
  // unmixed colours.
  tex->filterLinear = false;
  auto* img = Place(canvas, "Sprite", 0, 100, 100, 100)->AddComponent<Image>();
  img->sprite = Sprite::Create(tex);
  auto* raw = Place(canvas, "Raw", 100, 100, 100, 100)->AddComponent<RawImage>();
  raw->texture = tex;
  // Starts at half the width and takes half of it, so only the blue texel is shown, across the
  // full 100 px.
  raw->uvRect = {0.5f, 0, 0.5f, 1};  // the right half only
  Frame();
  EXPECT_EQ(Px(20, 50), kRed);
  EXPECT_EQ(Px(80, 50), kBlue);
  EXPECT_EQ(Px(120, 50), kBlue);
  EXPECT_EQ(Px(180, 50), kBlue);
}

// Follows the middle of the outline along all four edges and counts the pixels that are not
// clearly red. A gap where a corner piece meets a straight piece would let the white card or the
// black background through.
TEST_F(RenderTest, AnOutlineIsDrawnWithoutSeamsAlongItsEdges) {
  PixelCanvas();
  struct Case {
    float x, y, width, height, radius, outline;
  };
  // Outlined cards as the interface draws them, at whole and fractional
  // places and sizes.
  const Case cases[] = {{20, 40, 160, 100, 16, 2}, {20, 40, 160, 100, 16, 4},         {21.5f, 30.5f, 105, 145, 15, 2},
                        {30, 20, 108, 150, 15, 2}, {10.25f, 12.75f, 177, 171, 32, 3}, {40, 40, 120, 120, 36, 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " r" << c.radius << " w" << c.outline);
    GameObject* g = Place(canvas, "Card", c.x, c.y, c.width, c.height);
    auto* img = AddImage(g, Color::White());
    img->cornerRadius = c.radius;
    img->outlineWidth = c.outline;
    img->outlineColor = Color::Rgb(0xFF0000);
    Frame();
    // The middle of the band along each straight edge, past the corners.
    // Shapes are drawn at whole pixels: from the rounded corner on.
    const int x0 = static_cast<int>(std::lround(c.x)), x1 = x0 + static_cast<int>(std::lround(c.width)) - 1;
    // The flip from bottom to top comes before the rounding: 200 - 30.5 - 145 = 24.5 gives row 25.
    const int y0 = static_cast<int>(std::lround(200 - c.y - c.height)),
              y1 = y0 + static_cast<int>(std::lround(c.height)) - 1;
    // Distance from the outer edge to the middle of the band: 1 for a width of 2 or 3, and 3 for a
    // width of 6.
    const int half = static_cast<int>(c.outline / 2);
    auto outlined = [](Color32 p) { return p.r > 200 && p.g < 90 && p.b < 90; };
    // Counted instead of checked pixel by pixel, so that a failure gives one number per card
    // rather than hundreds of messages.
    int seams = 0;
    const int r = static_cast<int>(c.radius) - 1;  // into the corners by a pixel
    for (int y = y0 + r; y <= y1 - r; ++y) {
      seams += outlined(Px(x0 + half, y)) ? 0 : 1;
      seams += outlined(Px(x1 - half, y)) ? 0 : 1;
    }
    for (int x = x0 + r; x <= x1 - r; ++x) {
      seams += outlined(Px(x, y0 + half)) ? 0 : 1;
      seams += outlined(Px(x, y1 - half)) ? 0 : 1;
    }
    EXPECT_EQ(seams, 0);
    // The card has to be gone before the next one is drawn, or its leftover outline could hide a
    // seam.
    g->SetActive(false);
    Destroy(g);
    Frame();
  }
}

// A sliced sprite is drawn in nine parts: with a border of 3, the middle 2x2 texels stretch while
// the corners keep their size. At fractional positions neighbouring parts have to round their
// shared edge the same way, or a line of background appears between them.
TEST_F(RenderTest, ASlicedSpriteAtAFractionalRectLeavesNoGapBetweenItsParts) {
  PixelCanvas();
  // A white 8x8 texture with a border of 3 on each side, drawn over black
  // at fractional positions and sizes: every pixel well inside is white.
  std::vector<uint8_t> px(8 * 8 * 4, 255);
  auto tex = Texture::FromRGBA(8, 8, px.data());
  for (float shift : {0.f, 0.3f, 0.5f, 0.7f}) {
    SCOPED_TRACE(shift);
    GameObject* g = Place(canvas, "Sliced", 20.4f + shift, 20.6f + shift, 99.35f + shift, 77.45f + shift);
    auto* img = g->AddComponent<Image>();
    img->sprite = Sprite::Create(tex, {}, {3, 3, 3, 3});
    img->type = ImageType::Sliced;
    Frame();
    // For all four shifts the sprite spans at least columns 22..119 and rows 102..178. The tested
    // area of columns 23..117 and rows 105..175 stays inside that and leaves the outer edges out.
    const int gaps =
        CountPixels([](int x, int y, Color32 c) { return x > 22 && x < 118 && y > 104 && y < 176 && c == kBlack; });
    EXPECT_EQ(gaps, 0);
    // Hidden before the next shift, otherwise this white area would cover a gap in the following
    // one.
    g->SetActive(false);
  }
}

// The game's portrait range on an output of another shape: the screen is
// the centred rectangle of the nearest shape in range, bars around it.
TEST(LetterboxTest, ViewportKeepsTheShapeInRange) {
  struct Case {
    int w, h;
    Rect viewport;
  };
  // The range belongs to the class and not to one renderer, so it outlives the test; it is set
  // back to 0, 0 at the end.
  Renderer::SetAspectRange(0.5f, 0.75f);
  // Too wide: the height is kept and the width becomes 600 * 0.75 = 450, which leaves (800 - 450)
  // / 2 = 175 on either side. Too tall: the width is kept and the height becomes 600 / 0.5 = 1200,
  // which leaves (1400 - 1200) / 2 = 100 above and below.
  const Case cases[] = {
      {540, 960, {0, 0, 540, 960}},       // 9:16, in range
      {540, 1080, {0, 0, 540, 1080}},     // exactly 0.5
      {600, 800, {0, 0, 600, 800}},       // exactly 0.75
      {800, 600, {175, 0, 450, 600}},     // landscape: bars left and right
      {600, 1400, {0, 100, 600, 1200}},   // taller than 1:2: bars above and below
      {1920, 1080, {555, 0, 810, 1080}},  // a full-screen desktop
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    EXPECT_EQ(Renderer::ViewportFor(c.w, c.h), c.viewport);
  }
  Renderer::SetAspectRange(0, 0);
  EXPECT_EQ(Renderer::ViewportFor(800, 600), (Rect{0, 0, 800, 600})) << "no range: any shape";
}

// Runs the interface on an 800x600 output with the portrait range set, so the screen is 450 px
// wide with bars of 175 px. The range is in place before Start, and TearDown resets it so that
// later tests draw without bars.
class LetterboxedRenderTest : public UiTest {
 protected:
  void SetUp() override {
    Renderer::SetAspectRange(0.5f, 0.75f);
    Start(800, 600);
  }
  void TearDown() override {
    UiTest::TearDown();
    Renderer::SetAspectRange(0, 0);
  }
};

// Two coordinate systems meet here. Px reads the whole output, bars included, so the screen's
// columns are 175..624. Placement and taps use the 450x600 screen, whose left edge is 0.
TEST_F(LetterboxedRenderTest, TheScreenIsDrawnBetweenBarsAndTapsLandInIt) {
  EXPECT_EQ(Screen::width(), 450);
  EXPECT_EQ(Screen::height(), 600);
  auto* canvas = MakeCanvas("Canvas", 0, true);
  auto* fill = GameObject::Create("Fill", canvas);
  fill->rectTransform().StretchToParent();
  AddImage(fill, Color::Rgb(0xFF0000));
  int taps = 0;
  // 500 from the bottom plus its height of 100 reaches the top of the 600 px screen.
  auto* corner = Place(canvas, "Corner", 0, 500, 100, 100);  // the screen's top-left
  AddImage(corner, Color::Rgb(0x0000FF));
  corner->AddComponent<Button>()->onClick.AddListener([&] { ++taps; });
  Frame();
  EXPECT_EQ(Px(174, 300), kBlack) << "left bar";
  EXPECT_EQ(Px(175, 300), kRed);
  EXPECT_EQ(Px(624, 300), kRed);
  EXPECT_EQ(Px(625, 300), kBlack) << "right bar";
  EXPECT_EQ(Px(175, 0), kBlue) << "the screen's corner sits at the viewport's";
  // Taps come in screen coordinates (the window subtracts the bars).
  ui::TapAt({50, 50});
  Frame();
  EXPECT_EQ(taps, 1);
}
