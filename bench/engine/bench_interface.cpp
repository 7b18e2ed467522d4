// One frame of the interface: layout of a ~2,000-object scene, and
// headless drawing of a busy lobby-like screen at 1080 x 1920.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "engine/application.h"
#include "engine/game_object.h"
#include "engine/input.h"
#include "engine/render/renderer.h"
#include "engine/resources.h"
#include "engine/scene.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/interface.h"
#include "engine/ui/layout.h"
#include "engine/ui/scroll_rect.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

// Builds one lobby-like scene and times the stages of a frame over it: layout alone, drawing
// alone, collecting the draw items, a whole frame, and a frame with the draw pass taken out. The
// scene benchmarks reach the shared Setup through Scene(), so whichever runs first builds and
// warms it outside its timed loop. They share the scene, the renderer and the Application, so a
// change one leaves behind is seen by the next. JPEG decoding is apart from this and needs only a
// picture file.
const Color kIndigo = Color::Rgb(0x2B2D6E), kViolet = Color::Rgb(0x5B3FA0), kOrange = Color::Rgb(0xFF9F1C);

// Both anchors get the same point, so the box keeps the given size whatever the size of its
// parent, and pos is an offset from that point. The returned pointer is for further set-up only;
// callers never delete it.
GameObject* Box(GameObject* parent, const std::string& name, Vec2 anchor, Vec2 pos, Vec2 size) {
  auto* g = GameObject::Create(name, parent);
  auto& rt = g->rectTransform();
  rt.anchorMin = rt.anchorMax = anchor;
  rt.anchoredPosition = pos;
  rt.sizeDelta = size;
  return g;
}

// A radius of half the shorter side rounds the ends fully: the 120 x 120 settings card with radius
// 60 is a circle, and the 300 x 100 coins card with radius 50 is a pill.
Image* Card(GameObject* g, Color c, float radius, bool shadow) {
  auto* img = g->AddComponent<Image>();
  img->color = c;
  img->cornerRadius = radius;
  img->shadow.enabled = shadow;
  return img;
}

// The text sits on a child of its own that fills the parent, so it stays centred on the card
// whatever the card's size. Each label therefore adds one object to the scene.
Text* Label(GameObject* parent, const std::string& text, int size, Color c, bool bold = true) {
  auto* g = GameObject::Create("Text", parent);
  g->rectTransform().StretchToParent();
  auto* t = g->AddComponent<Text>();
  t->text = text;
  t->fontSize = size;
  t->bold = bold;
  t->color = c;
  t->alignment = TextAnchor::MiddleCenter;
  return t;
}

