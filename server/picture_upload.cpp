/*
 * Turns an uploaded JPEG or PNG into a square JPEG of fixed size. PrepareLevelPicture checks the
 * file's length, picks a decoder by the leading bytes, and passes the pixels through SquareOf to
 * EncodeJpeg. Both decoders read the declared size first and hand it to RefuseSize before
 * reserving room for pixels. A refusal travels as the other alternative of the variant, carrying a
 * sentence to show.
 */
#include "server/picture_upload.h"

#include <png.h>
#include <turbojpeg.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

namespace server {

namespace {

// How the game's own pictures are encoded.
constexpr int kJpegQuality = 82;

// Decoded pixels, three bytes (RGB) each.
struct Pixels {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;
};
using Decoded = std::variant<Pixels, PictureRefusal>;

// substr cuts at the end of the file, so one shorter than the magic simply compares unequal.
bool StartsWith(std::string_view file, std::string_view magic) { return file.substr(0, magic.size()) == magic; }

// Refuses a declared size before any pixel is decoded.
std::optional<PictureRefusal> RefuseSize(long long width, long long height) {
  if (width < kMinPictureSide || height < kMinPictureSide) {
    return PictureRefusal{"The picture is " + std::to_string(width) + "x" + std::to_string(height) +
                          " pixels; each side needs at least " + std::to_string(kMinPictureSide) + "."};
  }
  // The long long parameters keep the product from overflowing: 65535 x 65535 is 4294836225, too
  // much for an int. Exactly 40000000 pixels, say 8000 x 5000, still passes.
  if (width * height > kMaxPicturePixels) {
    return PictureRefusal{"The picture is " + std::to_string(width) + "x" + std::to_string(height) +
                          " pixels, more than " + std::to_string(kMaxPicturePixels / 1'000'000) +
                          " megapixels. Make it smaller first."};
  }
  return std::nullopt;
}

// Lets TjHandle release the TurboJPEG handle on each way out, early refusals included.
struct TjFree {
  void operator()(void* handle) const { tjDestroy(handle); }
};
using TjHandle = std::unique_ptr<void, TjFree>;

Decoded DecodeJpeg(std::string_view file) {
  TjHandle tj(tjInitDecompress());
  if (!tj) return PictureRefusal{"The picture could not be read (out of memory)."};
  const auto* bytes = reinterpret_cast<const unsigned char*>(file.data());
  const auto size = static_cast<unsigned long>(file.size());
  int width = 0, height = 0, subsampling = 0, colorspace = 0;
  if (tjDecompressHeader3(tj.get(), bytes, size, &width, &height, &subsampling, &colorspace) != 0) {
    return PictureRefusal{"The JPEG file is damaged."};
  }
  if (auto refusal = RefuseSize(width, height)) return *refusal;
  // The smallest scale whose shorter side still covers the game's picture:
  // a large photo is decoded at a fraction of its pixels.
  int count = 0;
  const tjscalingfactor* factors = tjGetScalingFactors(&count);
  // Full size is the starting point, so a picture that no reduced scale can cover is decoded
  // whole.
  tjscalingfactor chosen{1, 1};
  for (int i = 0; i < count; ++i) {
    const tjscalingfactor f = factors[i];
    if (f.num > f.denom) continue;
    // Fractions are compared by cross-multiplying, which avoids rounding. With 1/2, 1/4 and 1/8 on
    // offer, a 4000x3000 photo gets 1/4: that leaves 1000x750, while 1/8 would leave a shorter
    // side of 375, below 512.
    if (std::min(TJSCALED(width, f), TJSCALED(height, f)) >= kPictureSide &&
        f.num * chosen.denom < chosen.num * f.denom) {
      chosen = f;
    }
  }
  Pixels p;
  p.width = TJSCALED(width, chosen);
  p.height = TJSCALED(height, chosen);
  p.rgb.resize(static_cast<size_t>(p.width) * static_cast<size_t>(p.height) * 3);
  // A pitch of 0 means rows without padding, which matches the size of rgb. Stopping on warnings
  // makes a truncated file fail, where TurboJPEG would otherwise fill in the rest; the scan limit
  // bounds the work a progressive file can ask for.
  if (tjDecompress2(tj.get(), bytes, size, p.rgb.data(), p.width, 0, p.height, TJPF_RGB,
                    TJFLAG_STOPONWARNING | TJFLAG_LIMITSCANS) != 0) {
    return PictureRefusal{"The JPEG file is damaged or cut short."};
  }
  return p;
}

Decoded DecodePng(std::string_view file) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) {
    return PictureRefusal{"The PNG file is damaged."};
  }
  if (auto refusal = RefuseSize(image.width, image.height)) {
    // libpng keeps its read state until finish_read or this call, so leaving early has to free it.
    png_image_free(&image);
    return *refusal;
  }
  // Must be set before PNG_IMAGE_SIZE, which works out the bytes per pixel from the format.
  image.format = PNG_FORMAT_RGB;
  Pixels p;
  p.width = static_cast<int>(image.width);
  p.height = static_cast<int>(image.height);
  p.rgb.resize(PNG_IMAGE_SIZE(image));
  // Transparent parts come out white, as on the game's own pictures.
  const png_color white{255, 255, 255};
  if (!png_image_finish_read(&image, &white, p.rgb.data(), 0, nullptr)) {
    png_image_free(&image);
    return PictureRefusal{"The PNG file is damaged or cut short."};
  }
  return p;
}

