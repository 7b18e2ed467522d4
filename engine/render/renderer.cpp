/*
 * Draws one frame at a time from a list of items that a registered source fills, using SDL's 2D
 * renderer. DrawFrame asks for the list, clears if needed, sets the viewport and hands each item
 * to the routine for its kind: text, raw image, or image, which is drawn as nine slices, a plain
 * copy or a baked shape. Uploaded textures, rendered strings and baked shapes are kept in three
 * caches stamped or versioned per entry, and Sweep thins them out between frames. The cached
 * textures belong to the SDL renderer, so DropCaches has to run before that renderer is destroyed.
 * The headless variant draws into a memory surface whose pixels can be read back.
 */
#include "engine/render/renderer.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>

#include "engine/debug.h"
#include "engine/input.h"

namespace engine {

namespace {

// Not owned: the destructor clears it when the current renderer goes away, and nothing here
// deletes through it.
Renderer* g_current = nullptr;
// A function-local static is built on first use, so a source can be registered during another
// file's static initialisation.
Renderer::DrawListSource& Source() {
  static Renderer::DrawListSource source;
  return source;
}

SDL_Color ToSdl(Color c, float alpha = 1) {
  // Clamping comes before the conversion, so colours above 1 or below 0 saturate instead of
  // wrapping. Rounding is to nearest: 0.5 becomes 127.5 and then 128.
  auto byte = [](float v) { return static_cast<Uint8>(std::lround(std::clamp(v, 0.f, 1.f) * 255.f)); };
  return {byte(c.r), byte(c.g), byte(c.b), byte(c.a * alpha)};
}

Color Mul(Color a, Color b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }

// Rects that do not overlap give a zero-sized result rather than a negative one; SetClip relies on
// that to recognise an empty clip.
Rect Intersect(const Rect& a, const Rect& b) {
  float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  float x1 = std::min(a.xMax(), b.xMax()), y1 = std::min(a.yMax(), b.yMax());
  return {x0, y0, std::max(0.f, x1 - x0), std::max(0.f, y1 - y0)};
}

// ---- shape tessellation ---------------------------------------------------------

// The outline of a rounded rect (screen pixels, y-down), grown by `offset`
// (negative shrinks); every call with the same radius has the same count.
void RoundedPath(const Rect& r, float radius, float offset, int segments, std::vector<SDL_FPoint>& out) {
  out.clear();
  // A radius over half the shorter side would make the corner arcs overlap: a 100 by 20 rect asked
  // for radius 30 gets 10, a pill.
  radius = std::clamp(radius, 0.f, std::min(r.width, r.height) / 2);
  const float R = std::max(0.f, radius + offset);
  // Corners with no radius still move by the offset along both sides.
  const float inset = radius;
  const SDL_FPoint centres[4] = {{r.x + inset, r.y + inset},
                                 {r.xMax() - inset, r.y + inset},
                                 {r.xMax() - inset, r.yMax() - inset},
                                 {r.x + inset, r.yMax() - inset}};
  // Angles run in y-down space, so growing angles go clockwise on screen. The path starts at the
  // leftmost point of the top-left corner and visits top-right, bottom-right and bottom-left.
  const float pi = std::numbers::pi_v<float>;
  for (int c = 0; c < 4; ++c) {
    const float a0 = pi + static_cast<float>(c) * pi / 2;
    // Both ends of each arc are emitted, giving 4 * (segments + 1) points. With a radius of zero
    // the points of a corner coincide, which keeps the count equal for Ring.
    for (int i = 0; i <= segments; ++i) {
      const float a = a0 + static_cast<float>(i) * (pi / 2) / static_cast<float>(segments);
      out.push_back({centres[c].x + R * std::cos(a), centres[c].y + R * std::sin(a)});
    }
  }
}

// Detail grows with the square root of the radius: 10 px gives int(5.06) + 1 = 6 segments per
// corner, and 100 px hits the cap of 16. Half a pixel or less counts as square.
int SegmentsFor(float radiusPx) {
  if (radiusPx <= 0.5f) return 1;
  return std::clamp(static_cast<int>(std::sqrt(radiusPx) * 1.6f) + 1, 2, 16);
}

// Triangle list in the form SDL_RenderGeometry takes. Add returns the new vertex's index, which
// callers use as a base for the indices they pass to Tri.
struct Mesh {
  std::vector<SDL_Vertex> vertices;
  std::vector<int> indices;
  void Clear() {
    vertices.clear();
    indices.clear();
  }
  int Add(SDL_FPoint p, SDL_Color c, SDL_FPoint uv = {0, 0}) {
    vertices.push_back({p, c, uv});
    return static_cast<int>(vertices.size()) - 1;
  }
  void Tri(int a, int b, int c) {
    indices.push_back(a);
    indices.push_back(b);
    indices.push_back(c);
  }
};

using ColorAt = SDL_Color (*)(const void* ctx, SDL_FPoint p);

// Says how a mesh vertex is coloured and textured from its position alone, so fills, feathers and
// shadows can share the same builders.
struct Paint {
  Rect rect;          // for the gradient and the uv mapping
  Color top, bottom;  // vertical gradient (equal when flat)
  float alpha = 1;
  bool textured = false;
  float u0 = 0, v0 = 0, u1 = 1, v1 = 1;

