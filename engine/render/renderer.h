#pragma once
// Drawing of a frame's draw list on an SDL_Renderer. One code path serves
// both targets: a window on the desktop (engine/render/window.h), and a
// headless software renderer that draws into a surface (no display needed)
// which can be written as PNG. The renderer reads plain draw data only; it
// never sees the scene.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/math.h"
#include "engine/render/draw_list.h"
#include "engine/render/texture.h"

struct SDL_Renderer;
struct SDL_Surface;
struct SDL_Texture;

namespace engine {

struct RenderStats {
  int graphics = 0;
  int triangles = 0;
  int textUploads = 0;  // text textures made this frame
  int shapeBakes = 0;   // shape textures drawn this frame
};

// Everything a baked shape's texture depends on: images with equal keys
// share one texture.
struct ShapeKey {
  int width = 0, height = 0;  // the image's size in pixels
  float radius = 0, softness = 0, outlineWidth = 0;
  Color base, tint, gradientTop, gradientBottom, shadowColor, outlineColor;
  bool gradient = false;
  Vec2 shadowOffset;
  float radialFill = -1;  // the part a radial fill shows; -1 when not radial
  int fillOrigin = 0;
  bool clockwise = false;
  uint64_t textureId = 0, textureVersion = 0;  // the sprite's; zero without one
  Rect spriteRect;
  bool operator==(const ShapeKey&) const = default;
};

struct ShapeKeyHash {
  size_t operator()(const ShapeKey& key) const;
};

class Renderer {
 public:
  virtual ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  // The renderer the frame loop draws with (none: nothing is drawn).
  static Renderer* Current();
  static void SetCurrent(Renderer* renderer);
  // Fills the draw list of a frame (the interface pass installs it); every
  // frame and every screenshot asks it afresh.
  using DrawListSource = std::function<void(DrawList& items)>;
  static void SetDrawListSource(DrawListSource source);

  // Clears, draws every canvas, then shows the frame.
  void Render();
  // Writes the current frame as PNG; false (one log line) on failure.
  [[nodiscard]] bool SaveScreenshot(const std::string& path);
  // A pixel of the current frame; transparent outside.
  virtual Color32 ReadPixel(int x, int y);

  // The output's size in pixels (the window's drawable area, or the image).
  int width() const { return width_; }
  int height() const { return height_; }
  // Where the game's screen lies in the output: all of it, unless the
  // output's shape is outside the aspect range (SetAspectRange).
  const Rect& viewport() const { return viewport_; }

  // The shapes of screen the game lays out, as width / height. An output
  // narrower or wider shows the game in the largest centred rectangle of
  // the nearest shape in range, with plain bars around it. 0, 0: any shape.
  static void SetAspectRange(float narrowest, float widest);
  // The game's screen inside an output of this size under the aspect range.
  static Rect ViewportFor(int width, int height);
  SDL_Renderer* sdl() const { return renderer_; }
  const RenderStats& stats() const { return stats_; }

  Color clearColor{0, 0, 0, 1};

 protected:
  Renderer() = default;
  void Attach(SDL_Renderer* renderer, int width, int height);
  // The output has this size now: places the viewport and sets the
  // screen's size to the viewport's.
  void SetOutputSize(int width, int height);
  void DrawFrame();
  bool Letterboxed() const;
  virtual void Present() {}
  // The frame's pixels as an RGBA surface (owned by the caller).
  virtual SDL_Surface* Capture() = 0;
  void DropCaches();

  SDL_Renderer* renderer_ = nullptr;
  int width_ = 0, height_ = 0;
  Rect viewport_;

 private:
  struct Uploaded {
    std::weak_ptr<Texture> source;
    uint64_t version = 0;
    SDL_Texture* texture = nullptr;
  };
  struct TextEntry {
    SDL_Texture* texture = nullptr;
    int w = 0, h = 0;
    long lastFrame = 0;
  };
  struct ShapeEntry {
    SDL_Texture* texture = nullptr;
    long lastFrame = 0;
    bool opaque = false;
  };
  SDL_Texture* Upload(const TexturePtr& t);
  // The baked texture of a shape, made on first use.
  ShapeEntry* Shape(const ShapeKey& key, const Sprite* sprite, SDL_Texture* spriteTexture);
  TextEntry* TextTexture(const void* font, const std::string& text);
  void Draw(const DrawItem& item);
  void DrawImage(const DrawItem& item);
  void DrawSliced(const DrawItem& item, const Rect& r, const Sprite& sprite, SDL_Texture* tex);
  void DrawPlain(const DrawItem& item, const Rect& r, const Sprite* sprite, SDL_Texture* tex,
                 const std::optional<Rect>& clip);
  void DrawShape(const DrawItem& item, const Rect& r, const Sprite* sprite, SDL_Texture* tex,
                 const std::optional<Rect>& clip, float radialFill);
  void DrawRawImage(const DrawItem& item);
  void DrawText(const DrawItem& item);
  void SetClip(const DrawItem& item, const Rect* extra = nullptr);
  bool CoversScreenOpaquely(const DrawItem& item) const;
  void Sweep();

  std::unordered_map<uint64_t, Uploaded> textures_;
  std::unordered_map<std::string, TextEntry> text_;
  std::unordered_map<ShapeKey, ShapeEntry, ShapeKeyHash> shapes_;
  long frame_ = 0;
  RenderStats stats_;
  DrawList items_;  // this frame's, kept for its capacity
};

class HeadlessRenderer final : public Renderer {
 public:
  // Also sets the screen size to match.
  HeadlessRenderer(int width, int height);
  ~HeadlessRenderer() override;
  void Resize(int width, int height);
  SDL_Surface* surface() const { return surface_; }
  Color32 ReadPixel(int x, int y) override;

 protected:
  SDL_Surface* Capture() override;

 private:
  void Create(int width, int height);
  SDL_Surface* surface_ = nullptr;
};

}  // namespace engine
