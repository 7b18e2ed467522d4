// Word table, daily words, catalogue, daily pictures, picture files, health
// and the test clock switch.
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "tests/server/fixture.h"

namespace server_test {
namespace {

// Requests content with a player's token, then follows the picture addresses from the answers and
// compares the bytes with the content the server was started on. The words helper fetches tables
// as CSV, and local cuts an absolute address down to what get accepts. Daily answers depend on the
// server's clock, so those tests call set_time before they ask. Several checks tie two endpoints
// together, so a change to one of them can fail a test of the other.
class ContentTest : public ServerFixture {
 protected:
  // The Accept header selects the CSV form. Headers is a multimap, so an Accept passed in extra
  // would be sent as well and would not replace this one.
  httplib::Result words(const std::string& token, httplib::Params form, httplib::Headers extra = {}) const {
    extra.emplace("Authorization", "Bearer " + token);
    extra.emplace("Accept", "application/csv");
    return client()->Post("/localization/get-list", extra, form);
  }
  // The path and query of a picture address.
  std::string local(const std::string& url) const {
    // rfind with position 0 matches only at the start of the address, so a wrong host or port is
    // reported. The cut is made by length either way, and an address shorter than the prefix makes
    // substr throw.
    const std::string prefix = "http://127.0.0.1:" + std::to_string(port_);
    EXPECT_EQ(url.rfind(prefix, 0), 0u) << url;
    return url.substr(prefix.size());
  }
};

TEST_F(ContentTest, WordTableIsServedAsCsvWithLastModified) {
  const std::string token = login();
  // The date sent is older than the table's own, so the condition does not hold and the full file
  // comes back byte for byte.
  auto r = words(token, {{"category", "WordsLocalization"}, {"stage", "prod"}},
                 {{"If-Modified-Since", "Tue, 18 Sep 2018 14:42:45 GMT"}});
  ASSERT_EQ(r->status, 200) << r->body;
  EXPECT_EQ(r->body, read_file(content_dir_ + "/WordsLocalization.csv"));
  const std::string lm = r->get_header_value("Last-Modified");
  EXPECT_TRUE(std::regex_match(lm, std::regex(R"([A-Z][a-z]{2}, \d{2} [A-Z][a-z]{2} \d{4} \d{2}:\d{2}:\d{2} GMT)")))
      << lm;
  // Not modified since: 304 with an empty body and the date again.
  r = words(token, {{"category", "WordsLocalization"}, {"stage", "prod"}}, {{"If-Modified-Since", lm}});
  // The server's own date sent back counts as not modified, so equal dates must give 304 and not
  // just later ones.
  EXPECT_EQ(r->status, 304);
  EXPECT_TRUE(r->body.empty());
  EXPECT_EQ(r->get_header_value("Last-Modified"), lm);
  // One language: column 0 and that language's column.
  r = words(token, {{"category", "WordsLocalization"}, {"language", "ru"}});
  ASSERT_EQ(r->status, 200);
  // The request names the language by its code, ru, while the header row carries the column's
  // name.
  EXPECT_EQ(r->body.substr(0, r->body.find('\n')), "level,Russian");
  EXPECT_NE(r->body.find("101,яблоко\n"), std::string::npos);
  // An unknown category, a missing one and an unknown language are each a bad request.
  EXPECT_EQ(words(token, {{"category", "Nonsense"}})->status, 400);
  EXPECT_EQ(words(token, {})->status, 400);
  EXPECT_EQ(words(token, {{"category", "WordsLocalization"}, {"language", "xx"}})->status, 400);
  // Without the CSV Accept header the answer is JSON.
  auto j = client()->Post("/localization/get-list", {{"Authorization", "Bearer " + token}},
                          httplib::Params{{"category", "WordsLocalization"}});
  ASSERT_EQ(j->status, 200);
  EXPECT_EQ(json::parse(j->body)["rows"][6][1], "apple");
}

TEST_F(ContentTest, DailyWordsListTodayBetweenTheDaysAroundItAndAgreeWithTheDailyPictures) {
  const std::string token = login();
  set_time(19787.0 * 86400 + 600);  // 05.03.2024 00:10 UTC
  auto r = words(token, {{"category", "dailyWords"}, {"language", "en"}});
  ASSERT_EQ(r->status, 200) << r->body;
  // Row 0 is a header, then the days around today keyed "dd.MM.yyyy".
  std::map<std::string, std::string> by_day;
  std::istringstream in(r->body);
  std::string line;
  // The header row is taken off first, so it does not end up in the map as a day.
  std::getline(in, line);
  EXPECT_EQ(line, "date,word");
  while (std::getline(in, line)) by_day[line.substr(0, line.find(','))] = line.substr(line.find(',') + 1);
  // This has to hold before the pictures are compared, because by_day[...] further down would
  // quietly insert an empty word for a missing day.
  ASSERT_TRUE(by_day.count("05.03.2024"));
  EXPECT_TRUE(by_day.count("04.03.2024"));
  EXPECT_TRUE(by_day.count("06.03.2024"));

  r = post("/pictoraQuest/daily/get", {{"language", "en"}}, token);
  ASSERT_EQ(r->status, 200) << r->body;
  const auto d = ojson::parse(r->body);
  ASSERT_EQ(d["images"].size(), 4u);
  int i = 0;
  // The iterator and i advance together, so the keys must run image_0 to image_3 in that order.
  for (auto it = d["images"].begin(); it != d["images"].end(); ++it, ++i) {
    EXPECT_EQ(it.key(), "image_" + std::to_string(i));
    std::vector<std::string> keys;
    for (auto k = it->begin(); k != it->end(); ++k) keys.push_back(k.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"url", "size"}));
    auto pic = get(local((*it)["url"]));  // no token
    ASSERT_EQ(pic->status, 200);
    // The picture's content names its word and index, so this proves that the word table and the
    // picture endpoint chose the same word for the day.
    EXPECT_EQ(pic->body, "JPEG daily " + by_day["05.03.2024"] + " " + std::to_string(i));
    EXPECT_EQ((*it)["size"], pic->body.size());
  }
  // The next day has its own word; 3 words make each word come once in 3 days.
  std::set<std::string> seen;
  // Asks one second after midnight on days 19788, 19789 and 19790. The picture's text contains the
  // word, so three different bodies mean three different words.
  for (int day = 0; day < 3; ++day) {
    set_time((19788.0 + day) * 86400 + 1);
    auto p = ojson::parse(post("/pictoraQuest/daily/get", {{"language", "en"}}, token)->body);
    seen.insert(get(local(p["images"]["image_0"]["url"]))->body);
  }
  EXPECT_EQ(seen.size(), 3u);
  // A language the server does not know is a bad request, while a known one without daily pictures
  // is not found.
  EXPECT_EQ(post("/pictoraQuest/daily/get", {{"language", "xx"}}, token)->status, 400);
  EXPECT_EQ(post("/pictoraQuest/daily/get", {{"language", "ru"}}, token)->status, 404);  // no pool
}