  SDL_Color ColorAt(SDL_FPoint p, float alphaScale = 1) const {
    // Clamped so that feather points lying just outside the rect take the colour of the nearest
    // edge. A rect of no height uses the top colour.
    float t = rect.height > 0 ? std::clamp((p.y - rect.y) / rect.height, 0.f, 1.f) : 0.f;
    return ToSdl(Lerp(top, bottom, t), alpha * alphaScale);
  }
  SDL_FPoint UvAt(SDL_FPoint p) const {
    if (!textured) return {0, 0};
    // Not clamped, unlike the colour: a point one pixel left of a 100 px rect mapped to 0..1 gets
    // u = -0.01, so the image continues into the feather at the same scale.
    float s = rect.width > 0 ? (p.x - rect.x) / rect.width : 0;
    float t = rect.height > 0 ? (p.y - rect.y) / rect.height : 0;
    return {u0 + (u1 - u0) * s, v0 + (v1 - v0) * t};
  }
};

// Joins every path edge to the centre, so the path must be fully visible from there, as a rounded
// rect is. The modulo closes the last triangle back to the first point.
void Fan(Mesh& m, const std::vector<SDL_FPoint>& path, SDL_FPoint centre, const Paint& paint) {
  const int c = m.Add(centre, paint.ColorAt(centre), paint.UvAt(centre));
  const int first = static_cast<int>(m.vertices.size());
  for (auto& p : path) m.Add(p, paint.ColorAt(p), paint.UvAt(p));
  const int n = static_cast<int>(path.size());
  for (int i = 0; i < n; ++i) m.Tri(c, first + i, first + (i + 1) % n);
}

// A band between two paths of equal count, fading from `innerAlpha` to `outerAlpha`.
void Ring(Mesh& m, const std::vector<SDL_FPoint>& inner, const std::vector<SDL_FPoint>& outer, const Paint& paint,
          float innerAlpha, float outerAlpha) {
  // Point i of one path is paired with point i of the other, and only the inner path's count is
  // used. Both must therefore come from RoundedPath with the same segment count.
  const int a = static_cast<int>(m.vertices.size());
  for (auto& p : inner) m.Add(p, paint.ColorAt(p, innerAlpha), paint.UvAt(p));
  const int b = static_cast<int>(m.vertices.size());
  for (auto& p : outer) m.Add(p, paint.ColorAt(p, outerAlpha), paint.UvAt(p));
  const int n = static_cast<int>(inner.size());
  for (int i = 0; i < n; ++i) {
    int j = (i + 1) % n;
    // Split along outer i - inner j: the other diagonal left a one-pixel
    // row out of the left edge's band in SDL's software renderer.
    m.Tri(a + i, b + i, a + j);
    m.Tri(b + i, b + j, a + j);
  }
}

// A pie of the path around `centre`, from angle `start` sweeping `sweep`
// radians (positive: clockwise on screen).
void RadialFan(Mesh& m, const std::vector<SDL_FPoint>& path, SDL_FPoint centre, float start, float sweep,
               const Paint& paint) {
  const float twoPi = 2 * std::numbers::pi_v<float>;
  const float dir = sweep >= 0 ? 1.f : -1.f;
  const float total = std::fabs(sweep);
  if (total <= 0) return;
  // Angle from the start to a point, measured in the sweep's direction and wrapped into one turn,
  // so that comparing it with the total tells whether the point is inside the pie.
  auto rel = [&](SDL_FPoint p) {
    float a = std::atan2(p.y - centre.y, p.x - centre.x);
    float d = (a - start) * dir;
    d = std::fmod(d, twoPi);
    if (d < 0) d += twoPi;
    return d;
  };
  auto hit = [&](float angle) {
    // Where the ray from the centre at that angle leaves the path.
    const float a = start + dir * angle;
    const SDL_FPoint d{std::cos(a), std::sin(a)};
    float best = 0;
    const size_t n = path.size();
    for (size_t i = 0; i < n; ++i) {
      SDL_FPoint p = path[i], q = path[(i + 1) % n];
      SDL_FPoint e{q.x - p.x, q.y - p.y};
      // Cross product of the ray and the edge. Near zero means they are parallel or the edge has
      // no length, as between the coinciding points of a square corner, and dividing by it would
      // blow up.
      float den = d.x * e.y - d.y * e.x;
      if (std::fabs(den) < 1e-6f) continue;
      SDL_FPoint w{p.x - centre.x, p.y - centre.y};
      float t = (w.x * e.y - w.y * e.x) / den;
      float s = (w.x * d.y - w.y * d.x) / den;
      // The ray must go forwards and meet the edge between its ends. The small slack on s stops a
      // ray aimed exactly at a corner from slipping between two edges; the farthest hit wins.
      if (t > 0 && s >= -1e-4f && s <= 1 + 1e-4f) best = std::max(best, t);
    }
    return SDL_FPoint{centre.x + d.x * best, centre.y + d.y * best};
  };
  std::vector<std::pair<float, SDL_FPoint>> pts;
  for (auto& p : path) {
    float r = rel(p);
    // The two ends are left out because hit adds them exactly. A quarter sweep keeps only path
    // points strictly between 0 and pi / 2.
    if (r > 0 && r < total) pts.push_back({r, p});
  }
  // The path begins at its top-left corner, not at the start angle, so the points must be put in
  // sweep order or the triangles would cross.
  std::sort(pts.begin(), pts.end(), [](auto& a, auto& b) { return a.first < b.first; });
  std::vector<SDL_FPoint> outline;
  outline.push_back(hit(0));
  for (auto& [r, p] : pts) outline.push_back(p);
  outline.push_back(hit(std::min(total, twoPi - 1e-4f)));
  const int c = m.Add(centre, paint.ColorAt(centre), paint.UvAt(centre));
  const int first = static_cast<int>(m.vertices.size());
  for (auto& p : outline) m.Add(p, paint.ColorAt(p), paint.UvAt(p));
  // No modulo here, unlike Fan: the outline is open, and closing it would cover the wedge that is
  // meant to stay empty.
  for (int i = 0; i + 1 < static_cast<int>(outline.size()); ++i) m.Tri(c, first + i, first + i + 1);
}

}  // namespace

// ---- renderer -------------------------------------------------------------------

Renderer* Renderer::Current() { return g_current; }
// Passing null leaves no current renderer.
void Renderer::SetCurrent(Renderer* renderer) { g_current = renderer; }
void Renderer::SetDrawListSource(DrawListSource source) { Source() = std::move(source); }

Renderer::~Renderer() {
  // Destroying a renderer that is not the current one must leave the current one in place.
  if (g_current == this) g_current = nullptr;
}

// Accepts null, as the headless renderer passes after a failed creation: the sizes are still set
// and DrawFrame then does nothing. Blending is switched on here for the solid fills, which
// otherwise would ignore alpha.
void Renderer::Attach(SDL_Renderer* renderer, int width, int height) {
  renderer_ = renderer;
  if (renderer_) SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
  SetOutputSize(width, height);
}

namespace {
// Shared by all renderers. Zero means no limit on that side.
float g_narrowest = 0, g_widest = 0;
}  // namespace

// Does not recompute a viewport that is already set; the new limits show once SetOutputSize runs
// again.
void Renderer::SetAspectRange(float narrowest, float widest) {
  g_narrowest = narrowest;
  g_widest = widest;
}

Rect Renderer::ViewportFor(int width, int height) {
  // At least one pixel each way, so a minimised or zero-sized window does not divide by zero.
  const float w = static_cast<float>(std::max(1, width)), h = static_cast<float>(std::max(1, height));
  const float aspect = w / h;
  Rect r{0, 0, w, h};
  // Too wide an output gets bars left and right: 2000 by 1000 with a widest aspect of 1.5 gives a
  // width of 1500, placed at x = 250. Too narrow an output loses height instead.
  if (g_widest > 0 && aspect > g_widest) r.width = std::max(1.f, std::round(h * g_widest));
  if (g_narrowest > 0 && aspect < g_narrowest) r.height = std::max(1.f, std::round(w / g_narrowest));
  r.x = std::floor((w - r.width) / 2);
  r.y = std::floor((h - r.height) / 2);
  return r;
}

void Renderer::SetOutputSize(int width, int height) {
  width_ = width;
  height_ = height;
  viewport_ = ViewportFor(width, height);
  // Screen is given the viewport's size, not the output's, so its dimensions leave out the bars.
  Screen::SetSize(static_cast<int>(viewport_.width), static_cast<int>(viewport_.height));
}

bool Renderer::Letterboxed() const {
  // The offsets alone are not enough: one spare pixel halves to 0.5 and floors to 0, and only the
  // size comparison notices that bar.
  return viewport_.x > 0 || viewport_.y > 0 || static_cast<int>(viewport_.width) < width_ ||
         static_cast<int>(viewport_.height) < height_;
}

// Must run while the SDL renderer is alive, because destroying that renderer frees its textures
// and would leave these pointers dangling. Later draws simply fill the caches again.
void Renderer::DropCaches() {
  for (auto& [id, u] : textures_)
    if (u.texture) SDL_DestroyTexture(u.texture);
  textures_.clear();
  for (auto& [k, t] : text_)
    if (t.texture) SDL_DestroyTexture(t.texture);
  text_.clear();
  for (auto& [k, t] : shapes_)
    if (t.texture) SDL_DestroyTexture(t.texture);
  shapes_.clear();
}

// Returns a texture owned by the cache, or null with no surface or a failed creation. The copy is
// remade when the version changes; after a failure the entry stays null, so the next call tries
// again.
SDL_Texture* Renderer::Upload(const TexturePtr& t) {
  if (!t || !t->surface()) return nullptr;
  auto& u = textures_[t->id()];
  if (u.texture && u.version == t->version()) return u.texture;
  if (u.texture) SDL_DestroyTexture(u.texture);
  u.texture = SDL_CreateTextureFromSurface(renderer_, t->surface());
  u.version = t->version();
  // Held without keeping the texture alive, so Sweep can tell when its owners are gone.
  u.source = t;
  if (u.texture) {
    SDL_SetTextureBlendMode(u.texture, SDL_BLENDMODE_BLEND);
    // The filter is read only when the copy is made; changing it without a new version has no
    // effect on a cached copy.
    SDL_SetTextureScaleMode(u.texture, t->filterLinear ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
  }
  return u.texture;
}

Renderer::TextEntry* Renderer::TextTexture(const void* fontPtr, const std::string& text) {
  const Font* font = static_cast<const Font*>(fontPtr);
  std::string key = std::to_string(font->id());
  // The separator keeps id and text apart: without it, font 1 with "2x" and font 12 with "x" would
  // share a key.
  key += '\x1f';
  key += text;
  auto it = text_.find(key);
  if (it != text_.end()) {
    it->second.lastFrame = frame_;
    return &it->second;
  }
  // Rendered in white, so that colour modulation can turn the same texture into any colour,
  // including the label's shadows and outlines.
  SDL_Surface* s = TTF_RenderUTF8_Blended(font->handle(), text.c_str(), SDL_Color{255, 255, 255, 255});
  TextEntry e;
  e.lastFrame = frame_;
  if (s) {
    e.texture = SDL_CreateTextureFromSurface(renderer_, s);
    e.w = s->w;
    e.h = s->h;
    SDL_FreeSurface(s);
    if (e.texture) SDL_SetTextureBlendMode(e.texture, SDL_BLENDMODE_BLEND);
    // A scaled face (bitmap emoji) is smoothed, not sampled.
    if (e.texture && font->drawScale() != 1) SDL_SetTextureScaleMode(e.texture, SDL_ScaleModeLinear);
    ++stats_.textUploads;
  }
  // A string that fails to render is stored with a null texture, so it is not attempted on every
  // frame. Callers have to check the texture as well as the entry.
  return &text_.emplace(std::move(key), e).first->second;
}

// Textures go when their source has expired, shapes and text by age. As this runs every 60 frames,
// an unused shape or string goes 121 to 180 frames after its last use.
void Renderer::Sweep() {
  for (auto it = textures_.begin(); it != textures_.end();) {
    if (it->second.source.expired()) {
      if (it->second.texture) SDL_DestroyTexture(it->second.texture);
      it = textures_.erase(it);
    } else {
      ++it;
    }
  }
  for (auto it = shapes_.begin(); it != shapes_.end();) {
    if (frame_ - it->second.lastFrame > 120) {
      if (it->second.texture) SDL_DestroyTexture(it->second.texture);
      it = shapes_.erase(it);
    } else {
      ++it;
    }
  }
  // Text not drawn for a while (a countdown's old values) is let go.
  for (auto it = text_.begin(); it != text_.end();) {
    if (frame_ - it->second.lastFrame > 120) {
      if (it->second.texture) SDL_DestroyTexture(it->second.texture);
      it = text_.erase(it);
    } else {
      ++it;
    }
  }
}

void Renderer::Render() {
  DrawFrame();
  Present();
}

void Renderer::DrawFrame() {
  // Without an SDL renderer even the frame counter stands still, so nothing ages in the caches.
  if (!renderer_) return;
  ++frame_;
  stats_ = {};
  DrawList& items = items_;
  items.clear();
  if (Source()) Source()(items);
  SDL_RenderSetViewport(renderer_, nullptr);
  SDL_RenderSetClipRect(renderer_, nullptr);
  // Only the first item is tested, since it is the one drawn straight over the old frame.
  // Letterboxed output is always cleared, because items are drawn inside the viewport and would
  // not reach the bars.
  if (!Letterboxed() && !items.empty() && CoversScreenOpaquely(items.front())) {
    // An opaque background over the whole screen: no need to clear first.
  } else {
    // Also paints the bars around a letterboxed screen.
    SDL_Color c = ToSdl(clearColor);
    SDL_SetRenderDrawColor(renderer_, c.r, c.g, c.b, c.a);
    SDL_RenderClear(renderer_);
  }
  // Drawing and clip rectangles are relative to the viewport from here on.
  const SDL_Rect view{static_cast<int>(viewport_.x), static_cast<int>(viewport_.y), static_cast<int>(viewport_.width),
                      static_cast<int>(viewport_.height)};
  SDL_RenderSetViewport(renderer_, &view);
  for (auto& item : items) Draw(item);
  SDL_RenderSetClipRect(renderer_, nullptr);
  // Reading pixels back (screenshots) takes the whole output, bars included.
  SDL_RenderSetViewport(renderer_, nullptr);
  // Done after the items are drawn, so no texture is destroyed between being looked up and being
  // copied.
  if (frame_ % 60 == 0) Sweep();
}

// Errs towards false: a needless clear only costs time, while a wrong true would let the previous
// frame show through. The half-pixel slack allows for layout rounding.
bool Renderer::CoversScreenOpaquely(const DrawItem& item) const {
  const Rect& r = item.rect;
  if (item.clipped || item.alpha < 1 || r.x > 0.5f || r.y > 0.5f || r.xMax() < viewport_.width - 0.5f ||
      r.yMax() < viewport_.height - 0.5f)
    return false;
  if (item.kind != DrawItem::Kind::Image) return false;
  const ImageLook& img = item.image;
  const Color base = Mul(item.color, item.tint);
  // Each of these can leave pixels see-through or uncovered: sprites may have transparent texels,
  // partial fills stop short, and rounded corners show what is behind.
  if (img.sprite || img.type != ImageType::Simple || img.cornerRadius * item.scale > 0.5f || img.outlineWidth > 0 ||
      base.a < 1)
    return false;
  return !img.gradient.enabled || (img.gradient.top.a >= 1 && img.gradient.bottom.a >= 1);
}

// Sets the clip afresh for each item, so none is left over from the one before. The extra rect
// narrows the item's own clip, or the whole viewport when the item has none.
void Renderer::SetClip(const DrawItem& item, const Rect* extra) {
  if (!item.clipped && !extra) {
    SDL_RenderSetClipRect(renderer_, nullptr);
    return;
  }
  Rect r = item.clipped ? item.clip : Rect{0, 0, viewport_.width, viewport_.height};
  if (extra) r = Intersect(r, *extra);
  // Edges are rounded rather than the size, so neighbouring clips meet on the same pixel. From x =
  // 10.4 with width 5.2 the edges are 10 and 16, a width of 6, where rounding the width alone
  // would give 5.
  SDL_Rect sr{static_cast<int>(std::floor(r.x + 0.5f)), static_cast<int>(std::floor(r.y + 0.5f)), 0, 0};
  sr.w = std::max(0, static_cast<int>(std::floor(r.xMax() + 0.5f)) - sr.x);
  sr.h = std::max(0, static_cast<int>(std::floor(r.yMax() + 0.5f)) - sr.y);
  if (sr.w == 0 || sr.h == 0) sr = {-1, -1, 1, 1};  // nothing shows
  SDL_RenderSetClipRect(renderer_, &sr);
}

// The draw list holds only what can show (the interface pass leaves out
// what is invisible, off screen or clipped away).
void Renderer::Draw(const DrawItem& item) {
  ++stats_.graphics;
  switch (item.kind) {
    case DrawItem::Kind::Text:
      DrawText(item);
      break;
    case DrawItem::Kind::Image:
      DrawImage(item);
      break;
    case DrawItem::Kind::RawImage:
      DrawRawImage(item);
      break;
    case DrawItem::Kind::None:
      break;
  }
}

namespace {

// An image keeping its sprite's shape: the rect narrowed to it, centred.
Rect FitAspect(Rect r, const Sprite& sprite) {
  // Callers must make sure the sprite has a height. A square sprite in a 200 by 100 rect becomes
  // 100 by 100, moved 50 to the right.
  const float aspect = sprite.rect.width / sprite.rect.height;
  if (r.width / r.height > aspect) {
    const float w = r.height * aspect;
    r.x += (r.width - w) / 2;
    r.width = w;
  } else {
    const float h = r.width / aspect;
    r.y += (r.height - h) / 2;
    r.height = h;
  }
  return r;
}

// The part of the rect a horizontal or vertical fill shows.
Rect FillClip(Rect r, const ImageLook& img, float fill) {
  // Anything not horizontal is treated as vertical, as radial fills never come here. A 200 px rect
  // filled to 0.25 from the right keeps its last 50 px.
  if (img.fillMethod == FillMethod::Horizontal) {
    const float w = r.width * fill;
    if (img.fillOrigin == OriginHorizontal::Right) r.x = r.xMax() - w;
    r.width = w;
  } else {
    const float h = r.height * fill;
    if (img.fillOrigin == OriginVertical::Bottom) r.y = r.yMax() - h;
    r.height = h;
  }
  return r;
}

// The margin a baked shape needs around the image for its shadow.
int PadOf(const ShapeKey& key) {
  // An offset of (3, -4) with softness 5 gives ceil(4 + 2.5) + 2 = 9. The extra 2 leaves room for
  // the one-pixel feather. Shape and DrawShape both call this with the same key, so the baked
  // margin and the drawn one agree.
  return static_cast<int>(
             std::ceil(std::max(std::fabs(key.shadowOffset.x), std::fabs(key.shadowOffset.y)) + key.softness / 2)) +
         2;
}

}  // namespace

size_t ShapeKeyHash::operator()(const ShapeKey& key) const {
  // 64-bit FNV-1a steps also where size_t is 32 bits (the browser build).
  std::uint64_t h = 1469598103934665603ull;
  // Each value is folded in and then multiplied, so the order matters and swapped width and height
  // hash differently. Mix only fields that key equality also compares, or equal keys could land in
  // different buckets.
  auto mix = [&h](auto v) {
    h ^= std::hash<decltype(v)>{}(v);
    h *= 1099511628211ull;
  };
  auto color = [&mix](const Color& c) {
    for (float v : {c.r, c.g, c.b, c.a}) mix(v);
  };
  mix(key.width);
  mix(key.height);
  for (float v : {key.radius, key.softness, key.outlineWidth, key.shadowOffset.x, key.shadowOffset.y, key.radialFill}) {
    mix(v);
  }
  for (const Color* c :
       {&key.base, &key.tint, &key.gradientTop, &key.gradientBottom, &key.shadowColor, &key.outlineColor}) {
    color(*c);
  }
  mix(key.gradient);
  mix(key.fillOrigin);
  mix(key.clockwise);
  mix(key.textureId);
  mix(key.textureVersion);
  for (float v : {key.spriteRect.x, key.spriteRect.y, key.spriteRect.width, key.spriteRect.height}) mix(v);
  return static_cast<size_t>(h);
}

void Renderer::DrawImage(const DrawItem& item) {
  const ImageLook& img = item.image;
  SDL_Texture* tex = nullptr;
  const Sprite* sprite = img.sprite;
  if (sprite && sprite->texture) tex = Upload(sprite->texture);
  // If the sprite's texture cannot be had, the image is drawn as if it had no sprite: a box in its
  // colour.
  if (sprite && !tex) sprite = nullptr;
  Rect r = item.rect;
  // Sliced sprites are left out because they stretch their middle parts to fit any rect.
  if (sprite && img.preserveAspect && img.type != ImageType::Sliced && sprite->rect.height > 0) {
    r = FitAspect(r, *sprite);
  }
  if (sprite && img.type == ImageType::Sliced && !sprite->border.IsZero()) return DrawSliced(item, r, *sprite, tex);

  const bool filled = img.type == ImageType::Filled;
  const float fill = std::clamp(img.fillAmount, 0.f, 1.f);
  if (filled && fill <= 0) return;
  // A pie cannot be cut out with a clip rectangle, so it needs a mesh. A fill of 1 counts as
  // neither radial nor clipped and is drawn whole.
  const bool radial = filled && fill < 1 && img.fillMethod == FillMethod::Radial360;
  std::optional<Rect> clip;
  // Cut from the rect after the aspect fit, so the fill amount is a share of the visible sprite
  // rather than of the layout box.
  if (filled && fill < 1 && !radial) clip = FillClip(r, img, fill);
  const bool plain =
      img.cornerRadius * item.scale <= 0.5f && !img.shadow.enabled && !img.gradient.enabled && img.outlineWidth <= 0;
  if (plain && !radial) return DrawPlain(item, r, sprite, tex, clip);
  // -1 marks no radial fill. A straight fill is applied as a clip when drawing, so one baked
  // texture serves every amount, whereas each radial amount is part of the key and bakes its own.
  DrawShape(item, r, sprite, tex, clip, radial ? fill : -1.f);
}

// Sliced sprites: nine parts, corners unscaled.
void Renderer::DrawSliced(const DrawItem& item, const Rect& r, const Sprite& sprite, SDL_Texture* tex) {
  const ImageLook& img = item.image;
  const float k = item.scale;
  SetClip(item);
  SDL_Color c = ToSdl(Mul(item.color, item.tint), item.alpha);
  // Modulation stays on the texture, which other items share, so both values are set before each
  // use.
  SDL_SetTextureColorMod(tex, c.r, c.g, c.b);
  SDL_SetTextureAlphaMod(tex, c.a);
  const SpriteBorder& b = sprite.border;
  // Missing or negative values count as 1. A 20 px border at scale 1.5 with 2 pixels per unit is
  // drawn 15 px wide.
  const float ppu = (sprite.pixelsPerUnit > 0 ? sprite.pixelsPerUnit : 1.f) *
                    (img.pixelsPerUnitMultiplier > 0 ? img.pixelsPerUnitMultiplier : 1.f);
  float dl = b.left * k / ppu, dr = b.right * k / ppu, dt = b.top * k / ppu, db = b.bottom * k / ppu;
  // When the borders do not fit they shrink in proportion: 30 and 10 in a 20 px rect become 15 and
  // 5, and the middle column vanishes.
  if (dl + dr > r.width && dl + dr > 0) {
    float f = r.width / (dl + dr);
    dl *= f;
    dr *= f;
  }
  if (dt + db > r.height && dt + db > 0) {
    float f = r.height / (dt + db);
    dt *= f;
    db *= f;
  }
  const Rect& s = sprite.rect;
  const float sx[4] = {s.x, s.x + b.left, s.xMax() - b.right, s.xMax()};
  const float sy[4] = {s.y, s.y + b.top, s.yMax() - b.bottom, s.yMax()};
  // On whole pixels, so that the parts meet exactly: each part's own
  // rounding at a fractional scale left a line of the background between
  // them.
  const float dx[4] = {std::round(r.x), std::round(r.x + dl), std::round(r.xMax() - dr), std::round(r.xMax())};
  const float dy[4] = {std::round(r.y), std::round(r.y + dt), std::round(r.yMax() - db), std::round(r.yMax())};
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i) {
      SDL_Rect src{static_cast<int>(sx[i]), static_cast<int>(sy[j]), static_cast<int>(sx[i + 1] - sx[i]),
                   static_cast<int>(sy[j + 1] - sy[j])};
      SDL_FRect dst{dx[i], dy[j], dx[i + 1] - dx[i], dy[j + 1] - dy[j]};
      // Parts with nothing to show, such as the left column of a sprite without a left border, are
      // skipped.
      if (src.w <= 0 || src.h <= 0 || dst.w <= 0 || dst.h <= 0) continue;
      SDL_RenderCopyF(renderer_, tex, &src, &dst);
    }
}

// Plain sprites and rects that need no mesh.
void Renderer::DrawPlain(const DrawItem& item, const Rect& r, const Sprite* sprite, SDL_Texture* tex,
                         const std::optional<Rect>& clip) {
  SetClip(item, clip ? &*clip : nullptr);
  SDL_Color c = ToSdl(Mul(item.color, item.tint), item.alpha);
  if (c.a == 0) return;
  SDL_FRect dst{r.x, r.y, r.width, r.height};
  // DrawImage drops the sprite when its upload fails, so a sprite here comes with a usable
  // texture.
  if (sprite) {
    SDL_SetTextureColorMod(tex, c.r, c.g, c.b);
    SDL_SetTextureAlphaMod(tex, c.a);
    SDL_Rect src{static_cast<int>(sprite->rect.x), static_cast<int>(sprite->rect.y),
                 static_cast<int>(sprite->rect.width), static_cast<int>(sprite->rect.height)};
    SDL_RenderCopyF(renderer_, tex, &src, &dst);
  } else {
    SDL_SetRenderDrawColor(renderer_, c.r, c.g, c.b, c.a);
    SDL_RenderFillRectF(renderer_, &dst);
  }
}

// Shapes are drawn once into a texture, shared by every image that looks
// the same, and blitted each frame: cheap on any renderer.
void Renderer::DrawShape(const DrawItem& item, const Rect& r, const Sprite* sprite, SDL_Texture* tex,
                         const std::optional<Rect>& clip, float radialFill) {
  const ImageLook& img = item.image;
  const float k = item.scale;
  const bool shadow = img.shadow.enabled && img.shadow.color.a > 0;
  ShapeKey key;
  // Whole pixels, at least one, so that a shape moving by fractions of a pixel keeps its key and
  // is not baked again.
  key.width = std::max(1, static_cast<int>(std::lround(r.width)));
  key.height = std::max(1, static_cast<int>(std::lround(r.height)));
  key.radius = std::max(0.f, img.cornerRadius * k);
  // With no visible shadow, softness and offset are stored as zero, so settings that cannot show
  // neither split the cache nor widen the margin.
  key.softness = shadow ? std::max(0.f, img.shadow.softness * k) : 0.f;
  key.outlineWidth = img.outlineWidth * k;
  key.base = Mul(item.color, item.tint);
  key.tint = item.tint;
  key.gradient = img.gradient.enabled;
  key.gradientTop = img.gradient.top;
  key.gradientBottom = img.gradient.bottom;
  // The look's offset is y-up and the screen is y-down: an offset of -4 at scale 2 becomes 8 px
  // downwards.
  key.shadowOffset = shadow ? Vec2{img.shadow.offset.x * k, -img.shadow.offset.y * k} : Vec2{};
  key.shadowColor = img.shadow.enabled ? img.shadow.color : Color::Clear();
  key.outlineColor = img.outlineColor;
  key.radialFill = radialFill;
  key.fillOrigin = img.fillOrigin;
  key.clockwise = img.fillClockwise;
  if (sprite) {
    key.textureId = sprite->texture->id();
    // A changed sprite texture makes a new key and so a new bake; the old one is left for Sweep to
    // age out.
    key.textureVersion = sprite->texture->version();
    key.spriteRect = sprite->rect;
  }
  ShapeEntry* shape = Shape(key, sprite, tex);
  if (!shape || !shape->texture) return;
  // Set only now, because Shape may just have baked, which resets the clip on its own render
  // target.
  SetClip(item, clip ? &*clip : nullptr);
  // The item's alpha is applied while copying and is not in the key, so fading an image reuses one
  // texture.
  const Uint8 a8 = static_cast<Uint8>(std::lround(std::clamp(item.alpha, 0.f, 1.f) * 255));
  SDL_SetTextureAlphaMod(shape->texture, a8);
  SDL_SetTextureBlendMode(shape->texture, shape->opaque && a8 == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
  const int pad = PadOf(key);
  // Moved out by the margin so that the shape itself lands on the rect. Position and size are
  // whole pixels equal to the baked size, so the copy is one to one.
  SDL_FRect dst{std::round(r.x) - static_cast<float>(pad), std::round(r.y) - static_cast<float>(pad),
                static_cast<float>(key.width + 2 * pad), static_cast<float>(key.height + 2 * pad)};
  SDL_RenderCopyF(renderer_, shape->texture, nullptr, &dst);
}

// Looks the shape up or bakes it: meshes for shadow, fill and outline are built on the CPU, then
// drawn into a target texture. Returns null if that texture cannot be made; nothing is cached
// then, so the next draw tries again.
Renderer::ShapeEntry* Renderer::Shape(const ShapeKey& key, const Sprite* sprite, SDL_Texture* spriteTexture) {
  auto it = shapes_.find(key);
  if (it != shapes_.end()) {
    it->second.lastFrame = frame_;
    return &it->second;
  }
  const int w = key.width, h = key.height, pad = PadOf(key);
  const float radius = key.radius, soft = key.softness, fill = key.radialFill;
  const bool radial = fill >= 0;
  const Color base = key.base;
  const int tw = w + 2 * pad, th = h + 2 * pad;
  ShapeEntry e;
  e.lastFrame = frame_;
  e.texture = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, tw, th);
  if (!e.texture) return nullptr;
  // Baking happens in the middle of a frame, so the target in use has to be put back for the items
  // that follow.
  SDL_Texture* previous = SDL_GetRenderTarget(renderer_);
  SDL_SetRenderTarget(renderer_, e.texture);
  SDL_RenderSetClipRect(renderer_, nullptr);
  // Transparent in the shape's own colour, so blended edges keep it.
  const Color edge = soft > 0 ? key.shadowColor : base;
  SDL_Color ec = ToSdl(edge);
  SDL_SetRenderDrawColor(renderer_, ec.r, ec.g, ec.b, 0);
  SDL_RenderClear(renderer_);

  const Rect r{static_cast<float>(pad), static_cast<float>(pad), static_cast<float>(w), static_cast<float>(h)};
  Mesh shadowMesh, fillMesh, outlineMesh;
  std::vector<SDL_FPoint> inner, outer;
  // One count for all the paths below, as Ring needs. Softness takes part because a square box
  // with a soft shadow still gets rounded shadow corners.
  const int segments = SegmentsFor(std::max(radius, soft));
  const SDL_FPoint centre{r.x + r.width / 2, r.y + r.height / 2};
  if (soft > 0 || key.shadowColor.a > 0) {
    Rect sr{r.x + key.shadowOffset.x, r.y + key.shadowOffset.y, r.width, r.height};
    Paint p{sr, key.shadowColor, key.shadowColor, base.a * key.tint.a};
    // The fade is centred on the shadow's edge: with radius 10 and softness 8 the corners run from
    // radius 6 at full strength to 14 at nothing.
    RoundedPath(sr, radius, -soft / 2, segments, inner);
    RoundedPath(sr, radius, soft / 2, segments, outer);
    Fan(shadowMesh, inner, {sr.x + sr.width / 2, sr.y + sr.height / 2}, p);
    Ring(shadowMesh, inner, outer, p, 1, 0);
  }
  Paint p;
  p.rect = r;
  p.top = key.gradient ? Mul(key.gradientTop, base) : base;
  p.bottom = key.gradient ? Mul(key.gradientBottom, base) : base;
  if (spriteTexture && sprite) {
    const Sprite& sp = *sprite;
    p.textured = true;
    const float tw2 = static_cast<float>(sp.texture->width()), th2 = static_cast<float>(sp.texture->height());
    // Pixels become fractions of the texture: a sprite from x = 32 to 64 on a 128 px texture gets
    // u from 0.25 to 0.5.
    p.u0 = sp.rect.x / tw2;
    p.v0 = sp.rect.y / th2;
    p.u1 = sp.rect.xMax() / tw2;
    p.v1 = sp.rect.yMax() / th2;
  }
  const bool visibleFill = std::max(p.top.a, p.bottom.a) > 0.001f;
  if (visibleFill) {
    RoundedPath(r, radius, 0, segments, inner);
    if (radial) {
      const float pi = std::numbers::pi_v<float>;
      const float starts[4] = {pi / 2, 0, -pi / 2, pi};  // bottom, right, top, left
      // The origin is clamped because it indexes the table.
      const float start = starts[std::clamp(key.fillOrigin, 0, 3)];
      // Positive sweeps are clockwise on screen: 0.25 clockwise from the top is pi / 2 and covers
      // the top-right quarter.
      RadialFan(fillMesh, inner, centre, start, (key.clockwise ? 1.f : -1.f) * fill * 2 * pi, p);
    } else {
      Fan(fillMesh, inner, centre, p);
      if (radius > 0.5f) {
        // A one-pixel feather smooths the curve.
        RoundedPath(r, radius, 1, segments, outer);
        Ring(fillMesh, inner, outer, p, 1, 0);
      }
    }
  }
  if (key.outlineWidth > 0 && key.outlineColor.a > 0) {
    // The outline is tinted but not multiplied by the image's own colour, so a transparent image
    // can still have a visible outline.
    Color oc = Mul(key.outlineColor, key.tint);
    Paint op{r, oc, oc, 1};
    const float width = std::max(1.f, key.outlineWidth);
    // With radius 10 and width 3 the solid band lies between corner radii 7 and 10, and one-pixel
    // fades run out to 11 and in to 6.
    RoundedPath(r, radius, -width, segments, inner);
    RoundedPath(r, radius, 0, segments, outer);
    Ring(outlineMesh, inner, outer, op, 1, 1);
    std::vector<SDL_FPoint> feather;
    RoundedPath(r, radius, 1, segments, feather);
    Ring(outlineMesh, outer, feather, op, 1, 0);
    std::vector<SDL_FPoint> innerFeather;
    RoundedPath(r, radius, -width - 1, segments, innerFeather);
    Ring(outlineMesh, inner, innerFeather, op, 1, 0);
  }
  auto draw = [&](const Mesh& m, SDL_Texture* t) {
    if (m.indices.empty()) return;
    SDL_RenderGeometry(renderer_, t, m.vertices.data(), static_cast<int>(m.vertices.size()), m.indices.data(),
                       static_cast<int>(m.indices.size()));
    stats_.triangles += static_cast<int>(m.indices.size() / 3);
  };
  // Back to front: the fill covers the shadow and the outline lies on top of both.
  draw(shadowMesh, nullptr);
  if (spriteTexture) {
    // The tint is already in the fill's vertex colours, so the shared sprite texture goes in with
    // neutral modulation.
    SDL_SetTextureColorMod(spriteTexture, 255, 255, 255);
    SDL_SetTextureAlphaMod(spriteTexture, 255);
  }
  draw(fillMesh, p.textured ? spriteTexture : nullptr);
  draw(outlineMesh, nullptr);
  SDL_SetRenderTarget(renderer_, previous);
  SDL_SetTextureBlendMode(e.texture, SDL_BLENDMODE_BLEND);
  ++stats_.shapeBakes;
  // Nothing see-through: drawn without blending when fully opaque.
  e.opaque =
      radius <= 0.5f && soft <= 0 && !radial && key.outlineWidth <= 0 && !p.textured && p.top.a >= 1 && p.bottom.a >= 1;
  return &shapes_.emplace(key, e).first->second;
}

void Renderer::DrawRawImage(const DrawItem& item) {
  const RawImageLook& raw = item.raw;
  SDL_Color c = ToSdl(Mul(item.color, item.tint), item.alpha);
  if (c.a == 0) return;
  SetClip(item);
  const Rect& r = item.rect;
  SDL_FRect dst{r.x, r.y, r.width, r.height};
  SDL_Texture* tex = raw.texture ? Upload(raw.texture) : nullptr;
  // With no texture, or one that cannot be uploaded, the item is a solid box in its colour.
  if (!tex) {
    SDL_SetRenderDrawColor(renderer_, c.r, c.g, c.b, c.a);
    SDL_RenderFillRectF(renderer_, &dst);
    return;
  }
  const float W = static_cast<float>(raw.texture->width()), H = static_cast<float>(raw.texture->height());
  Rect uv = raw.uvRect;
  // Clamped, so coordinates outside 0 to 1 do not repeat the image; what remains is stretched over
  // the whole rect.
  float x0 = std::clamp(uv.x, 0.f, 1.f), x1 = std::clamp(uv.xMax(), 0.f, 1.f);
  float y0 = std::clamp(uv.y, 0.f, 1.f), y1 = std::clamp(uv.yMax(), 0.f, 1.f);
  // uv runs upwards while texture rows run downwards, hence the flip: y from 0 to 0.5 on a 100 px
  // high image reads rows 50 to 99, the lower half.
  SDL_Rect src{static_cast<int>(std::lround(x0 * W)), static_cast<int>(std::lround((1 - y1) * H)),
               static_cast<int>(std::lround((x1 - x0) * W)), static_cast<int>(std::lround((y1 - y0) * H))};
  if (src.w <= 0 || src.h <= 0) return;
  SDL_SetTextureColorMod(tex, c.r, c.g, c.b);
  SDL_SetTextureAlphaMod(tex, c.a);
  SDL_RenderCopyF(renderer_, tex, &src, &dst);
}

void Renderer::DrawText(const DrawItem& item) {
  const TextLook& look = item.text;
  if (!look.layout || !look.font) return;
  const TextLayout& layout = *look.layout;
  const Rect& r = item.rect;
  // Alignment shares out the spare height: a 40 px layout in a 100 px rect at 0.5 starts 30 px
  // down. Text taller than the rect spills over by the same rule.
  const float top = r.y + (r.height - layout.height) * look.alignY;
  const Color labelColor = Mul(item.color, item.tint);

  SetClip(item);
  // Draws the whole label once. A forced colour replaces label and run colours, so an effect has
  // one colour throughout.
  auto pass = [&](Vec2 offset, const Color* forced) {
    for (size_t li = 0; li < layout.lines.size(); ++li) {
      const TextLine& line = layout.lines[li];
      // Each line is aligned by its own width, so centred lines of different lengths are centred
      // one by one.
      const float x0 = r.x + (r.width - line.width) * look.alignX + offset.x;
      const float y = top + static_cast<float>(li) * layout.lineHeight + offset.y;
      for (const TextRun& run : line.runs) {
        // The label carries two weights; a run whose boldness differs from the label's uses the
        // other font if there is one. A run's own face takes precedence over both.
        const Font* own = run.bold != look.bold && look.otherFont ? look.otherFont.get() : look.font.get();
        const Font* f = run.face ? run.face.get() : own;
        TextEntry* e = TextTexture(f, run.text);
        if (!e || !e->texture) continue;
        Color c = forced ? *forced
                         : (run.hasColor ? Color{run.color.r, run.color.g, run.color.b, run.color.a * labelColor.a}
                                         : labelColor);
        // The run's colour already has the tint's alpha through the label colour, so only the
        // tint's red, green and blue are applied here.
        if (!forced && run.hasColor) c = Mul(c, Color{item.tint.r, item.tint.g, item.tint.b, 1});
        SDL_Color sc = ToSdl(c, item.alpha);
        if (sc.a == 0) continue;
        // A colour face (emoji) keeps its colours; only its opacity follows.
        if (f->isColor() && !forced) sc.r = sc.g = sc.b = 255;
        SDL_SetTextureColorMod(e->texture, sc.r, sc.g, sc.b);
        SDL_SetTextureAlphaMod(e->texture, sc.a);
        // A fallback face sits on the label's baseline, at its scale.
        const float k = f->drawScale();
        // Lines the baselines up: with an ascent of 20 for the label's font and 80 for a face at
        // scale 0.2, the face's ascent is 16 and it moves 4 px down.
        const float dy = f == own ? 0.f : static_cast<float>(own->ascent()) - static_cast<float>(f->ascent()) * k;
        SDL_FRect dst{std::round(x0 + run.x), std::round(y + dy), static_cast<float>(e->w) * k,
                      static_cast<float>(e->h) * k};
        SDL_RenderCopyF(renderer_, e->texture, nullptr, &dst);
      }
    }
  };
  // Effects go first so that they lie behind the text.
  for (const TextEffect& effect : look.effects) pass(effect.offset, &effect.color);
  pass({0, 0}, nullptr);
}

// Capture hands over a surface that has to be freed here on success and on failure of the write
// alike.
bool Renderer::SaveScreenshot(const std::string& path) {
  SDL_Surface* s = Capture();
  if (!s) {
    Debug::LogError("Renderer: cannot read the frame for a screenshot");
    return false;
  }
  EnsureImageCodecs();
  const bool ok = IMG_SavePNG(s, path.c_str()) == 0;
  SDL_FreeSurface(s);
  if (!ok) Debug::LogError("Renderer: cannot write screenshot '" + path + "' (" + IMG_GetError() + ")");
  return ok;
}

// Takes output pixels, bars included. The whole frame is captured for one pixel, so this is slow
// in a loop. Out of range or unreadable gives a default colour.
Color32 Renderer::ReadPixel(int x, int y) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return {};
  SDL_Surface* s = Capture();
  if (!s) return {};
  // Expects four bytes per pixel in the order red, green, blue, alpha. Rows are stepped by pitch
  // because they may be padded.
  const uint8_t* p = static_cast<const uint8_t*>(s->pixels) + static_cast<size_t>(y) * s->pitch + x * 4;
  Color32 c{p[0], p[1], p[2], p[3]};
  SDL_FreeSurface(s);
  return c;
}