void BuildLobby() {
  auto* canvasObject = GameObject::Create("Canvas");
  canvasObject->AddComponent<Canvas>();
  canvasObject->AddComponent<CanvasScaler>()->matchWidthOrHeight = 0.5f;

  auto* back = GameObject::Create("Background", canvasObject);
  back->rectTransform().StretchToParent();
  auto* bg = back->AddComponent<Image>();
  bg->gradient = {true, kIndigo, kViolet};
  bg->raycastTarget = false;

  // Top bar: settings and the coins pill.
  Card(Box(canvasObject, "Settings", {0, 1}, {90, -90}, {120, 120}), Color::White(), 60, true);
  auto* coins = Box(canvasObject, "Coins", {1, 1}, {-180, -90}, {300, 100});
  Card(coins, Color{0, 0, 0, 0.35f}, 50, false);
  Card(Box(coins, "Coin", {0, 0.5f}, {50, 0}, {80, 80}), Color::Rgb(0xFFC83D), 40, false);
  Label(coins, "1 234", 56, Color::White());

  Label(Box(canvasObject, "Logo", {0.5f, 1}, {0, -400}, {900, 260}), "Pictora Quest", 120, Color::White());

  auto* play = Box(canvasObject, "Play", {0.5f, 0.5f}, {0, 100}, {640, 200});
  Card(play, kOrange, 60, true);
  play->AddComponent<Button>();
  Label(play, "LEVEL 12", 80, Color::White());

  auto* row = Box(canvasObject, "Row", {0.5f, 0.5f}, {0, -250}, {960, 200});
  auto* h = row->AddComponent<HorizontalLayoutGroup>();
  h->spacing = 40;
  h->childAlignment = TextAnchor::MiddleCenter;
  h->childForceExpandWidth = false;
  // Anchor and position are left at zero because the layout group places the buttons. Four of 200
  // with three gaps of 40 take 920 of the row's 960.
  for (const char* name : {"Daily", "Achievements", "Rankings", "FreeCoins"}) {
    auto* b = Box(row, name, {0, 0}, {0, 0}, {200, 200});
    Card(b, Color::White(), 100, true);
    b->AddComponent<Button>();
    Label(b, name, 30, kIndigo);
  }

  // A pool of twelve letters and an answer row, as on the game panel.
  auto* answer = Box(canvasObject, "Answer", {0.5f, 0}, {0, 700}, {1000, 150});
  auto* ah = answer->AddComponent<HorizontalLayoutGroup>();
  ah->spacing = 16;
  ah->childAlignment = TextAnchor::MiddleCenter;
  ah->childForceExpandWidth = false;
  // Six slots of 140 and five gaps of 16 take 920 of the 1000 available; the letters run from A to
  // F.
  for (int i = 0; i < 6; ++i) {
    auto* slot = Box(answer, "Slot", {0, 0}, {0, 0}, {140, 140});
    Card(slot, Color{0, 0, 0, 0.4f}, 24, false);
    Label(slot, std::string(1, static_cast<char>('A' + i)), 64, Color::White());
  }
  auto* pool = Box(canvasObject, "Pool", {0.5f, 0}, {0, 350}, {1000, 320});
  auto* grid = pool->AddComponent<GridLayoutGroup>();
  grid->cellSize = {150, 150};
  grid->spacing = {16, 16};
  grid->startAxis = GridLayoutGroup::Axis::Vertical;
  grid->constraint = GridLayoutGroup::Constraint::FixedColumnCount;
  // Twelve letters in six columns make two rows. They take 6 * 150 + 5 * 16 = 980 of 1000 across
  // and 2 * 150 + 16 = 316 of 320 down, so a larger cell or gap would no longer fit the pool.
  grid->constraintCount = 6;
  grid->childAlignment = TextAnchor::MiddleCenter;
  for (int i = 0; i < 12; ++i) {
    auto* letter = Box(pool, "Letter", {0, 0}, {0, 0}, {150, 150});
    Card(letter, Color::White(), 28, true);
    letter->AddComponent<Button>();
    Label(letter, std::string(1, static_cast<char>('K' + i)), 64, kIndigo);
  }

  // A long ranking list behind a mask: most of the scene's objects.
  auto* view = Box(canvasObject, "Ranking", {0.5f, 0}, {0, 120}, {1000, 200});
  Card(view, Color{1, 1, 1, 0.15f}, 20, false);
  view->AddComponent<Mask>();
  auto* content = GameObject::Create("Content", view);
  auto& crt = content->rectTransform();
  // The content spans the view's width and hangs from its top edge. With the pivot at the top as
  // well, the list grows downwards as its height increases.
  crt.anchorMin = {0, 1};
  crt.anchorMax = {1, 1};
  crt.pivot = {0.5f, 1};
  crt.sizeDelta = {0, 0};
  auto* list = content->AddComponent<VerticalLayoutGroup>();
  list->spacing = 8;
  list->childControlWidth = true;
  list->childForceExpandHeight = false;
  // The height set above is zero and comes from the rows instead: 200 * 90 plus 199 gaps of 8 is
  // 19,592, against a view only 200 high. About two rows show at a time, while layout still has to
  // deal with them all.
  content->AddComponent<ContentSizeFitter>()->verticalFit = ContentSizeFitter::FitMode::PreferredSize;
  auto* scroll = view->AddComponent<ScrollRect>();
  scroll->content = content;
  // Each pass makes seven objects: the row, three boxes and a text in each box. That is 1,400 for
  // the list, so this count is the one to change for a larger or smaller scene.
  for (int i = 0; i < 200; ++i) {
    auto* r = Box(content, "Row", {0, 0}, {0, 0}, {1000, 90});
    r->AddComponent<LayoutElement>()->preferredHeight = 90;
    Card(r, Color::White(), 16, false);
    auto* place = Box(r, "Place", {0, 0.5f}, {60, 0}, {80, 80});
    Card(place, kOrange, 40, false);
    Label(place, std::to_string(i + 1), 36, Color::White());
    Label(Box(r, "Name", {0.5f, 0.5f}, {0, 0}, {500, 80}), "Player " + std::to_string(i), 36, kIndigo, false);
    Label(Box(r, "Score", {1, 0.5f}, {-100, 0}, {160, 80}), std::to_string(5000 - i), 36, kIndigo);
  }
}

