#pragma once
// Rules of the levels the console makes or re-pictures: which words a level
// may have (the rules the content build and the game apply), the level as
// the game lays it out, when a publish dates the word table, the drafts
// turned into published rows, and the stored form of words and pictures.
// Knows nothing of requests.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/storage.h"

namespace server {

// Levels 1 to this one ship inside the game, pictures and all: read-only.
inline constexpr int kBuiltInLevels = 100;
// The letter buttons of a level; every letter of the answer is one of them.
inline constexpr size_t kPoolLetters = 12;
inline constexpr size_t kMinWordLetters = 3;

// The letters (code points, each as its UTF-8 text) of well-formed UTF-8.
std::vector<std::string> Letters(std::string_view text);

// Why `word` cannot be a level's answer in a language whose game alphabet
// (the letters its pools draw from, repeats allowed) is `alphabet`, or
// nullopt when it can: not UTF-8, a space or hyphen, a letter outside the
// alphabet, fewer than kMinWordLetters or more than kPoolLetters letters, or
// too few other letters in the alphabet to fill the pool with decoys.
std::optional<std::string> RefuseLevelWord(std::string_view word, std::string_view alphabet);

// A level as the game lays it out: a slot per letter of the answer and the
// pool of kPoolLetters buttons, the answer's letters at spread positions and
// decoys (each once, none of the answer's) around them. `seed` picks one of
// the layouts the game may show.
struct LevelLayout {
  size_t slots = 0;
  std::vector<std::string> pool;
};
LevelLayout PreviewLayout(std::string_view word, std::string_view alphabet, uint64_t seed);

// The time a publish at `now` gives the word table: later than the time it
// was served with (`served_modified`), so that its Last-Modified moves and
// the game's conditional request fetches it again, even twice in a second.
int64_t PublishTime(int64_t now, int64_t served_modified);

// The published rows of `drafts`: a draft of every language ("") gives a row
// per language of `languages` (codes), the others one row; all dated `at`;
// and their pictures by version.
struct Publication {
  std::vector<PublishedLevel> levels;
  std::map<std::string, std::string> pictures;  // version -> JPEG
};
Publication PublishedRows(const std::vector<LevelDraft>& drafts, const std::vector<std::string>& languages, int64_t at);

// The stored forms: words as a JSON object (code -> word), pictures as
// unpadded base64url. The readers give {} and "" for text they cannot read.
std::string WordsJson(const std::map<std::string, std::string>& words);
std::map<std::string, std::string> WordsFromJson(const std::string& text);
std::string PictureText(const std::string& jpeg);
std::string PictureFromText(const std::string& text);

}  // namespace server
