/*
 * Builds the console's level pages and carries a level from form to draft to published content. A
 * form is checked completely before its draft is stored; publishing turns the drafts into level
 * rows, stores them against the revision that the operator's page was made with, and then calls
 * reload_ so that the service takes them up. A draft with an empty language is a new level for
 * every language, while one with a language renews a single level in that language. Handlers that
 * need the content keep one copy of it in a local, because the languages and pictures they use are
 * pointers into it. Refusals are thrown as ApiError.
 */
#include "server/console_levels.h"

#include <algorithm>
#include <functional>
#include <variant>

#include "server/api_common.h"
#include "server/core_levels.h"
#include "server/parse_number.h"
#include "server/picture_upload.h"

namespace server {

namespace {

constexpr int kLevelsPerPage = 50;
// Roomier than the form's maxlength of 64: 64 UTF-16 units take at most 192 bytes in UTF-8, so a
// word the browser lets through always fits.
constexpr size_t kMaxWordBytes = 256;
constexpr size_t kMaxSearchBytes = 64;

// Edit writes the form with these names and CheckedPictures reads them back, so both have to use
// this function. Indexes run from 0 to 3, while labels and messages count pictures from 1.
std::string PictureField(size_t index) { return "picture_" + std::to_string(index); }
std::string WordField(const Language& l) { return "word_" + l.code; }

// The result is already escaped for an HTML attribute, with &amp; between the fields. It is not
// fit for a Redirect, which needs a plain &.
std::string PictureAddress(const std::string& language, int level, size_t index, bool draft) {
  return "/levels/picture?language=" + HtmlEscape(language) + "&amp;level=" + std::to_string(level) +
         "&amp;index=" + std::to_string(index) + (draft ? "&amp;draft=1" : "");
}

// Four pictures as the game's tiles stand, two by two.
std::string PictureGrid(const std::string& language, int level, bool draft, std::string_view css) {
  std::string html = "<div class=\"" + std::string(css) + "\">";
  for (size_t i = 0; i < 4; ++i) {
    html += "<img src=\"" + PictureAddress(language, level, i, draft) + "\" alt=\"picture " + std::to_string(i + 1) +
            "\" loading=\"lazy\">";
  }
  return html + "</div>";
}

// A language can be in the content without a column in the word table (word_column below 0); it
// has no level words, so it is refused like an unknown one. The reference points into `content`.
const Language& KnownLanguage(const Content& content, const std::string& code) {
  const Language* l = content.FindLanguage(code);
  if (!l || l->word_column < 0) throw ApiError{400, "There is no language " + code + " in the word table."};
  return *l;
}

// The level whose word `word` is in `lang`, other than `level`; 0 when none.
int LevelWithWord(const Content& content, const Language& lang, int level, const std::string& word) {
  // Walks all rows. A row whose first cell is not a number, such as a heading, is passed over, and
  // so is `level` itself, so that a level can keep its word when it gets new pictures.
  for (const auto& row : content.WordsRows()) {
    const auto n = row.empty() ? std::nullopt : ParseNumber<int>(row[0]);
    if (n && *n != level && content.LevelWord(lang, *n) == word) return *n;
  }
  return 0;
}

// The word of `lang` the form sends, checked by the rules the game plays by;
// no other level has it, published or drafted (`drafts`).
std::string CheckedWord(const Request& req, const Content& content, const std::vector<LevelDraft>& drafts,
                        const Language& lang, int level) {
  // Asked first so that the refusal names the language: the form for a new level has one word
  // field per language.
  if (!req.Param(WordField(lang))) throw ApiError{400, "The " + lang.name + " word is missing."};
  const std::string word = Field(req, WordField(lang).c_str(), kMaxWordBytes);
  const std::string what = "The " + lang.name + " word \"" + word + "\"";
  // Without an alphabet RefuseLevelWord has nothing to check the letters against, so the word is
  // refused rather than let through.
  if (lang.alphabet.empty()) {
    throw ApiError{400, "The content folder has no alphabet for " + lang.name + ", so no word of it can be checked."};
  }
  if (auto reason = RefuseLevelWord(word, lang.alphabet)) throw ApiError{400, what + " is refused: " + *reason + "."};
  if (const int other = LevelWithWord(content, lang, level, word)) {
    throw ApiError{400, what + " is already the word of level " + std::to_string(other) + "."};
  }
  // Drafts are not in the word table yet, so they need a search of their own. The level's own
  // drafts do not count: saving level 130 again with its drafted word passes, while the same word
  // in a draft of level 131 is refused. Only the word in the same language is compared.
  for (const auto& d : drafts) {
    const auto drafted = d.words.find(lang.code);
    if (d.level != level && drafted != d.words.end() && drafted->second == word) {
      throw ApiError{400, what + " is already the word of the draft of level " + std::to_string(d.level) + "."};
    }
  }
  return word;
}

// The four uploaded pictures, each prepared for the game.
std::array<std::string, 4> CheckedPictures(const Request& req) {
  std::array<std::string, 4> out;
  for (size_t i = 0; i < 4; ++i) {
    const std::string* file = req.Param(PictureField(i));
    if (!file || file->empty()) throw ApiError{400, "Picture " + std::to_string(i + 1) + " is missing."};
    // Gives either a refusal or the prepared bytes. The draft keeps the prepared bytes, not the
    // uploaded file, and the first picture refused ends the whole save.
    auto prepared = PrepareLevelPicture(*file);
    if (auto* refusal = std::get_if<PictureRefusal>(&prepared)) {
      throw ApiError{400, "Picture " + std::to_string(i + 1) + " is refused: " + refusal->reason};
    }
    out[i] = std::move(std::get<std::string>(prepared));
  }
  return out;
}

// The level a form asks new pictures for: one above those built into the
// game, in the word table.
int EditableLevel(const Request& req, const Content& content) {
  // The full int32 range is accepted so that the cast loses nothing and zero or a negative number
  // gets the refusal below, which names the read-only levels.
  const int level = static_cast<int>(IntField(req, "level", INT32_MIN, INT32_MAX));
  if (level <= kBuiltInLevels) {
    throw ApiError{400, "Levels 1 to " + std::to_string(kBuiltInLevels) +
                            " ship inside the game with their pictures: they are read-only."};
  }
  if (level > content.LastLevel()) {
    throw ApiError{400, "There is no level " + std::to_string(level) + " yet: add it as a new level."};
  }
  return level;
}

// The number a new level gets: after the word table's last and after
// every draft.
int NextLevel(const Content& content, const std::vector<LevelDraft>& drafts) {
  // With a word table ending at 120 and drafts for 121 and 122, the new level is 123. Counting the
  // drafts keeps two drafted new levels from sharing a number; kBuiltInLevels is the floor when
  // the table ends below it.
  int last = std::max(content.LastLevel(), kBuiltInLevels);
  for (const auto& d : drafts) last = std::max(last, d.level);
  return last + 1;
}

// Both parts must match exactly, so the empty language finds only the draft of a new level. The
// pointer points into `drafts`, which the caller has to keep.
const LevelDraft* FindDraft(const std::vector<LevelDraft>& drafts, int level, const std::string& language) {
  for (const auto& d : drafts) {
    if (d.level == level && d.language == language) return &d;
  }
  return nullptr;
}

// Gives "level 130 (en)" or "level 131 (new, every language)". The same text goes into the pages
// and the audit log and is not escaped here, so pages have to escape it.
std::string DraftName(const LevelDraft& d) {
  return "level " + std::to_string(d.level) + (d.language.empty() ? " (new, every language)" : " (" + d.language + ")");
}

// For a new level this ends in an empty "language=", which Draft reads as the empty language
// again.
std::string DraftAddress(const LevelDraft& d) {
  return "/levels/draft?level=" + std::to_string(d.level) + "&amp;language=" + HtmlEscape(d.language);
}

// What the audit log keeps of a level in one language: its word and its
// pictures' versions.
std::string LevelSummary(const std::string& word, const std::array<std::string, 4>& versions) {
  nlohmann::ordered_json j;
  j["word"] = word;
  j["pictures"] = versions;
  return j.dump();
}

// Escapes the text itself, so callers pass it plain. An empty text gives no element at all.
std::string Notice(std::string_view text) {
  return text.empty() ? "" : "<p class=\"notice\" role=\"status\">" + HtmlEscape(text) + "</p>";
}

// The level laid out as the game shows it in `lang`.
std::string Preview(const Language& lang, const std::string& word, int level, bool draft,
                    std::string_view picture_lang) {
  // The seed depends only on the level and the language, so reloading the page shows the same
  // letters and English differs from other languages at the same level. std::hash has to repeat
  // its values only within one run of the program, so the layout may change after a restart.
  const LevelLayout layout =
      PreviewLayout(word, lang.alphabet, static_cast<uint64_t>(level) * 131 + std::hash<std::string>{}(lang.code));
  std::string html = "<figure class=\"preview\"><figcaption>" + HtmlEscape(lang.name) + ": <strong>" +
                     HtmlEscape(word) + "</strong></figcaption>" +
                     PictureGrid(std::string(picture_lang), level, draft, "tiles") + "<div class=\"slots\">";
  for (size_t i = 0; i < layout.slots; ++i) html += "<span></span>";
  html += "</div><div class=\"pool\">";
  for (const auto& letter : layout.pool) html += "<span>" + HtmlEscape(letter) + "</span>";
  return html + "</div></figure>";
}

}  // namespace

// Room for four pictures of the largest size plus 1 MiB (1048576 bytes) for the words, the tokens
// and the multipart framing. The listener takes it as its body limit, so a larger picture limit
// carries over by itself.
size_t MaxConsoleBodyBytes() { return 4 * kMaxPictureFileBytes + (1u << 20); }

void ConsoleLevels::List(const Request& req, Response& res, const Operator& op) {
  const auto served = content_.current();
  const Content& content = *served;
  // A missing language and an empty one both mean "en"; any other code has to be in the word
  // table.
  const std::string code = OptionalField(req, "language", 64).value_or("en");
  const Language& lang = KnownLanguage(content, code.empty() ? "en" : code);
  const std::string query = OptionalField(req, "q", kMaxSearchBytes).value_or("");
  // Pages count from 0. The upper bound keeps the multiplication below small: 100000 * 50 is
  // 5000000.
  const int page = static_cast<int>(req.Param("page") ? IntField(req, "page", 0, 100000) : 0);
  const std::vector<LevelDraft> drafts = db_.LevelDrafts();

  std::string body = Notice(req.Param("published") ? "Published. Players get the new levels and pictures now." : "");
  body += "<p class=\"languages\">";
  for (const auto& l : content.languages()) {
    if (l.word_column < 0) continue;
    body += "<a href=\"/levels?language=" + HtmlEscape(l.code) + "\"" +
            (l.code == lang.code ? " aria-current=\"page\"" : "") + ">" + HtmlEscape(l.name) + "</a>";
  }
  body += "</p>";

  body += "<h2>Drafts</h2>";
  if (drafts.empty()) {
    // There are no drafts in this branch, so the next level minus one is the last level there is
    // now.
    body += "<p class=\"empty\">No drafts. <a href=\"/levels/edit\">Add a level after level " +
            std::to_string(NextLevel(content, drafts) - 1) + "</a>.</p>";
  } else {
    body += "<ul class=\"drafts\">";
    for (const auto& d : drafts) {
      body += "<li><a href=\"" + DraftAddress(d) + "\">" + HtmlEscape(DraftName(d)) + "</a> by " +
              HtmlEscape(d.saved_by) + "</li>";
    }
    // The form carries the content revision, which Publish compares with the database's.
    body += "</ul><form method=\"post\" action=\"/levels/publish\">" + HiddenCsrf(op) +
            "<input type=\"hidden\" name=\"revision\" value=\"" + std::to_string(db_.ContentRevision()) +
            "\"><button type=\"submit\">Publish " + std::to_string(drafts.size()) +
            (drafts.size() == 1 ? " draft" : " drafts") +
            "</button> <a href=\"/levels/edit\">Add another level</a></form>";
  }

  body += "<h2>Levels in " + HtmlEscape(lang.name) +
          "</h2><form class=\"search\" method=\"get\" action=\"/levels\"><input type=\"hidden\" name=\"language\" "
          "value=\"" +
          HtmlEscape(lang.code) +
          "\"><input name=\"q\" type=\"search\" aria-label=\"Word or level number\" "
          "placeholder=\"Word or level number\" value=\"" +
          HtmlEscape(query) + "\"><button type=\"submit\">Search</button></form>";
  // A query that is a number matches that level alone: "12" finds level 12, but neither 112 nor
  // 120. Any other text matches words that contain it, byte for byte, so upper and lower case
  // differ. An empty query matches every level.
  const auto number = ParseNumber<int>(query);
  std::vector<std::pair<int, std::string>> found;
  for (const auto& row : content.WordsRows()) {
    const auto level = row.empty() ? std::nullopt : ParseNumber<int>(row[0]);
    if (!level || *level < 1) continue;
    const std::string word = content.LevelWord(lang, *level);
    // A level can lack a word in this language; it is left out of the list and of the count.
    if (word.empty()) continue;
    if (!query.empty() && !(number ? *number == *level : word.find(query) != std::string::npos)) continue;
    found.emplace_back(*level, word);
  }
  // The rows of the word table need not be in order. Pairs compare by level first, so this sorts
  // by number.
  std::sort(found.begin(), found.end());
  if (found.empty()) {
    body += "<p class=\"empty\">No level matches.</p>";
    return SendPage(res, Layout("Levels", &op, body));
  }
  // Both ends are cut to the number found, so a page past the end indexes nothing. With 120 levels
  // found, page 2 runs from 100 to 120, is shown as "Levels 101 to 120 of 120" and has no Next
  // link.
  const size_t first = std::min(found.size(), static_cast<size_t>(page) * kLevelsPerPage);
  const size_t last = std::min(found.size(), first + kLevelsPerPage);
  body +=
      "<div class=\"scroll\"><table class=\"levels\"><thead><tr><th>Level</th><th>Word</th><th>Pictures</th><th>"
      "</th></tr></thead><tbody>";
  for (size_t i = first; i < last; ++i) {
    const auto& [level, word] = found[i];
    body += "<tr><td>" + std::to_string(level) + "</td><td>" + HtmlEscape(word) + "</td><td>";
    // Both branches leave the last cell of the row open; the line after them closes it.
    if (level <= kBuiltInLevels) {
      body += "<span class=\"empty\">Built into the game</span></td><td>read-only";
    } else {
      body += PictureGrid(lang.code, level, false, "thumbs") +
              "</td><td><a href=\"/levels/edit?level=" + std::to_string(level) +
              "&amp;language=" + HtmlEscape(lang.code) + "\">New pictures</a>";
    }
    body += "</td></tr>";
  }
  body += "</tbody></table></div><p class=\"pages\">Levels " + std::to_string(first + 1) + " to " +
          std::to_string(last) + " of " + std::to_string(found.size()) + " found.";
  const std::string base = "/levels?language=" + HtmlEscape(lang.code) + "&amp;q=" + HtmlEscape(query) + "&amp;page=";
  if (page > 0) body += " <a href=\"" + base + std::to_string(page - 1) + "\">Previous</a>";
  if (last < found.size()) body += " <a href=\"" + base + std::to_string(page + 1) + "\">Next</a>";
  body += "</p>";
  SendPage(res, Layout("Levels", &op, body));
}

void ConsoleLevels::Edit(const Request& req, Response& res, const Operator& op) {
  const auto served = content_.current();
  const Content& content = *served;
  // The presence of `level` decides what the form is for: with it, new pictures for one level in
  // one language; without it, a new level in every language. SaveDraft decides by the same field,
  // which the first form sends as a hidden input.
  const bool repicture = req.Param("level") != nullptr;
  std::string body =
      "<form class=\"level\" method=\"post\" action=\"/levels/edit\" enctype=\"multipart/form-data\">" + HiddenCsrf(op);
  std::string title;
  const std::vector<const Language*> languages = [&] {
    std::vector<const Language*> out;
    if (repicture) {
      out.push_back(&KnownLanguage(content, Field(req, "language", 64)));
    } else {
      for (const auto& l : content.languages()) {
        if (l.word_column >= 0) out.push_back(&l);
      }
    }
    return out;
  }();
  if (repicture) {
    const int level = EditableLevel(req, content);
    title = "New pictures for level " + std::to_string(level) + " in " + languages[0]->name;
    body += "<input type=\"hidden\" name=\"level\" value=\"" + std::to_string(level) +
            "\"><input type=\"hidden\" name=\"language\" value=\"" + HtmlEscape(languages[0]->code) +
            "\"><p>The pictures now:</p>" + PictureGrid(languages[0]->code, level, false, "thumbs");
  } else {
    // The number here is for display and is not sent. SaveDraft works it out again, so the level
    // gets another number when someone drafts one in the meantime.
    title = "New level " + std::to_string(NextLevel(content, db_.LevelDrafts()));
    body += "<p>The level comes after the last one, with the same four pictures in every language.</p>";
  }
  body +=
      "<fieldset><legend>Words</legend><p class=\"hint\">3 to 12 letters of the language's alphabet, each word "
      "used by no other level.</p><div class=\"words\">";
  // For an existing level the field starts with its present word, so the pictures can be renewed
  // without retyping it.
  for (const Language* l : languages) {
    const int level = repicture ? EditableLevel(req, content) : 0;
    body += "<label>" + HtmlEscape(l->name) + "<input name=\"" + HtmlEscape(WordField(*l)) +
            "\" required maxlength=\"64\" autocomplete=\"off\" value=\"" +
            HtmlEscape(repicture ? content.LevelWord(*l, level) : "") + "\"></label>";
  }
  // Shifting by 20 turns bytes into whole MiB, rounding down, so the limit should stay a multiple
  // of 1 MiB for the hint to be exact.
  body += "</div></fieldset><fieldset><legend>Pictures</legend><p class=\"hint\">JPEG or PNG, at most " +
          std::to_string(kMaxPictureFileBytes >> 20) + " MiB each; the middle square is kept, at " +
          std::to_string(kPictureSide) + "x" + std::to_string(kPictureSide) + " pixels.</p><div class=\"files\">";
  // `accept` and `required` only guide the browser. What is enforced is in CheckedPictures, as a
  // request can be made without this form.
  for (size_t i = 0; i < 4; ++i) {
    body += "<label>Picture " + std::to_string(i + 1) + "<input type=\"file\" name=\"" + PictureField(i) +
            "\" accept=\"image/jpeg,image/png\" required></label>";
  }
  body += "</div></fieldset><p><button type=\"submit\">Save the draft</button></p></form>";
  SendPage(res, Layout(title, &op, body));
}

void ConsoleLevels::SaveDraft(const Request& req, Response& res, const Operator& op) {
  const auto served = content_.current();
  const Content& content = *served;
  LevelDraft draft;
  draft.saved_by = op.name;
  draft.saved_at = clock_.NowSeconds();
  // Every word and picture is checked before anything is written.
  const std::vector<LevelDraft> drafts = db_.LevelDrafts();
  // The level has to be known before the words are checked, because CheckedWord leaves the level's
  // own word out of its search for duplicates.
  if (req.Param("level")) {
    draft.level = EditableLevel(req, content);
    const Language& lang = KnownLanguage(content, Field(req, "language", 64));
    draft.language = lang.code;
    draft.words[lang.code] = CheckedWord(req, content, drafts, lang, draft.level);
  } else {
    // draft.language stays empty here, which marks the draft as a new level. The number comes from
    // the same list of drafts that the words are checked against.
    draft.level = NextLevel(content, drafts);
    for (const auto& l : content.languages()) {
      if (l.word_column >= 0) draft.words[l.code] = CheckedWord(req, content, drafts, l, draft.level);
    }
  }
  // Comes after the words, so that a wrong word is refused before any picture is prepared.
  draft.pictures = CheckedPictures(req);
  // The draft and its audit entry go to storage in one call and carry the same time.
  db_.SaveLevelDraft(draft,
                     AuditEntry{draft.saved_at, op.name, "draft " + DraftName(draft), "", WordsJson(draft.words)});
  // For a new level the language is empty, and so is the parameter; Draft finds the draft by that
  // empty language.
  Redirect(res, "/levels/draft?level=" + std::to_string(draft.level) + "&language=" + draft.language);
}

void ConsoleLevels::Draft(const Request& req, Response& res, const Operator& op) {
  const auto served = content_.current();
  const Content& content = *served;
  const int level = static_cast<int>(IntField(req, "level", 0, INT32_MAX));
  const std::string language = OptionalField(req, "language", 64).value_or("");
  const std::vector<LevelDraft> drafts = db_.LevelDrafts();
  const LevelDraft* d = FindDraft(drafts, level, language);
  if (!d) throw ApiError{404, "There is no such draft (it was published or discarded)."};
  std::string body = "<p>Saved by " + HtmlEscape(d->saved_by) +
                     ". As the game lays it out (one of the letter pools it may deal):</p><div class=\"previews\">";
  // A word whose language is no longer in the content is left out of the previews; it stays in the
  // draft. The pictures are asked for with the word's own code even for a new level, and Picture
  // then falls back to the draft without a language.
  for (const auto& [code, word] : d->words) {
    if (const Language* l = content.FindLanguage(code)) body += Preview(*l, word, level, true, code);
  }
  body += "</div><form method=\"post\" action=\"/levels/discard\">" + HiddenCsrf(op) +
          "<input type=\"hidden\" name=\"level\" value=\"" + std::to_string(level) +
          "\"><input type=\"hidden\" name=\"language\" value=\"" + HtmlEscape(language) +
          "\"><button type=\"submit\" class=\"secondary\">Discard the draft</button> <a href=\"/levels\">Back to the "
          "levels, to publish</a></form>";
  SendPage(res, Layout("Draft of " + DraftName(*d), &op, body));
}

void ConsoleLevels::Discard(const Request& req, Response& res, const Operator& op) {
  const int level = static_cast<int>(IntField(req, "level", 0, INT32_MAX));
  const std::string language = OptionalField(req, "language", 64).value_or("");
  const std::vector<LevelDraft> drafts = db_.LevelDrafts();
  // The draft is read before it is deleted, because the audit entry keeps its words as the
  // "before", with an empty "after". A draft that is already gone gives a 404 and no entry.
  const LevelDraft* d = FindDraft(drafts, level, language);
  if (!d) throw ApiError{404, "There is no such draft (it was published or discarded)."};
  db_.DiscardLevelDraft(level, language,
                        AuditEntry{clock_.NowSeconds(), op.name, "discard " + DraftName(*d), WordsJson(d->words), ""});
  Redirect(res, "/levels");
}

void ConsoleLevels::Publish(const Request& req, Response& res, const Operator& op) {
  const int64_t revision = IntField(req, "revision", 0, INT64_MAX);
  const auto served = content_.current();
  const Content& content = *served;
  // Made once because three checks throw it: two early ones on the revision and the last one, when
  // storage refuses the write.
  const ApiError moved{409,
                       "The console's content changed meanwhile (another operator saved a draft, published or "
                       "saved a change). Reload the levels page to see what is there now, then publish again."};
  // A page older than the database's drafts publishes nothing, even when
  // the drafts it showed are gone (the other operator published them).
  if (db_.ContentRevision() != revision) throw moved;
  const std::vector<LevelDraft> drafts = db_.LevelDrafts();
  if (drafts.empty()) {
    // Another operator may have published them between the two reads.
    if (db_.ContentRevision() != revision) throw moved;
    throw ApiError{400, "There is nothing to publish."};
  }
  const int64_t now = clock_.NowSeconds();
  // The same languages that SaveDraft asks words for: those with a column in the word table.
  std::vector<std::string> codes;
  for (const auto& l : content.languages()) {
    if (l.word_column >= 0) codes.push_back(l.code);
  }
  const Publication publication = PublishedRows(drafts, codes, PublishTime(now, content.WordsMtime()));
  std::vector<AuditEntry> entries;
  // Gathers one audit entry for each level and language before anything is written, while
  // `content` still has the old words and pictures to set against the new ones.
  for (const auto& row : publication.levels) {
    const Language* lang = content.FindLanguage(row.language);
    // Starts as four empty strings, so a level without pictures, or with some missing, gives an
    // empty version in that place.
    std::array<std::string, 4> before{};
    if (const auto it = lang->level_pictures.find(row.level); it != lang->level_pictures.end()) {
      for (size_t i = 0; i < 4; ++i) before[i] = it->second[i] ? it->second[i]->version : "";
    }
    const std::string old_word = content.LevelWord(*lang, row.level);
    // No old word means that the level is new in this language; its "before" is then empty and not
    // a summary of empty fields.
    entries.push_back(AuditEntry{now, op.name, "publish level " + std::to_string(row.level) + " (" + row.language + ")",
                                 old_word.empty() ? "" : LevelSummary(old_word, before),
                                 LevelSummary(row.word, row.pictures)});
  }
  // The revision goes along once more because another operator can save between the checks above
  // and this write. On false nothing is reloaded and the operator gets the 409.
  if (!db_.PublishLevels(revision, publication.levels, publication.pictures, entries)) throw moved;
  // Comes only after the rows are stored, since the reload is what makes the service read them.
  // The redirect follows it, so the notice on the levels page is shown once the reload has
  // returned.
  reload_();
  Redirect(res, "/levels?published=1");
}

void ConsoleLevels::Picture(const Request& req, Response& res) {
  const std::string language = Field(req, "language", 64);
  const int level = static_cast<int>(IntField(req, "level", 0, INT32_MAX));
  // The range 0 to 3 is what keeps the index inside the arrays of four pictures.
  const auto index = static_cast<size_t>(IntField(req, "index", 0, 3));
  // The presence of `draft` counts, whatever its value.
  if (req.Param("draft")) {
    const std::vector<LevelDraft> drafts = db_.LevelDrafts();
    const LevelDraft* d = FindDraft(drafts, level, language);
    // First the draft for this very language, then the one for every language. A new level 131
    // previewed in "en" has no draft under "en", so its shared pictures are found under the empty
    // language.
    if (!d) d = FindDraft(drafts, level, "");
    if (!d) throw ApiError{404, "There is no such draft."};
    return res.SetContent(d->pictures[index], "image/jpeg");
  }
  const auto served = content_.current();
  // The type needs its namespace here, because inside this class plain Picture is the method. The
  // key for level 131, index 0, in English is "en/image_131_0.jpg".
  const server::Picture* p =
      served->FindPicture(language + "/image_" + std::to_string(level) + "_" + std::to_string(index) + ".jpg");
  if (!p) throw ApiError{404, "There is no such picture."};
  // The content can know a picture whose bytes cannot be had; that gives the same 404 as an
  // unknown one.
  auto bytes = PictureBytes(*p);
  if (!bytes) throw ApiError{404, "There is no such picture."};
  res.SetContent(std::move(*bytes), "image/jpeg");
}

}  // namespace server