TEST_F(ContentTest, DailyWordsHonourIfModifiedSince) {
  const std::string token = login();
  set_time(19787.0 * 86400 + 600);
  auto r = words(token, {{"category", "dailyWords"}, {"language", "en"}});
  const std::string lm = r->get_header_value("Last-Modified");
  ASSERT_FALSE(lm.empty());
  // At the same moment the date still matches, so the answer is 304. A day later the same date
  // must no longer do, because the list moves with the clock even though no file has changed.
  EXPECT_EQ(words(token, {{"category", "dailyWords"}, {"language", "en"}}, {{"If-Modified-Since", lm}})->status, 304);
  set_time(19788.0 * 86400 + 600);  // a new day lists new days
  EXPECT_EQ(words(token, {{"category", "dailyWords"}, {"language", "en"}}, {{"If-Modified-Since", lm}})->status, 200);
}

TEST_F(ContentTest, CatalogueListsCompleteLevelsOfTheTableWithPictureAddresses) {
  const std::string token = login();
  auto r = post(
      "/pictoraQuest/update/get-list",
      {{"startLevelToDownload", "101"}, {"language", "en"}, {"countLevelsToDownload", "10"}, {"stage", "prod"}}, token);
  ASSERT_EQ(r->status, 200) << r->body;
  const auto j = ojson::parse(r->body);
  std::vector<std::string> keys;
  for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"totalCount", "pageSize", "page", "updates", "language"}));
  EXPECT_EQ(j["language"], "en");
  ASSERT_EQ(j["updates"].size(), 2u);  // 103 lacks a picture; 104 has none; 105+ are beyond the table
  // The total counts the levels that are actually listed, not the ten asked for.
  EXPECT_EQ(j["totalCount"], 2);
  EXPECT_EQ(j["updates"][0]["levelNumber"], 101);
  EXPECT_EQ(j["updates"][1]["levelNumber"], 102);
  const auto& img = j["updates"][0]["images"]["image_2"];
  keys.clear();
  for (auto it = img.begin(); it != img.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"url", "size", "updatedAt"}));
  const std::string url = img["url"];
  // The address carries the level and picture index, here 101 and 2, and a version of 16 hex
  // digits. The port is left open because it is not fixed in the test.
  EXPECT_TRUE(
      std::regex_match(url, std::regex(R"(http://127\.0\.0\.1:\d+/pictures/en/image_101_2\.jpg\?v=[0-9a-f]{16})")))
      << url;
  auto pic = get(local(url));
  ASSERT_EQ(pic->status, 200);
  EXPECT_EQ(pic->body, "JPEG en/image_101_2.jpg");
  // The size announced in the catalogue must equal the bytes delivered, and so must the
  // Content-Length.
  EXPECT_EQ(img["size"], pic->body.size());
  EXPECT_EQ(pic->get_header_value("Content-Type"), "image/jpeg");
  EXPECT_EQ(pic->get_header_value("Content-Length"), std::to_string(pic->body.size()));
  EXPECT_NE(pic->get_header_value("Cache-Control").find("max-age"), std::string::npos);
  // updatedAt repeats the version from the address; the 3 skips the characters of "?v=".
  EXPECT_EQ(img["updatedAt"], url.substr(url.find("?v=") + 3));

  // Start inside the table, a language whose column lacks 104.
  r = post("/pictoraQuest/update/get-list",
           {{"startLevelToDownload", "102"}, {"language", "ru"}, {"countLevelsToDownload", "44"}}, token);
  // Level 101 lies before the start and only one complete level is left. Asking for 44 is no
  // error, the list is simply shorter.
  EXPECT_EQ(json::parse(r->body)["updates"].size(), 1u);
  // An unknown language, a start that is no number, a count of zero and a missing start.
  for (const auto& bad : std::vector<httplib::Params>{
           {{"startLevelToDownload", "101"}, {"language", "xx"}, {"countLevelsToDownload", "1"}},
           {{"startLevelToDownload", "abc"}, {"language", "en"}, {"countLevelsToDownload", "1"}},
           {{"startLevelToDownload", "101"}, {"language", "en"}, {"countLevelsToDownload", "0"}},
           {{"language", "en"}, {"countLevelsToDownload", "1"}}}) {
    EXPECT_EQ(post("/pictoraQuest/update/get-list", bad, token)->status, 400);
  }
}

