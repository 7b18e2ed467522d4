/*
 * Resolves resource paths to files through the manifest and keeps what was read or decoded in one
 * shared Store. A typed loader asks FileOf for the file, looks in its own cache, and on a miss
 * takes the bytes from ReadFile and decodes them. SetRoot has to come first, since without a
 * manifest no path resolves.
 */
#include "engine/resources.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <unordered_map>

#include "engine/audio.h"
#include "engine/debug.h"

namespace engine {

namespace {
// The caches are keyed by file rather than by path, so two paths naming one file get the same
// object. The two bad sets remember failures, which keeps a broken file from being tried and
// logged again on each request.
struct Store {
  std::string root;
  std::unordered_map<std::string, std::string> manifest;  // resource path -> file
  // The transparent std::less lets a string_view be looked up without building a string.
  std::set<std::string, std::less<>> reportedMissing;
  std::unordered_map<std::string, Resources::Bytes> bytes;  // by file
  std::unordered_map<std::string, TexturePtr> textures;     // by file
  std::unordered_map<std::string, SpritePtr> sprites;       // by file
  std::unordered_map<std::string, AudioClipPtr> clips;      // by file
  std::map<std::pair<std::string, int>, FontPtr> fonts;     // by file and size
  std::set<std::string> badFiles;                           // cannot be read
  std::set<std::string> badImages;                          // read, but not an image
  int reads = 0;
};

Store& S() {
  static Store s;
  return s;
}

// The manifest's file for a path, or null (logged once per path).
const std::string* FileOf(std::string_view path) {
  Store& s = S();
  auto it = s.manifest.find(std::string(path));
  // The pointer goes into the manifest and is good until SetRoot or Clear replaces it.
  if (it != s.manifest.end()) return &it->second;
  if (!s.reportedMissing.contains(path)) {
    s.reportedMissing.emplace(path);
    Debug::LogError("Resources: no resource at path '" + std::string(path) + "'");
  }
  return nullptr;
}

// Returns the cached bytes, or null for a file that failed to open before. An empty file is not a
// failure: it gives a non-null pointer to an empty vector.
Resources::Bytes ReadFile(const std::string& file) {
  Store& s = S();
  if (auto it = s.bytes.find(file); it != s.bytes.end()) return it->second;
  if (s.badFiles.contains(file)) return nullptr;
  std::filesystem::path full = std::filesystem::path(s.root) / file;
  std::ifstream in(full, std::ios::binary);
  if (!in) {
    s.badFiles.insert(file);
    Debug::LogError("Resources: cannot read file '" + file + "'");
    return nullptr;
  }
  auto data =
      std::make_shared<std::vector<uint8_t>>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ++s.reads;
  s.bytes[file] = data;
  return data;
}
}  // namespace

// Everything cached under the earlier root is dropped first. After a failure root() already gives
// the new folder, but the manifest is empty and Exists is false for every path.
bool Resources::SetRoot(const std::string& dir) {
  Clear();
  Store& s = S();
  s.root = dir;
  std::ifstream in(std::filesystem::path(dir) / "manifest.json");
  if (!in) {
    Debug::LogError("Resources: no manifest.json in the assets folder");
    return false;
  }
  std::stringstream text;
  text << in.rdbuf();
  // The last argument turns exceptions off, so malformed text comes back as a discarded value.
  auto json = nlohmann::json::parse(text.str(), nullptr, false);
  if (json.is_discarded() || !json.is_object()) {
    Debug::LogError("Resources: manifest.json is not a JSON object");
    return false;
  }
  for (auto& [key, value] : json.items()) {
    if (!value.is_string()) {
      // One bad entry is skipped and the others still load.
      Debug::LogWarning("Resources: manifest entry '" + key + "' is not a file name");
      continue;
    }
    s.manifest[key] = value.get<std::string>();
  }
  return true;
}

const std::string& Resources::root() { return S().root; }

bool Resources::Exists(std::string_view path) { return S().manifest.contains(std::string(path)); }

// The text is a copy, so erasing the mark leaves the cached bytes as they were.
std::optional<std::string> Resources::LoadText(std::string_view path) {
  auto bytes = LoadBytes(path);
  if (!bytes) return std::nullopt;
  std::string text(bytes->begin(), bytes->end());
  // A byte-order mark is not part of the text.
  if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
  return text;
}

Resources::Bytes Resources::LoadBytes(std::string_view path) {
  const std::string* file = FileOf(path);
  return file ? ReadFile(*file) : nullptr;
}

// Null can mean an unknown path, an unreadable file or bytes that do not decode. The last case is
// recorded in badImages, because the bytes themselves stay cached and would otherwise be decoded
// again.
TexturePtr Resources::LoadTexture(std::string_view path) {
  const std::string* file = FileOf(path);
  if (!file) return nullptr;
  Store& s = S();
  if (auto it = s.textures.find(*file); it != s.textures.end()) return it->second;
  if (s.badImages.contains(*file)) return nullptr;
  auto bytes = ReadFile(*file);
  if (!bytes) return nullptr;
  auto texture = Texture::FromBytes(*bytes);
  if (!texture) {
    Debug::LogError("Resources: '" + std::string(path) + "' is not an image");
    s.badImages.insert(*file);
    return nullptr;
  }
  // The name comes from the first path that loaded the file; a later path sharing that file gets
  // the texture under the earlier name.
  texture->name = std::string(path);
  s.textures[*file] = texture;
  return texture;
}

// Goes through LoadTexture, so the sprite shares the cached texture and a failure is logged there.
SpritePtr Resources::LoadSprite(std::string_view path) {
  const std::string* file = FileOf(path);
  if (!file) return nullptr;
  Store& s = S();
  if (auto it = s.sprites.find(*file); it != s.sprites.end()) return it->second;
  auto texture = LoadTexture(path);
  if (!texture) return nullptr;
  auto sprite = Sprite::Create(texture);
  sprite->name = std::string(path);
  s.sprites[*file] = sprite;
  return sprite;
}

FontPtr Resources::LoadFont(std::string_view path, int pixelSize) {
  const std::string* file = FileOf(path);
  if (!file || pixelSize <= 0) return nullptr;
  Store& s = S();
  // Size is part of the key: one file asked for at 24 and 32 gives two fonts made from a single
  // read.
  auto key = std::make_pair(*file, pixelSize);
  // The stored value may be null, from an earlier failure at this size.
  if (auto it = s.fonts.find(key); it != s.fonts.end()) return it->second;
  auto bytes = ReadFile(*file);
  if (!bytes) return nullptr;
  auto font = Font::FromBytes(bytes, pixelSize, std::string(path));
  s.fonts[key] = font;  // a failure is remembered too
  return font;
}

AudioClipPtr Resources::LoadAudioClip(std::string_view path) {
  const std::string* file = FileOf(path);
  if (!file) return nullptr;
  Store& s = S();
  if (auto it = s.clips.find(*file); it != s.clips.end()) return it->second;
  auto bytes = ReadFile(*file);
  if (!bytes) return nullptr;
  auto clip = AudioClip::FromBytes(bytes, std::string(path));
  if (clip) s.clips[*file] = clip;
  return clip;
}

int Resources::fileReads() { return S().reads; }

// Also resets the read count and the remembered failures, so missing paths are logged again.
// Objects that callers still hold stay alive through their shared pointers.
void Resources::Clear() {
  Store& s = S();
  s = Store{};
}

}  // namespace engine
