/*
 * Turns encoded images, SDL surfaces and raw pixels into textures that each hold one RGBA32
 * surface, and cuts sprites out of them. The static makers prepare a complete new surface first
 * and only then create a Texture and pass the surface to Adopt, so a failure returns null.
 * LoadImage takes the same path on an existing texture, which keeps its id but gets a higher
 * version.
 */
#include "engine/render/texture.h"

#include <SDL.h>
#include <SDL_image.h>

#include <atomic>
#include <cstring>

#include "engine/debug.h"

namespace engine {

namespace {
// Atomic, so textures made on different threads still get distinct ids.
std::atomic<uint64_t> g_nextTextureId{1};

// Gives back a new surface even when the format already matches, so the caller frees source and
// result separately.
SDL_Surface* ToRgba(SDL_Surface* s) {
  if (!s) return nullptr;
  if (s->format->format == SDL_PIXELFORMAT_RGBA32) return SDL_DuplicateSurface(s);
  return SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
}

SDL_Surface* Decode(const void* data, size_t size, std::string& error) {
  EnsureImageCodecs();
  if (!data || size == 0) {
    error = "no image bytes";
    return nullptr;
  }
  SDL_RWops* rw = SDL_RWFromConstMem(data, static_cast<int>(size));
  if (!rw) {
    error = SDL_GetError();
    return nullptr;
  }
  // The 1 makes SDL_image close rw itself, on failure too, so it must not be closed again here.
  SDL_Surface* decoded = IMG_Load_RW(rw, 1);
  if (!decoded) {
    error = IMG_GetError();
    if (error.empty()) error = "unknown image format";
    return nullptr;
  }
  SDL_Surface* rgba = ToRgba(decoded);
  SDL_FreeSurface(decoded);
  if (!rgba) error = SDL_GetError();
  return rgba;
}
}  // namespace

void EnsureImageCodecs() {
  // The static's initialiser runs on the first call only; later calls skip it.
  static bool done = [] {
    IMG_Init(IMG_INIT_JPG | IMG_INIT_PNG);
    return true;
  }();
  (void)done;
}

Texture::Texture() : id_(g_nextTextureId++) {}

Texture::~Texture() {
  if (surface_) SDL_FreeSurface(surface_);
}

// Takes ownership of a non-null surface and frees the old one, so pointers from surface() go
// stale. The version goes up with each swap: a new texture leaves its maker at 2.
void Texture::Adopt(SDL_Surface* rgba) {
  if (surface_) SDL_FreeSurface(surface_);
  surface_ = rgba;
  SDL_SetSurfaceBlendMode(surface_, SDL_BLENDMODE_BLEND);
  ++version_;
}

std::shared_ptr<Texture> Texture::FromBytes(const void* data, size_t size, std::string* error) {
  std::string why;
  SDL_Surface* s = Decode(data, size, why);
  if (!s) {
    Debug::LogError("Texture: could not decode image (" + why + ")");
    if (error) *error = why;
    return nullptr;
  }
  std::shared_ptr<Texture> t(new Texture());
  t->Adopt(s);
  return t;
}

std::shared_ptr<Texture> Texture::FromSurface(SDL_Surface* surface) {
  SDL_Surface* s = ToRgba(surface);
  if (!s) {
    Debug::LogError("Texture: could not copy surface");
    return nullptr;
  }
  std::shared_ptr<Texture> t(new Texture());
  t->Adopt(s);
  return t;
}

std::shared_ptr<Texture> Texture::FromRGBA(int width, int height, const uint8_t* rgba) {
  if (width <= 0 || height <= 0 || !rgba) {
    Debug::LogError("Texture: bad raw pixel size");
    return nullptr;
  }
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32);
  if (!s) return nullptr;
  // Copied row by row because SDL may pad rows: at width 3 the source advances 12 bytes per row,
  // the surface by its pitch.
  for (int y = 0; y < height; ++y)
    std::memcpy(static_cast<uint8_t*>(s->pixels) + static_cast<size_t>(y) * s->pitch,
                rgba + static_cast<size_t>(y) * width * 4, static_cast<size_t>(width) * 4);
  std::shared_ptr<Texture> t(new Texture());
  t->Adopt(s);
  return t;
}

std::shared_ptr<Texture> Texture::Solid(int width, int height, Color32 c) {
  if (width <= 0 || height <= 0) return nullptr;
  std::vector<uint8_t> px(static_cast<size_t>(width) * height * 4);
  for (size_t i = 0; i < px.size(); i += 4) {
    px[i] = c.r;
    px[i + 1] = c.g;
    px[i + 2] = c.b;
    px[i + 3] = c.a;
  }
  return FromRGBA(width, height, px.data());
}

bool Texture::LoadImage(const void* data, size_t size) {
  std::string why;
  // Decoded before the texture is touched, so a failure leaves pixels and version alone.
  SDL_Surface* s = Decode(data, size, why);
  if (!s) {
    Debug::LogError("Texture: could not decode image (" + why + ")");
    return false;
  }
  Adopt(s);
  return true;
}

int Texture::width() const { return surface_ ? surface_->w : 0; }
int Texture::height() const { return surface_ ? surface_->h : 0; }

Color32 Texture::GetPixel(int x, int y) const {
  if (!surface_ || x < 0 || y < 0 || x >= surface_->w || y >= surface_->h) return {};
  const uint8_t* p = static_cast<const uint8_t*>(surface_->pixels) + static_cast<size_t>(y) * surface_->pitch + x * 4;
  return {p[0], p[1], p[2], p[3]};
}

std::shared_ptr<Sprite> Sprite::Create(TexturePtr texture, Rect rect, SpriteBorder border) {
  auto s = std::make_shared<Sprite>();
  // One non-positive side replaces the whole rect, position included: {5, 5, 0, 10} on a 64x32
  // texture becomes {0, 0, 64, 32}.
  if (texture && (rect.width <= 0 || rect.height <= 0))
    rect = {0, 0, static_cast<float>(texture->width()), static_cast<float>(texture->height())};
  s->texture = std::move(texture);
  s->rect = rect;
  s->border = border;
  // Read through s->texture, since the parameter was moved from above.
  if (s->texture) s->name = s->texture->name;
  return s;
}

}  // namespace engine
