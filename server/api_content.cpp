// Content: the word table and daily word list, the catalogue of level
// pictures, today's daily pictures, and the pictures themselves.
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>

#include "server/api.h"
#include "server/core_content.h"

namespace server {

namespace {
// RFC 7231 dates, independent of the locale.
constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Gives the fixed-length HTTP form in UTC, so 0 becomes "Thu, 01 Jan 1970 00:00:00 GMT". gmtime_r
// fills the caller's own tm, which keeps this usable from several threads at once.
std::string HttpDate(int64_t t) {
  static const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  const auto tt = static_cast<time_t>(t);
  std::tm tm{};
  gmtime_r(&tt, &tm);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d GMT", days[tm.tm_wday], tm.tm_mday,
                kMonths[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

// Reads only the form HttpDate writes. Any other text gives nullopt, which NotModified treats as
// if no date had been sent, so the client gets the full answer.
std::optional<int64_t> ParseHttpDate(const std::string& s) {
  char wday[4] = {}, mon[4] = {};
  int d = 0, y = 0, h = 0, mi = 0, sec = 0;
  if (std::sscanf(s.c_str(), "%3s, %d %3s %d %d:%d:%d GMT", wday, &d, mon, &y, &h, &mi, &sec) != 7) return std::nullopt;
  int m = -1;
  for (int i = 0; i < 12; ++i) {
    if (std::string(mon) == kMonths[i]) m = i;
  }
  // m is still -1 when the month name matched none of kMonths. Second 60 is let through for leap
  // seconds; timegm carries it into the next minute.
  if (m < 0 || d < 1 || d > 31 || y < 1970 || h > 23 || mi > 59 || sec > 60) return std::nullopt;
  std::tm tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = m;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = sec;
  // timegm takes the fields as UTC; mktime would shift them by the server's time zone.
  return static_cast<int64_t>(timegm(&tm));
}

// A plain substring search: "text/html, text/csv;q=0.5" selects CSV, since neither order nor
// q-values are weighed.
bool WantsCsv(const Request& req) {
  const std::string a = req.HeaderOr("Accept");
  return a.find("application/csv") != std::string::npos || a.find("text/csv") != std::string::npos;
}

// Answers 304 when the request's If-Modified-Since is not older than
// `modified`; sets Last-Modified in any case.
bool NotModified(const Request& req, Response& res, int64_t modified) {
  // Set before the comparison so that a 304 carries the date too.
  res.SetHeader("Last-Modified", HttpDate(modified));
  if (const std::string* since_text = req.Header("If-Modified-Since")) {
    // Both sides are whole seconds and equality counts as unchanged: with `modified` 1000, a since
    // of 1000 gives 304 and 999 gives the full answer.
    if (auto since = ParseHttpDate(*since_text); since && modified <= *since) {
      res.status = 304;
      res.body.clear();
      res.content_type.clear();
      return true;
    }
  }
  return false;
}

// The result refers into `content`, so the caller must hold its snapshot for as long as it uses
// the language.
const Language& LanguageField(const Content& content, const Request& req) {
  const std::string code = Field(req, "language", 64);
  const Language* l = content.FindLanguage(code);
  if (!l) throw ApiError{400, "Unknown language: " + code};
  return *l;
}

// The version in the query gives a changed picture a new URL, so a cached older one is not reused.
// ServePicture compares this `v` with the current version to choose the cache lifetime.
std::string PictureUrl(const ApiContext& ctx, const std::string& relative, const Picture& p) {
  return ctx.public_url + "/pictures/" + relative + "?v=" + p.version;
}

void AnswerRows(Response& res, const std::string& category, const std::vector<CsvRow>& rows, bool csv) {
  if (csv) {
    std::string out;
    for (const auto& r : rows) out += CsvLine(r);
    res.SetContent(std::move(out), "application/csv; charset=utf-8");
    return;
  }
  ojson j;
  j["category"] = category;
  j["rows"] = rows;
  SendJson(res, j);
}

void WordList(const ApiContext& ctx, const Request& req, Response& res) {
  // One snapshot is held for the whole request: a publish may replace the served content
  // meanwhile, and `lang` and the rows must come from the same one.
  const auto served = ctx.content.current();
  const Content& content = *served;
  const std::string category = Field(req, "category", 64);
  const Language* lang = nullptr;
  // An empty language counts as none given: `lang` stays null, which means every language below.
  if (auto code = OptionalField(req, "language", 64); code && !code->empty()) {
    lang = content.FindLanguage(*code);
    if (!lang) throw ApiError{400, "Unknown language: " + *code};
  }
  const bool csv = WantsCsv(req);
  if (category == "WordsLocalization") {
    // Comes before NotModified, so an empty table is a 404 even for a client that sends a date.
    if (content.WordsRows().empty()) return SendError(res, 404, "No word table");
    if (NotModified(req, res, content.WordsMtime())) return;
    if (csv) {
      res.SetContent(lang ? content.WordsCsvFor(*lang) : content.WordsCsv(), "application/csv; charset=utf-8");
      return;
    }
    // The CSV case has already returned with text taken from the content, hence the fixed false.
    return AnswerRows(res, category, WordRows(content, lang), false);
  }
  if (category == "dailyWords") {
    // Read once, so that the modification time and the day's rows agree even if midnight UTC
    // passes during the request.
    const int64_t now = ctx.clock.NowSeconds();
    std::vector<const Language*> langs;
    if (lang) {
      langs.push_back(lang);
    } else {
      // `l` must be a reference: the stored address has to be that of the content's element, not
      // of a loop copy.
      for (const auto& l : content.languages()) langs.push_back(&l);
    }
    const auto schedule = ctx.schedule.current();
    if (NotModified(req, res, DailyListModified(langs, *schedule, now))) return;
    return AnswerRows(res, category, DailyWordRows(content, *schedule, langs, lang != nullptr, UtcDay(now)), csv);
  }
  throw ApiError{400, "Unknown category: " + category};
}

void Catalogue(const ApiContext& ctx, const Request& req, Response& res) {
  const auto served = ctx.content.current();
  const Content& content = *served;
  const int64_t start = IntField(req, "startLevelToDownload", 1, 10000000);
  const int64_t count = IntField(req, "countLevelsToDownload", 1, 1000);
  const Language& lang = LanguageField(content, req);
  ojson updates = ojson::array();
  for (const CatalogueLevel& level : CatalogueLevels(content, lang, start, count)) {
    ojson images;
    // The picture's index appears in both names: picture 2 of level 12 is listed under "image_2"
    // with a path ending in "/image_12_2.jpg".
    for (size_t i = 0; i < 4; ++i) {
      const Picture& p = *level.pictures[i];
      const std::string index = std::to_string(i);
      const std::string rel = lang.code + "/image_" + std::to_string(level.level) + "_" + index + ".jpg";
      ojson img;
      img["url"] = PictureUrl(ctx, rel, p);
      img["size"] = p.size;
      img["updatedAt"] = p.version;
      images["image_" + index] = img;
    }
    ojson u;
    u["levelNumber"] = level.level;
    u["images"] = images;
    updates.push_back(u);
  }
  ojson j;
  // Counts the levels in this answer, not in the whole catalogue: if 50 are asked for and 30
  // found, totalCount is 30 and pageSize 50. `page` stays 0 because the start level does the
  // paging.
  j["totalCount"] = updates.size();
  j["pageSize"] = count;
  j["page"] = 0;
  j["updates"] = updates;
  j["language"] = lang.code;
  SendJson(res, j);
}

void DailyPictures(const ApiContext& ctx, const Request& req, Response& res) {
  const auto served = ctx.content.current();
  const Content& content = *served;
  const Language& lang = LanguageField(content, req);
  const auto schedule = ctx.schedule.current();
  // `w` is null when the language has no word for this UTC day, which is answered as 404.
  const auto* w = content.FindDailyWord(lang, UtcDay(ctx.clock.NowSeconds()), *schedule);
  if (!w) return SendError(res, 404, "No daily word for language " + lang.code);
  ojson images;
  for (size_t i = 0; i < 4; ++i) {
    const std::string index = std::to_string(i);
    const std::string rel = "daily/" + lang.code + "/" + std::to_string(w->id) + "_" + index + ".jpg";
    ojson img;
    img["url"] = PictureUrl(ctx, rel, w->pictures[i]);
    img["size"] = w->pictures[i].size;
    images["image_" + index] = img;
  }
  ojson j;
  j["images"] = images;
  SendJson(res, j);
}
}  // namespace

// The handlers keep a reference to `ctx`, so it must outlive the routes. They are registered as
// kNone and run on the event loop; one that starts to wait on storage needs another Work value.
void AddContentRoutes(Routes& routes, const ApiContext& ctx) {
  routes.Add("/localization/get-list", Access::Token, Work::kNone,
             [&ctx](const Request& req, Response& res, int64_t) { WordList(ctx, req, res); });
  routes.Add("/pictoraQuest/update/get-list", Access::Token, Work::kNone,
             [&ctx](const Request& req, Response& res, int64_t) { Catalogue(ctx, req, res); });
  routes.Add("/pictoraQuest/daily/get", Access::Token, Work::kNone,
             [&ctx](const Request& req, Response& res, int64_t) { DailyPictures(ctx, req, res); });
}

// Pictures come from the content index only, never from a path built from the
// request.
void ServePicture(const ApiContext& ctx, const Request& req, Response& res, const std::string& relative) {
  const auto served = ctx.content.current();
  // `p` points into the snapshot, which `served` keeps alive until the bytes are read.
  const Picture* p = served->FindPicture(relative);
  if (!p) return SendError(res, 404, "Not found");
  const std::string etag = "\"" + p->version + "\"";
  res.SetHeader("ETag", etag);
  const std::string* v = req.Param("v");
  // Only a URL naming the current version may be cached for a year. With an old or missing `v` the
  // same URL can later yield other bytes, so it gets an hour.
  res.SetHeader("Cache-Control",
                v && *v == p->version ? "public, max-age=31536000, immutable" : "public, max-age=3600");
  // Compared with the whole header, quotes included, and before PictureBytes, so a match never
  // loads the picture.
  if (req.HeaderOr("If-None-Match") == etag) {
    res.status = 304;
    return;
  }
  auto bytes = PictureBytes(*p);
  if (!bytes) return SendError(res, 404, "Not found");
  res.SetContent(std::move(*bytes), "image/jpeg");
}

}  // namespace server
