/*
 * Opens faces, picks the face for each character, and turns tagged text into measured lines.
 * LayoutText drives the path: ParseRichText makes styled spans, Tokenize cuts them into words,
 * spaces and breaks, and each token is measured, wrapped and appended as runs, split by
 * Font::Split where the face changes. BestFitSize repeats that whole layout at several sizes.
 * Fallback file bytes are shared process-wide through Chain(), while each Font caches its own
 * opened fallback faces at its own size.
 */
#include "engine/render/font.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <atomic>
#include <optional>

#include "engine/debug.h"

namespace engine {

namespace {
// Starts at 1, so 0 stays the id of a Font that FromBytes has not finished.
std::atomic<uint64_t> g_nextFontId{1};

struct FallbackChain {
  std::vector<FallbackFontFile> files = DefaultFallbackFonts();
  // Each file's bytes, read once; null when it could not be read.
  std::vector<std::shared_ptr<const std::vector<uint8_t>>> bytes;
  // Marks an attempt, not a success: read with null bytes means the file failed and is not tried
  // again.
  std::vector<bool> read;
};
FallbackChain& Chain() {
  static FallbackChain chain;
  return chain;
}

// The index must be below the chain's file count. The first call for a file reads it whole, and
// later calls from fonts of other sizes share the same buffer.
std::shared_ptr<const std::vector<uint8_t>> FallbackBytes(size_t index) {
  FallbackChain& chain = Chain();
  chain.bytes.resize(chain.files.size());
  chain.read.resize(chain.files.size());
  if (!chain.read[index]) {
    chain.read[index] = true;
    SDL_RWops* rw = SDL_RWFromFile(chain.files[index].path.c_str(), "rb");
    const Sint64 size = rw ? SDL_RWsize(rw) : -1;
    if (size > 0) {
      auto bytes = std::make_shared<std::vector<uint8_t>>(static_cast<size_t>(size));
      // A short read leaves the entry null, so a truncated buffer never reaches the font opener.
      if (SDL_RWread(rw, bytes->data(), 1, bytes->size()) == bytes->size()) chain.bytes[index] = std::move(bytes);
    }
    if (rw) SDL_RWclose(rw);
  }
  return chain.bytes[index];
}

bool IsAscii(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The code point starting at byte i of valid or invalid UTF-8 (an invalid
// byte stands for itself), and the index after it.
uint32_t DecodeAt(std::string_view s, size_t& i) {
  const auto c = static_cast<unsigned char>(s[i]);
  // The lead byte tells how many continuation bytes may follow. E2 82 AC: extra = 2, cp starts at
  // 0x2, becomes 0x82, then 0x20AC. The loop stops early at the end of the text or at a byte that
  // is no continuation, so i advances by at least one and the caller's loop ends.
  int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
  uint32_t cp = extra == 3 ? c & 0x07u : extra == 2 ? c & 0x0Fu : extra == 1 ? c & 0x1Fu : c;
  ++i;
  for (; extra > 0 && i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80; --extra, ++i)
    cp = (cp << 6) | (static_cast<unsigned char>(s[i]) & 0x3Fu);
  return cp;
}
}  // namespace

const std::vector<FallbackFontFile>& DefaultFallbackFonts() {
  static const std::vector<FallbackFontFile> files = [] {
    std::vector<FallbackFontFile> list = {
        {"/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf", true},
        {"/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", false},
    };
    for (const char* script : {"Arabic", "Hebrew", "Devanagari", "Bengali", "Tamil", "Thai", "Georgian", "Armenian",
                               "Ethiopic", "Symbols", "Symbols2", "Math"})
      list.push_back({std::string("/usr/share/fonts/truetype/noto/NotoSans") + script + "-Regular.ttf", false});
    return list;
  }();
  return files;
}

void SetFallbackFonts(std::vector<FallbackFontFile> files) {
  FallbackChain& chain = Chain();
  chain.files = std::move(files);
  // Both caches are indexed by position in the file list, so they are emptied with it; otherwise a
  // new path would get the bytes of the old file at that position.
  chain.bytes.clear();
  chain.read.clear();
}

bool EnsureFontEngine() {
  // The static runs its initialiser once, so a failed start is logged once and then remembered as
  // false. An SDL_ttf already started elsewhere is accepted as it is.
  static bool ok = [] {
    if (TTF_WasInit() || TTF_Init() == 0) return true;
    Debug::LogError(std::string("Font: SDL_ttf could not start (") + TTF_GetError() + ")");
    return false;
  }();
  return ok;
}

Font::~Font() {
  // This body runs before the members are destroyed, so the face closes while bytes_, which it
  // reads from, is still alive.
  if (font_) TTF_CloseFont(font_);
}

std::shared_ptr<Font> Font::FromBytes(std::shared_ptr<const std::vector<uint8_t>> bytes, int pixelSize,
                                      std::string name) {
  if (!EnsureFontEngine()) return nullptr;
  if (!bytes || bytes->empty() || pixelSize <= 0) {
    Debug::LogError("Font: no font bytes or bad size for '" + name + "'");
    return nullptr;
  }
  // SDL_RWFromConstMem does not copy, and the face goes on reading the buffer as glyphs are
  // needed. That is why the Font keeps a share in the bytes for its whole life.
  SDL_RWops* rw = SDL_RWFromConstMem(bytes->data(), static_cast<int>(bytes->size()));
  // The 1 hands the stream to SDL_ttf, which closes it with the face, and also when opening fails.
  TTF_Font* f = rw ? TTF_OpenFontRW(rw, 1, pixelSize) : nullptr;
  if (!f) {
    Debug::LogError("Font: could not open '" + name + "' (" + TTF_GetError() + ")");
    return nullptr;
  }
  TTF_SetFontHinting(f, TTF_HINTING_LIGHT);
  std::shared_ptr<Font> font(new Font());
  font->bytes_ = std::move(bytes);
  font->font_ = f;
  font->size_ = pixelSize;
  font->id_ = g_nextFontId++;
  font->name_ = std::move(name);
  return font;
}

int Font::lineSkip() const { return TTF_FontLineSkip(font_); }
int Font::ascent() const { return TTF_FontAscent(font_); }
int Font::height() const { return TTF_FontHeight(font_); }

float Font::MeasureOwn(std::string_view utf8) const {
  if (utf8.empty()) return 0;
  // SDL_ttf needs a terminated string, which a view into the middle of a text does not give.
  std::string s(utf8);
  int w = 0, h = 0;
  if (TTF_SizeUTF8(font_, s.c_str(), &w, &h) != 0) return 0;
  return static_cast<float>(w) * drawScale_;
}

float Font::Measure(std::string_view utf8) const {
  if (IsAscii(utf8)) return MeasureOwn(utf8);  // every font of the game has ASCII
  float width = 0;
  // Calls MeasureOwn rather than Measure on the fallback, so a fallback face never searches for
  // fallbacks of its own.
  for (const Piece& piece : Split(utf8)) width += (piece.face ? *piece.face : *this).MeasureOwn(piece.text);
  return width;
}

// Null covers two cases: this font has the glyph, or no face has it. Fallbacks are opened lazily
// in chain order, and the search stops at the first that provides the code point, so later files
// stay unopened until a character needs them.
FontPtr Font::FaceFor(uint32_t codepoint) const {
  if (codepoint < 0x80 || TTF_GlyphIsProvided32(font_, codepoint)) return nullptr;
  const auto& files = Chain().files;
  fallbacks_.resize(files.size());
  fallbackTried_.resize(files.size());
  for (size_t i = 0; i < files.size(); ++i) {
    if (!fallbackTried_[i]) {
      // Set before the attempt, so a missing or broken file costs one try per Font and not one per
      // character.
      fallbackTried_[i] = true;
      if (auto bytes = FallbackBytes(i)) {
        fallbacks_[i] = FromBytes(std::move(bytes), size_, files[i].path);
        if (FontPtr& face = fallbacks_[i]) {
          face->color_ = files[i].color;
          // A bitmap face opens at its own size, far from the one asked
          // for: its pixels are scaled to this font's height.
          const float ratio = static_cast<float>(height()) / static_cast<float>(std::max(1, face->height()));
          if (ratio < 0.67f) face->drawScale_ = ratio;
        }
      }
    }
    if (fallbacks_[i] && TTF_GlyphIsProvided32(fallbacks_[i]->font_, codepoint)) return fallbacks_[i];
  }
  return nullptr;
}

// The pieces are views into the argument, so its storage must outlive them. "Hi", an emoji and "!"
// give three pieces: this font, the emoji's face, this font again. Even an empty text gives one
// piece.
std::vector<Font::Piece> Font::Split(std::string_view utf8) const {
  if (IsAscii(utf8)) return {{nullptr, utf8}};
  std::vector<Piece> pieces;
  size_t start = 0, i = 0;
  FontPtr current;
  while (i < utf8.size()) {
    const size_t at = i;
    const uint32_t cp = DecodeAt(utf8, i);
    // Joiners, variation selectors and skin tones stay with the character
    // before them, so an emoji sequence reaches its face whole.
    const bool joins = cp == 0x200D || (cp >= 0xFE00 && cp <= 0xFE0F) || (cp >= 0x1F3FB && cp <= 0x1F3FF) ||
                       (cp >= 0xE0020 && cp <= 0xE007F);
    if (joins && at > 0) continue;
    FontPtr face = FaceFor(cp);
    // The piece before this character is closed only when the face changes; at > start skips an
    // empty piece when the very first character needs a fallback.
    if (face != current && at > start) {
      pieces.push_back({current, utf8.substr(start, at - start)});
      start = at;
    }
    current = std::move(face);
  }
  if (start < utf8.size()) pieces.push_back({current, utf8.substr(start)});
  return pieces;
}

// ---- UTF-8 ------------------------------------------------------------------

namespace {
bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }
// i must be below s.size(), as the first byte is stepped over unchecked.
size_t NextCodepoint(std::string_view s, size_t i) {
  ++i;
  while (i < s.size() && IsContinuation(static_cast<unsigned char>(s[i]))) ++i;
  return i;
}
}  // namespace

size_t Utf8Length(std::string_view s) {
  size_t n = 0;
  for (unsigned char c : s)
    if (!IsContinuation(c)) ++n;
  return n;
}

// For a text of one 1-byte, one 2-byte and one 3-byte character, index 2 gives offset 3, and index
// 9 stops at the end, 6.
size_t Utf8Offset(std::string_view s, size_t index) {
  size_t i = 0;
  while (index > 0 && i < s.size()) {
    i = NextCodepoint(s, i);
    --index;
  }
  return std::min(i, s.size());
}

// ---- rich text --------------------------------------------------------------

std::vector<TextSpan> ParseRichText(std::string_view text, bool richText, bool bold) {
  std::vector<TextSpan> spans;
  // Stacks and depth allow nesting: closing an inner colour brings back the outer one, and bold
  // lasts until its outermost tag closes.
  std::vector<Color> colors;
  int boldDepth = 0;
  std::string current;
  auto flush = [&] {
    if (current.empty()) return;
    TextSpan span;
    span.text = std::move(current);
    span.bold = bold || boldDepth > 0;
    span.hasColor = !colors.empty();
    if (span.hasColor) span.color = colors.back();
    spans.push_back(std::move(span));
    // A moved-from string has an unspecified value, so it is emptied before the next span collects
    // text.
    current.clear();
  };
  size_t i = 0;
  while (i < text.size()) {
    if (richText && text[i] == '<') {
      size_t close = text.find('>', i);
      if (close != std::string_view::npos) {
        std::string_view tag = text.substr(i + 1, close - i - 1);
        bool known = true;
        Color c;
        if (tag.starts_with("color=") && Color::TryParseHtml(tag.substr(6), c)) {
          flush();
          colors.push_back(c);
        } else if (tag == "/color" && !colors.empty()) {
          flush();
          colors.pop_back();
        } else if (tag == "b") {
          flush();
          ++boldDepth;
        } else if (tag == "/b" && boldDepth > 0) {
          flush();
          --boldDepth;
        } else {
          // Only the '<' becomes literal text and the scan resumes right after it, so a real tag
          // further on still counts. In "1 < 2 <b>x</b>" the first '<' pairs with the '>' of <b>,
          // is not recognised, and <b> is then read on its own.
          known = false;
        }
        if (known) {
          i = close + 1;
          continue;
        }
      }
    }
    current += text[i];
    ++i;
  }
  flush();
  return spans;
}

std::string StripRichText(std::string_view text) {
  std::string out;
  for (auto& s : ParseRichText(text, true, false)) out += s.text;
  return out;
}

// ---- layout -----------------------------------------------------------------

namespace {
// The span is an index into the list given to Tokenize. A token never crosses a span, so it has a
// single style.
struct Token {
  std::string text;
  size_t span;
  bool space;
  bool newline;
};

std::vector<Token> Tokenize(const std::vector<TextSpan>& spans) {
  std::vector<Token> tokens;
  for (size_t s = 0; s < spans.size(); ++s) {
    const std::string& t = spans[s].text;
    size_t i = 0;
    while (i < t.size()) {
      char c = t[i];
      if (c == '\n') {
        tokens.push_back({"", s, false, true});
        ++i;
      } else if (c == ' ' || c == '\t') {
        size_t j = i;
        while (j < t.size() && (t[j] == ' ' || t[j] == '\t')) ++j;
        // Each tab counts as one space, so a tab and a space become two.
        tokens.push_back({std::string(j - i, ' '), s, true, false});
        i = j;
      } else if (c == '\r') {
        // Carriage returns are dropped, so "\r\n" makes one line break.
        ++i;
      } else {
        size_t j = i;
        while (j < t.size() && t[j] != ' ' && t[j] != '\t' && t[j] != '\n' && t[j] != '\r') ++j;
        tokens.push_back({t.substr(i, j - i), s, false, false});
        i = j;
      }
    }
  }
  return tokens;
}
}  // namespace

// Without a font for the label's own weight the result has no lines and zero size. Otherwise there
// is at least one line, so lines.back() is valid throughout and an empty text is still one font
// height tall.
TextLayout LayoutText(std::string_view text, const TextLayoutSettings& settings, const FontProvider& fonts) {
  TextLayout layout;
  layout.fontSize = settings.fontSize;
  FontPtr regular = fonts(settings.bold, settings.fontSize);
  if (!regular) return layout;
  FontPtr boldFont;
  auto fontFor = [&](bool b) -> const Font& {
    if (b == settings.bold) return *regular;
    // Despite its name this holds the weight opposite to the label's, fetched when a span first
    // needs it. If the provider has none, the label's own font stands in.
    if (!boldFont) boldFont = fonts(b, settings.fontSize);
    return boldFont ? *boldFont : *regular;
  };
  layout.lineHeight = static_cast<float>(regular->lineSkip()) * settings.lineSpacing;

  auto spans = ParseRichText(text, settings.richText, settings.bold);
  auto tokens = Tokenize(spans);
  const float maxWidth = settings.maxWidth;

  layout.lines.emplace_back();
  // Adds a piece drawn by one face to the line, joined to the last run
  // when it looks the same.
  auto appendFace = [&](std::string_view piece, FontPtr face, size_t spanIndex, std::optional<float> width) {
    TextLine& line = layout.lines.back();
    const TextSpan& span = spans[spanIndex];
    const Font& font = fontFor(span.bold);
    if (!line.runs.empty()) {
      TextRun& last = line.runs.back();
      // A colour is compared only when the span has one; without it the label's colour applies to
      // both.
      if (last.face == face && last.bold == span.bold && last.hasColor == span.hasColor &&
          (!span.hasColor || last.color == span.color)) {
        last.text += piece;
        // Re-measure the joined run so kerning across the seam counts.
        last.width = font.Measure(last.text);
        line.width = last.x + last.width;
        return;
      }
    }
    TextRun run;
    run.text = piece;
    run.face = std::move(face);
    run.bold = span.bold;
    run.hasColor = span.hasColor;
    run.color = span.color;
    run.x = line.width;
    run.width = width ? *width : font.Measure(run.text);
    line.width += run.width;
    line.runs.push_back(std::move(run));
  };
  auto append = [&](const std::string& piece, size_t spanIndex, float width) {
    auto pieces = fontFor(spans[spanIndex].bold).Split(piece);
    // One face draws the whole token, so the width measured for wrapping is reused. Several pieces
    // pass no width and are measured one by one.
    if (pieces.size() == 1) return appendFace(piece, std::move(pieces[0].face), spanIndex, width);
    for (Font::Piece& p : pieces) appendFace(p.text, std::move(p.face), spanIndex, std::nullopt);
  };
  auto newLine = [&] { layout.lines.emplace_back(); };

  for (size_t k = 0; k < tokens.size(); ++k) {
    const Token& tok = tokens[k];
    if (tok.newline) {
      newLine();
      continue;
    }
    const Font& f = fontFor(spans[tok.span].bold);
    float w = f.Measure(tok.text);
    TextLine& line = layout.lines.back();
    if (tok.space) {
      // Spaces at a wrap point vanish; elsewhere they count.
      if (maxWidth > 0 && line.width + w > maxWidth) {
        newLine();
        continue;
      }
      // Drops spaces that would start a wrapped line. Those after an explicit break, or on the
      // first line, stay as indentation.
      if (maxWidth > 0 && line.runs.empty() && layout.lines.size() > 1 && k > 0 && !tokens[k - 1].newline) continue;
      append(tok.text, tok.span, w);
      continue;
    }
    // The 0.01 absorbs float rounding, so a word that fits exactly is not wrapped.
    if (maxWidth <= 0 || line.width + w <= maxWidth + 0.01f) {
      append(tok.text, tok.span, w);
      continue;
    }
    if (!line.runs.empty()) {
      // Drop trailing spaces of the full line, then wrap.
      TextRun& last = line.runs.back();
      while (!last.text.empty() && last.text.back() == ' ') last.text.pop_back();
      last.width = fontFor(last.bold).Measure(last.text);
      line.width = last.x + last.width;
      newLine();
    }
    if (w <= maxWidth + 0.01f) {
      append(tok.text, tok.span, w);
      continue;
    }
    // A word wider than the box: split it between code points.
    layout.brokeWords = true;
    std::string_view rest = tok.text;
    while (!rest.empty()) {
      size_t take = 0, next = 0;
      while (next < rest.size()) {
        size_t n = next + 1;
        while (n < rest.size() && IsContinuation(static_cast<unsigned char>(rest[n]))) ++n;
        // The first code point is taken even when it is too wide, so each pass shortens the rest
        // and the loop ends. With maxWidth 25 and letters 10 wide, "abcde" becomes "ab", "cd" and
        // "e", and the text that follows continues after "e".
        if (take > 0 && f.Measure(rest.substr(0, n)) > maxWidth) break;
        take = next = n;
      }
      std::string piece(rest.substr(0, take));
      append(piece, tok.span, f.Measure(piece));
      rest.remove_prefix(take);
      if (!rest.empty()) newLine();
    }
  }
  // Trailing spaces do not widen a line.
  for (auto& line : layout.lines) {
    if (line.runs.empty()) continue;
    TextRun& last = line.runs.back();
    size_t end = last.text.find_last_not_of(' ');
    if (end == std::string::npos) {
      // The last run was all spaces, so the line now ends where the run before it ends.
      line.runs.pop_back();
      line.width = line.runs.empty() ? 0 : line.runs.back().x + line.runs.back().width;
    } else if (end + 1 < last.text.size()) {
      last.text.resize(end + 1);
      last.width = fontFor(last.bold).Measure(last.text);
      line.width = last.x + last.width;
    }
    layout.width = std::max(layout.width, line.width);
  }
  // Three lines at a line height of 20 with a font 18 high give 2 * 20 + 18 = 58: the last line
  // counts its own height, not a full step.
  const float fontHeight = static_cast<float>(regular->height());
  layout.height =
      layout.lines.empty() ? 0 : layout.lineHeight * static_cast<float>(layout.lines.size() - 1) + fontHeight;
  return layout;
}

// A binary search, which relies on text that fits at one size also fitting at smaller ones. For 10
// to 20 with 15 the largest that fits: 20 fails, 14 fits, 17 fails, 15 fits, 16 fails, result 15.
// Each probe asks the provider for a font of that size and lays out the whole text.
int BestFitSize(std::string_view text, TextLayoutSettings settings, Vec2 box, int minSize, int maxSize,
                const FontProvider& fonts) {
  minSize = std::max(1, minSize);
  maxSize = std::max(minSize, maxSize);
  // Wrapping as the label wraps: a label that keeps one line must fit its
  // width on that line.
  if (settings.maxWidth > 0) settings.maxWidth = box.x;
  auto fits = [&](int size) {
    settings.fontSize = size;
    TextLayout l = LayoutText(text, settings, fonts);
    // Half a pixel of slack lets sizes through that overshoot the box only by rounding.
    return !l.brokeWords && l.width <= box.x + 0.5f && l.height <= box.y + 0.5f;
  };
  if (fits(maxSize)) return maxSize;
  int lo = minSize, hi = maxSize - 1, best = minSize;
  while (lo <= hi) {
    int mid = (lo + hi) / 2;
    if (fits(mid)) {
      best = mid;
      lo = mid + 1;
    } else {
      hi = mid - 1;
    }
  }
  return best;
}

}  // namespace engine
