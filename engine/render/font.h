#pragma once
// Fonts through SDL2_ttf, one object per face and pixel size, with a chain
// of fallback faces for characters a font lacks (other scripts, emoji), and
// the text layout shared by the interface (preferred sizes, best fit,
// caret) and the renderers: rich-text runs, word wrapping, explicit line
// breaks. Not thread-safe: the main thread owns fonts.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math.h"

typedef struct _TTF_Font TTF_Font;

namespace engine {

// A font file tried for characters the game's own fonts lack.
struct FallbackFontFile {
  std::string path;
  bool color = false;  // draws its own colours (emoji): never tinted
};
// The fallback chain, in the order tried: faces of Debian's font packages
// (colour emoji, CJK, other scripts, symbols). Files that are not there
// are skipped.
const std::vector<FallbackFontFile>& DefaultFallbackFonts();
// Replaces the chain for fonts opened from now on.
void SetFallbackFonts(std::vector<FallbackFontFile> files);

class Font;
using FontPtr = std::shared_ptr<Font>;

class Font {
 public:
  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  // Opens a face from font-file bytes at a pixel size; null (one log
  // line) when the bytes are not a font.
  static std::shared_ptr<Font> FromBytes(std::shared_ptr<const std::vector<uint8_t>> bytes, int pixelSize,
                                         std::string name = {});

  int size() const { return size_; }
  int lineSkip() const;
  int ascent() const;
  int height() const;
  // Advance width of a UTF-8 text in pixels, each character in the face
  // that draws it.
  float Measure(std::string_view utf8) const;

  // A stretch of text drawn by one face: a fallback, or null for this font.
  struct Piece {
    FontPtr face;
    std::string_view text;
  };
  // Splits a text where the face that draws it changes: this font, or the
  // first fallback that has the character (this font when none has).
  std::vector<Piece> Split(std::string_view utf8) const;
  // What a face's pixels are scaled by to match the font it stands in for:
  // a bitmap emoji font opens only at its one size. 1 for outline faces.
  float drawScale() const { return drawScale_; }
  bool isColor() const { return color_; }
  TTF_Font* handle() const { return font_; }
  uint64_t id() const { return id_; }
  const std::string& name() const { return name_; }

 private:
  Font() = default;
  float MeasureOwn(std::string_view utf8) const;
  FontPtr FaceFor(uint32_t codepoint) const;  // null: this font
  std::shared_ptr<const std::vector<uint8_t>> bytes_;
  TTF_Font* font_ = nullptr;
  int size_ = 0;
  uint64_t id_ = 0;
  std::string name_;
  float drawScale_ = 1;
  bool color_ = false;
  // The chain's faces at this font's size, opened when first needed; an
  // entry stays null for a file that is missing.
  mutable std::vector<FontPtr> fallbacks_;
  mutable std::vector<bool> fallbackTried_;
};

// SDL2_ttf set-up (safe to call often); false when it cannot start.
bool EnsureFontEngine();

// ---- text layout ----------------------------------------------------------

enum class TextAnchor {
  UpperLeft,
  UpperCenter,
  UpperRight,
  MiddleLeft,
  MiddleCenter,
  MiddleRight,
  LowerLeft,
  LowerCenter,
  LowerRight,
};

struct TextRun {
  std::string text;
  // The fallback face that draws the run; null for the label's own font.
  FontPtr face;
  bool bold = false;
  bool hasColor = false;  // else the label's colour
  Color color;
  float x = 0;  // from the line's left edge
  float width = 0;
};

struct TextLine {
  std::vector<TextRun> runs;
  float width = 0;
};

struct TextLayout {
  std::vector<TextLine> lines;
  float width = 0;          // widest line
  float height = 0;         // all lines
  float lineHeight = 0;     // distance between baselines
  int fontSize = 0;         // the size used (best fit may shrink it)
  bool brokeWords = false;  // a word had to be split to fit the width
};

struct TextLayoutSettings {
  int fontSize = 14;
  bool bold = false;
  bool richText = true;
  float maxWidth = 0;  // <= 0: no wrapping
  float lineSpacing = 1;
};

// Fonts by boldness and pixel size.
using FontProvider = std::function<FontPtr(bool bold, int size)>;

// A styled piece of the source text, after rich-text tags are read.
struct TextSpan {
  std::string text;
  bool bold = false;
  bool hasColor = false;
  Color color;
};
// Reads `<color=#RRGGBB[AA]>`..`</color>` and `<b>`..`</b>`; anything
// else stays literal text.
std::vector<TextSpan> ParseRichText(std::string_view text, bool richText, bool bold);
// The text without its tags.
std::string StripRichText(std::string_view text);

TextLayout LayoutText(std::string_view text, const TextLayoutSettings& settings, const FontProvider& fonts);

// Largest size in [minSize, maxSize] whose layout fits the box (no word
// split, width and height within the box), wrapped at the box's width when
// `settings` wraps (maxWidth > 0); minSize when none does.
int BestFitSize(std::string_view text, TextLayoutSettings settings, Vec2 box, int minSize, int maxSize,
                const FontProvider& fonts);

// UTF-8 helpers.
size_t Utf8Length(std::string_view s);
// Byte offset of the code point with the given index (clamped to the end).
size_t Utf8Offset(std::string_view s, size_t codepointIndex);

}  // namespace engine