// The middle square of `in`, scaled to kPictureSide (each new pixel the mean
// of the old ones it covers).
Pixels SquareOf(const Pixels& in) {
  const int side = std::min(in.width, in.height);
  // A 1000x750 picture gives side 750, left 125 and top 0.
  const int left = (in.width - side) / 2, top = (in.height - side) / 2;
  Pixels out;
  out.width = out.height = kPictureSide;
  out.rgb.resize(static_cast<size_t>(kPictureSide) * kPictureSide * 3);
  const auto span = [side](int i) {
    // Neighbouring spans meet without gaps: for side 750, pixels 0, 1 and 2 cover 0-1, 1-2 and
    // 2-4, ends excluded. Below 512 a span can come out empty, so it is widened to one pixel and
    // source pixels repeat: side 64 uses each one 8 times across.
    const int begin = static_cast<int>(static_cast<long long>(i) * side / kPictureSide);
    const int end = static_cast<int>(static_cast<long long>(i + 1) * side / kPictureSide);
    return std::pair{begin, std::max(end, begin + 1)};
  };
  for (int y = 0; y < kPictureSide; ++y) {
    const auto [y0, y1] = span(y);
    for (int x = 0; x < kPictureSide; ++x) {
      const auto [x0, x1] = span(x);
      unsigned long sum[3] = {0, 0, 0};
      for (int sy = y0; sy < y1; ++sy) {
        const unsigned char* row = &in.rgb[(static_cast<size_t>(top + sy) * in.width + left) * 3];
        for (int sx = x0; sx < x1; ++sx) {
          for (int c = 0; c < 3; ++c) sum[c] += row[sx * 3 + c];
        }
      }
      const auto n = static_cast<unsigned long>((y1 - y0) * (x1 - x0));
      unsigned char* px = &out.rgb[(static_cast<size_t>(y) * kPictureSide + x) * 3];
      // Adding half of n rounds to the nearest value: a sum of 7 over 2 pixels gives 4, not 3.
      for (int c = 0; c < 3; ++c) px[c] = static_cast<unsigned char>((sum[c] + n / 2) / n);
    }
  }
  return out;
}

std::variant<std::string, PictureRefusal> EncodeJpeg(const Pixels& p) {
  TjHandle tj(tjInitCompress());
  if (!tj) return PictureRefusal{"The picture could not be stored (out of memory)."};
  unsigned char* jpeg = nullptr;
  unsigned long size = 0;
  // With a null pointer TurboJPEG allocates the output itself, so the buffer has to go back
  // through tjFree, on failure as well as after the copy.
  if (tjCompress2(tj.get(), p.rgb.data(), p.width, 0, p.height, TJPF_RGB, &jpeg, &size, TJSAMP_420, kJpegQuality, 0) !=
      0) {
    tjFree(jpeg);
    return PictureRefusal{"The picture could not be stored."};
  }
  std::string out(reinterpret_cast<const char*>(jpeg), size);
  tjFree(jpeg);
  return out;
}

}  // namespace

std::variant<std::string, PictureRefusal> PrepareLevelPicture(std::string_view file) {
  if (file.empty()) return PictureRefusal{"The file is empty."};
  if (file.size() > kMaxPictureFileBytes) {
    return PictureRefusal{"The file is larger than " + std::to_string(kMaxPictureFileBytes >> 20) + " MiB."};
  }
  Decoded decoded;
  // The content decides the format; no file name or declared type is consulted.
  if (StartsWith(file, "\xFF\xD8\xFF")) {
    decoded = DecodeJpeg(file);
  } else if (StartsWith(file, "\x89PNG\r\n\x1A\n")) {
    decoded = DecodePng(file);
  } else {
    return PictureRefusal{"The file is not a JPEG or PNG picture."};
  }
  if (auto* refusal = std::get_if<PictureRefusal>(&decoded)) return *refusal;
  return EncodeJpeg(SquareOf(std::get<Pixels>(decoded)));
}

}  // namespace server