TEST_F(ContentTest, PicturesAreServedOnlyFromTheContentIndex) {
  // Pictures need no token.
  EXPECT_EQ(get("/pictures/en/image_101_0.jpg")->status, 200);
  EXPECT_EQ(get("/pictures/en/image_999_0.jpg")->status, 404);
  // Steps out of the picture folder, with plain and with percent-encoded slashes, and a table file
  // below it all answer 404, just like a picture that does not exist.
  EXPECT_EQ(get("/pictures/../languages.csv")->status, 404);
  EXPECT_EQ(get("/pictures/en/..%2F..%2Flanguages.csv")->status, 404);
  EXPECT_EQ(get("/pictures/daily/en/pool.csv")->status, 404);
}

TEST_F(ContentTest, HealthAndUnknownPaths) {
  auto r = get("/healthz");
  ASSERT_EQ(r->status, 200);
  EXPECT_EQ(r->body, R"({"status":"ok"})");
  r = get("/no/such/path");
  EXPECT_EQ(r->status, 404);
  // Even an unknown path answers with the JSON error body, not with a plain text page.
  EXPECT_EQ(r->body, R"({"errors":["Not found"]})");
}

TEST_F(ContentTest, TestClockExistsOnlyWithTheFlag) {
  EXPECT_EQ(post("/test/clock", {{"offset", "10"}})->status, 200);
  EXPECT_EQ(post("/test/clock", {{"offset", "ten"}})->status, 400);
  // Starts the server again without the flag. The same form that gave 200 now gives 404, as an
  // unknown path does.
  start(false);
  EXPECT_EQ(post("/test/clock", {{"offset", "10"}})->status, 404);
}

}  // namespace
}  // namespace server_test
