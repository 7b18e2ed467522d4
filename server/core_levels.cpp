/*
 * Checks and previews level words, and turns drafts into rows to publish. Letters cuts text into
 * code points, and both the check and the preview count and compare those instead of bytes. A full
 * preview relies on a word that passes RefuseLevelWord: its letters then fit the pool and enough
 * decoys remain to fill it. The functions share no state, so the same arguments give the same
 * result.
 */
#include "server/core_levels.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <random>

#include "server/content.h"
#include "server/crypto.h"
#include "server/utf8.h"

namespace server {

namespace {

// The distinct letters of an alphabet, in its order.
std::vector<std::string> DistinctLetters(std::string_view alphabet) {
  std::vector<std::string> out;
  for (auto& letter : Letters(alphabet)) {
    if (std::find(out.begin(), out.end(), letter) == out.end()) out.push_back(std::move(letter));
  }
  return out;
}

}  // namespace

// The lead byte alone gives the length of a letter: below 0x80 one byte, from 0xF0 four, from 0xE0
// three, otherwise two. Continuation bytes are not checked, so callers validate the text first.
// "aé" is 3 bytes and gives 2 letters.
std::vector<std::string> Letters(std::string_view text) {
  std::vector<std::string> out;
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const size_t n = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    out.emplace_back(text.substr(i, n));
    i += n;
  }
  return out;
}

std::optional<std::string> RefuseLevelWord(std::string_view word, std::string_view alphabet) {
  // Must come first, as Letters trusts the lead bytes.
  if (!IsValidUtf8(word)) return "it is not valid UTF-8";
  const std::vector<std::string> letters = Letters(word);
  if (letters.empty()) return "it is empty";
  const std::vector<std::string> known = DistinctLetters(alphabet);
  for (const auto& l : letters) {
    if (l == " " || l == "-" || l == "\t") return "it holds a space or hyphen";
    if (std::find(known.begin(), known.end(), l) == known.end()) {
      return "the letter \"" + l + "\" is not in the alphabet of the game's letter pool";
    }
  }
  if (letters.size() < kMinWordLetters) return "it has fewer than " + std::to_string(kMinWordLetters) + " letters";
  if (letters.size() > kPoolLetters) return "it has more than " + std::to_string(kPoolLetters) + " letters";
  const auto decoys = static_cast<size_t>(std::count_if(known.begin(), known.end(), [&](const std::string& l) {
    return std::find(letters.begin(), letters.end(), l) == letters.end();
  }));
  // The length check above keeps this subtraction from wrapping below zero. A repeated letter
  // takes a button each time: a word of 5 letters, 4 of them distinct, needs 7 decoys, so the
  // alphabet must hold at least 11 distinct letters.
  if (decoys < kPoolLetters - letters.size()) {
    return "it leaves " + std::to_string(decoys) + " other letters for the pool, which needs " +
           std::to_string(kPoolLetters - letters.size());
  }
  return std::nullopt;
}

LevelLayout PreviewLayout(std::string_view word, std::string_view alphabet, uint64_t seed) {
  const std::vector<std::string> letters = Letters(word);
  LevelLayout layout;
  layout.slots = letters.size();
  layout.pool.assign(kPoolLetters, "");
  std::vector<size_t> free;
  for (size_t i = 0; i < kPoolLetters; ++i) free.push_back(i);
  // The engine's sequence is fixed by the C++ standard, and the plain remainder keeps the picks
  // independent of the library, so a seed gives the same layout everywhere.
  std::mt19937_64 random(seed);
  for (size_t i = 0; i < letters.size() && !free.empty(); ++i) {
    const size_t at = static_cast<size_t>(random() % free.size());
    layout.pool[free[at]] = letters[i];
    // A used position leaves the list, so no two letters share a button; what remains is for the
    // decoys.
    free.erase(free.begin() + static_cast<std::ptrdiff_t>(at));
  }
  std::vector<std::string> decoys;
  for (auto& l : DistinctLetters(alphabet)) {
    if (std::find(letters.begin(), letters.end(), l) == letters.end()) decoys.push_back(std::move(l));
  }
  for (const size_t position : free) {
    if (decoys.empty()) break;
    const size_t at = static_cast<size_t>(random() % decoys.size());
    layout.pool[position] = decoys[at];
    decoys.erase(decoys.begin() + static_cast<std::ptrdiff_t>(at));
  }
  return layout;
}

// The larger of the two: served at 100 and published at 100 gives 101, published at 250 gives 250.
int64_t PublishTime(int64_t now, int64_t served_modified) { return std::max(now, served_modified + 1); }

Publication PublishedRows(const std::vector<LevelDraft>& drafts, const std::vector<std::string>& languages,
                          int64_t at) {
  Publication out;
  for (const auto& d : drafts) {
    std::array<std::string, 4> versions;
    for (size_t i = 0; i < 4; ++i) {
      versions[i] = PictureVersion(d.pictures[i]);
      // Keyed by version, so a picture used by several drafts or slots is kept once.
      out.pictures[versions[i]] = d.pictures[i];
    }
    for (const auto& code : languages) {
      if (!d.language.empty() && d.language != code) continue;
      const auto word = d.words.find(code);
      // A language the draft has no word for gets no row.
      if (word == d.words.end()) continue;
      out.levels.push_back(PublishedLevel{d.level, code, word->second, versions, at});
    }
  }
  return out;
}

std::string WordsJson(const std::map<std::string, std::string>& words) { return nlohmann::json(words).dump(); }

std::map<std::string, std::string> WordsFromJson(const std::string& text) {
  // Parsing without exceptions turns bad text into a value that is not an object, which gives the
  // empty map; entries that are not strings are dropped.
  const auto j = nlohmann::json::parse(text, nullptr, false);
  std::map<std::string, std::string> out;
  if (!j.is_object()) return out;
  for (const auto& [code, word] : j.items()) {
    if (word.is_string()) out[code] = word.get<std::string>();
  }
  return out;
}

std::string PictureText(const std::string& jpeg) { return Base64urlEncode(jpeg); }

std::string PictureFromText(const std::string& text) { return Base64urlDecode(text).value_or(""); }

}  // namespace server