// ---- headless ---------------------------------------------------------------------

HeadlessRenderer::HeadlessRenderer(int width, int height) { Create(width, height); }

// The order matters: textures belong to the renderer, and the software renderer draws into the
// surface, so the surface goes last.
HeadlessRenderer::~HeadlessRenderer() {
  DropCaches();
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (surface_) SDL_FreeSurface(surface_);
}

void HeadlessRenderer::Create(int width, int height) {
  width = std::max(1, width);
  height = std::max(1, height);
  surface_ = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
  SDL_Renderer* r = surface_ ? SDL_CreateSoftwareRenderer(surface_) : nullptr;
  if (!r) Debug::LogError(std::string("Renderer: cannot make the headless renderer (") + SDL_GetError() + ")");
  // Runs even when creation failed, passing null, so the object stays usable: drawing does nothing
  // and Resize can try again.
  Attach(r, width, height);
}

// The software renderer is tied to the surface it was made for, so a new size means a new surface,
// a new renderer and empty caches.
void HeadlessRenderer::Resize(int width, int height) {
  DropCaches();
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (surface_) SDL_FreeSurface(surface_);
  renderer_ = nullptr;
  surface_ = nullptr;
  Create(width, height);
}

// Reads the surface directly instead of converting a whole copy. The pixel is copied out as one
// 32-bit value and unpacked through the surface's format, so byte order does not matter.
Color32 HeadlessRenderer::ReadPixel(int x, int y) {
  if (!surface_ || x < 0 || y < 0 || x >= surface_->w || y >= surface_->h) return {};
  Uint32 v;
  std::memcpy(&v, static_cast<const uint8_t*>(surface_->pixels) + static_cast<size_t>(y) * surface_->pitch + x * 4, 4);
  Color32 c;
  SDL_GetRGBA(v, surface_->format, &c.r, &c.g, &c.b, &c.a);
  return c;
}

SDL_Surface* HeadlessRenderer::Capture() {
  if (!surface_) return nullptr;
  // Returns a new surface that the caller must free. RGBA32 means red, green, blue, alpha in
  // memory on any machine, which is the layout Renderer::ReadPixel indexes.
  return SDL_ConvertSurfaceFormat(surface_, SDL_PIXELFORMAT_RGBA32, 0);
}

}  // namespace engine
