#pragma once
// A picture an operator uploads for a level: a JPEG or PNG file, checked
// (its declared size read before anything is decoded, so that a small file
// declaring a huge image is refused without the memory it would take),
// cropped to a square from its middle, scaled to the game's picture size and
// encoded again as JPEG. Knows nothing of requests.
#include <string>
#include <string_view>
#include <variant>

namespace server {

// The side of the game's square pictures, in pixels.
inline constexpr int kPictureSide = 512;
// The largest file one picture may be.
inline constexpr size_t kMaxPictureFileBytes = 8u << 20;
// The most pixels an uploaded picture may declare (a JPEG is decoded at a
// reduced scale, a PNG whole).
inline constexpr long long kMaxPicturePixels = 40'000'000;
// The smallest side an uploaded picture may have.
inline constexpr int kMinPictureSide = 64;

// The new JPEG's bytes, or why the file was refused (a sentence for the
// operator).
struct PictureRefusal {
  std::string reason;
};
std::variant<std::string, PictureRefusal> PrepareLevelPicture(std::string_view file);

}  // namespace server