struct Setup {
  std::unique_ptr<HeadlessRenderer> renderer;
  Setup() {
    // The process id keeps runs going on at the same time out of each other's folder.
    fs::path dir = fs::temp_directory_path() / ("pictora-ui-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    fs::path fonts = PICTORA_BENCH_FONT_DIR;
    fs::copy_file(fonts / "DejaVuSans.ttf", dir / "DejaVuSans.ttf", fs::copy_options::overwrite_existing);
    fs::copy_file(fonts / "DejaVuSans-Bold.ttf", dir / "DejaVuSans-Bold.ttf", fs::copy_options::overwrite_existing);
    // The stream is a temporary, so the manifest is flushed and closed at the end of this
    // statement, before the resources are pointed at the folder.
    std::ofstream(dir / "manifest.json")
        << R"({"Fonts/Regular": "DejaVuSans.ttf", "Fonts/Bold": "DejaVuSans-Bold.ttf"})";
    Resources::SetRoot(dir.string());
    Application::Get().UseManualClock();
    // The reset comes before the scene is built, so the lobby starts from an empty application.
    Application::Get().Reset();
    renderer = std::make_unique<HeadlessRenderer>(1080, 1920);
    Renderer::SetCurrent(renderer.get());
    InstallInterface();
    BuildLobby();
    for (int i = 0; i < 3; ++i) Application::Get().Step(1.0 / 60);  // warm the caches
    // To check the scene by eye: PICTORA_BENCH_SCREENSHOT=frame.png
    if (const char* shot = std::getenv("PICTORA_BENCH_SCREENSHOT"))
      static_cast<void>(renderer->SaveScreenshot(shot));  // a look by eye only; a failure is logged
  }
  // This body runs before the members are destroyed, so the scene is dropped and the current
  // renderer cleared while the renderer still exists.
  ~Setup() {
    Application::Get().Reset();
    Renderer::SetCurrent(nullptr);
  }
};

Setup& Scene() {
  // Built on the first call and not at program start, so a run filtered to JPEG decoding alone
  // never makes the scene.
  static Setup s;
  return s;
}

// Counts the object itself and everything below it: a leaf gives 1, a button with its label 2.
int CountObjects(const GameObject& g) {
  int n = 1;
  for (auto& c : g.children()) n += CountObjects(*c);
  return n;
}

void BM_LayoutPass(benchmark::State& state) {
  Scene();
  for (auto _ : state) RunInterfaceLayout();
  // BuildLobby makes a single root, the canvas, so counting from the first root covers the whole
  // lobby.
  auto* root = SceneManager::GetActiveScene()->roots().front().get();
  state.counters["objects"] = CountObjects(*root);
}
BENCHMARK(BM_LayoutPass)->Unit(benchmark::kMicrosecond);

void BM_HeadlessDraw1080x1920(benchmark::State& state) {
  Setup& s = Scene();
  // Render is called directly, without Step, so no update or layout is timed; positions are those
  // left by the frames already run.
  for (auto _ : state) s.renderer->Render();
  state.counters["graphics"] = s.renderer->stats().graphics;
  state.counters["triangles"] = s.renderer->stats().triangles;
}
BENCHMARK(BM_HeadlessDraw1080x1920)->Unit(benchmark::kMillisecond);

void BM_CollectDrawItems(benchmark::State& state) {
  Scene();
  std::vector<ui::DrawItem> items;
  for (auto _ : state) {
    // Clearing keeps the vector's capacity, so growth is paid for in the first passes only, and
    // the size read after the loop is that of one pass.
    items.clear();
    ui::CollectDrawItems(items);
  }
  state.counters["items"] = static_cast<double>(items.size());
}
BENCHMARK(BM_CollectDrawItems)->Unit(benchmark::kMicrosecond);

void BM_LobbyFrame(benchmark::State& state) {
  Scene();
  for (auto _ : state) Application::Get().Step(1.0 / 60);
}
BENCHMARK(BM_LobbyFrame)->Unit(benchmark::kMillisecond);

// Update and layout without drawing: the frame loop's own cost.
void BM_UpdateAndLayoutFrame(benchmark::State& state) {
  Scene();
  auto& app = Application::Get();
  auto draw = std::move(app.drawPass);
  // A moved-from callable may be left in any valid state, so it is emptied explicitly. It must be
  // put back after the loop, or later frames in this process would not draw.
  app.drawPass = nullptr;
  for (auto _ : state) app.Step(1.0 / 60);
  app.drawPass = std::move(draw);
}
BENCHMARK(BM_UpdateAndLayoutFrame)->Unit(benchmark::kMicrosecond);

#ifdef PICTORA_BENCH_ASSETS_DIR
// A level picture as shipped: a 512 x 512 JPEG decoded into a texture.
void BM_DecodeJpeg512(benchmark::State& state) {
  std::vector<uint8_t> bytes;
  for (auto& entry : fs::directory_iterator(fs::path(PICTORA_BENCH_ASSETS_DIR) / "pictures")) {
    if (entry.path().extension() != ".jpg") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    // The file is read once, before the loop, so disk access stays out of the decoding time. The
    // first .jpg found is used, and directory order is unspecified.
    bytes.assign(std::istreambuf_iterator<char>(in), {});
    break;
  }
  if (bytes.empty()) {
    state.SkipWithError("no built pictures");
    return;
  }
  for (auto _ : state) {
    auto texture = Texture::FromBytes(bytes);
    if (!texture || texture->width() != 512) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(texture);
  }
}
BENCHMARK(BM_DecodeJpeg512)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

BENCHMARK_MAIN();
