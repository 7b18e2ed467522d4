#pragma once
// Textures and sprites. A texture keeps its pixels on the CPU (an RGBA
// surface) so that any renderer can upload and draw it; renderers keep
// their own uploaded copies and refresh them when the version changes.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/math.h"

struct SDL_Surface;

namespace engine {

struct Color32 {
  uint8_t r = 0, g = 0, b = 0, a = 0;
  constexpr bool operator==(const Color32&) const = default;
};

class Texture {
 public:
  ~Texture();
  Texture(const Texture&) = delete;
  Texture& operator=(const Texture&) = delete;

  // Decodes JPEG or PNG bytes. Null (with a log line and `error` set)
  // when the bytes are not an image.
  static std::shared_ptr<Texture> FromBytes(const void* data, size_t size, std::string* error = nullptr);
  static std::shared_ptr<Texture> FromBytes(const std::vector<uint8_t>& bytes, std::string* error = nullptr) {
    return FromBytes(bytes.data(), bytes.size(), error);
  }
  // Copies the surface (any format).
  static std::shared_ptr<Texture> FromSurface(SDL_Surface* surface);
  // Raw pixels, 4 bytes per pixel in R, G, B, A order, rows top to bottom.
  static std::shared_ptr<Texture> FromRGBA(int width, int height, const uint8_t* rgba);
  static std::shared_ptr<Texture> Solid(int width, int height, Color32 color);

  // Replaces the pixels with decoded image bytes; false (texture kept
  // as it was, one log line) when the bytes are not an image.
  [[nodiscard]] bool LoadImage(const void* data, size_t size);

  int width() const;
  int height() const;
  Color32 GetPixel(int x, int y) const;  // transparent outside
  SDL_Surface* surface() const { return surface_; }
  uint64_t id() const { return id_; }
  uint64_t version() const { return version_; }
  void MarkChanged() { ++version_; }

  std::string name;
  bool filterLinear = true;

 private:
  Texture();
  void Adopt(SDL_Surface* rgba);
  SDL_Surface* surface_ = nullptr;
  uint64_t id_;
  uint64_t version_ = 1;
};

using TexturePtr = std::shared_ptr<Texture>;

// Border of a sliced sprite in texture pixels.
struct SpriteBorder {
  float left = 0, bottom = 0, right = 0, top = 0;
  bool IsZero() const { return left == 0 && bottom == 0 && right == 0 && top == 0; }
};

// A part of a texture: a rect in texture pixels (origin top-left) and a
// border for nine-slice drawing.
class Sprite {
 public:
  // The whole texture when `rect` is empty.
  static std::shared_ptr<Sprite> Create(TexturePtr texture, Rect rect = {}, SpriteBorder border = {});

  TexturePtr texture;
  Rect rect;
  SpriteBorder border;
  float pixelsPerUnit = 1;  // texture pixels per canvas unit
  std::string name;
};

using SpritePtr = std::shared_ptr<Sprite>;

// One-time SDL_image set-up (safe to call often).
void EnsureImageCodecs();

}  // namespace engine
