#pragma once
// Built-in resources by path ("Localization/English", "Fonts/Regular"),
// resolved through the manifest.json of the assets folder: a JSON object
// from resource path to a file relative to that folder. Many paths may
// share one file; each file is read and decoded once and then cached.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/render/font.h"
#include "engine/render/texture.h"

namespace engine {

class AudioClip;

class Resources {
 public:
  using Bytes = std::shared_ptr<const std::vector<uint8_t>>;

  // Reads dir/manifest.json; false (one log line) when it is missing or
  // malformed, leaving no resources.
  static bool SetRoot(const std::string& dir);
  static const std::string& root();

  static bool Exists(std::string_view path);
  // Each returns null / nullopt for a path the manifest does not have (a
  // log line the first time per path) or a file that cannot be read.
  [[nodiscard]] static std::optional<std::string> LoadText(std::string_view path);
  static Bytes LoadBytes(std::string_view path);
  static TexturePtr LoadTexture(std::string_view path);
  static SpritePtr LoadSprite(std::string_view path);
  static FontPtr LoadFont(std::string_view path, int pixelSize);
  static std::shared_ptr<AudioClip> LoadAudioClip(std::string_view path);

  // How many files have been read from disk (each only once).
  static int fileReads();
  // Forgets the manifest and every cached resource.
  static void Clear();
};

}  // namespace engine
