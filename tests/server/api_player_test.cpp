// Player record, progress, name, server time, sessions, rankings and bad input.
#include <filesystem>
#include <regex>
#include <thread>

#include <sqlite3.h>

#include "tests/server/fixture.h"

namespace server_test {
namespace {

// Drives the player's side of the server: a token from login(), then requests that write progress,
// name, language or sessions, and reads that must show the effect. The pieces depend on each
// other. Progress gives a player the rating that puts them in the ranking, and sessions or
// set-language decide which language list they appear in, so the ranking tests send progress
// first. Answers are compared byte for byte where the exact text matters and parsed elsewhere. Two
// tests reach behind the server, one by writing to its SQLite file and one by restarting it on an
// empty database.
class PlayerTest : public ServerFixture {};

// A full valid record, in the member order and number form that get-progress answers with. Tests
// compare it as text, so reordering members or writing 1709337600 without ".0" would break them.
const char* const kProgress =
    R"({"CurrentLevel":40,"Coins":250,"RevealHints":2,"RemoveHints":1,"EnteredInGameDay":1709337600.0,"OpenedQuest":"1709337700.5","CompletedQuest":"","DaysInRow":3})";

TEST_F(PlayerTest, MeAnswersThePlayerRecord) {
  const std::string token = login();
  auto r = get("/player/me", token);
  ASSERT_EQ(r->status, 200);
  EXPECT_TRUE(std::regex_match(
      r->body, std::regex(R"(\{"id":[0-9]+,"uid":"[0-9a-f]+","name":"","email":"","facebook_id":""\})")))
      << r->body;
  EXPECT_EQ(post("/player/me", {}, token)->body, r->body);
}

TEST_F(PlayerTest, ProgressNotFoundHasTheExactBody) {
  const std::string token = login();
  // The first turn uses GET and the second POST; both must give the same answer.
  for (int i = 0; i < 2; ++i) {
    auto r = i == 0 ? get("/player/get-progress", token) : post("/player/get-progress", {}, token);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 404);
    EXPECT_EQ(r->body, R"({"errors":["Progress record not found"]})");
    EXPECT_EQ(r->body.size(), 40u);
  }
}

TEST_F(PlayerTest, ProgressIsStoredWholeAndAnsweredInFieldOrder) {
  const std::string token = login();
  // The record goes out and comes back as the same bytes, so the server has to keep the ".0" of
  // EnteredInGameDay and the empty CompletedQuest.
  auto r = post_json("/player/set-progress", kProgress, token);
  ASSERT_EQ(r->status, 200) << r->body;
  r = get("/player/get-progress", token);
  ASSERT_EQ(r->status, 200);
  EXPECT_EQ(r->body, kProgress);
  // The whole record replaces the last one.
  const char* second =
      R"({"CurrentLevel":41,"Coins":10,"RevealHints":0,"RemoveHints":0,"EnteredInGameDay":1709424000.0,"OpenedQuest":"","CompletedQuest":"","DaysInRow":4})";
  ASSERT_EQ(post_json("/player/set-progress", second, token)->status, 200);
  EXPECT_EQ(get("/player/get-progress", token)->body, second);
  // Players do not see each other's progress.
  EXPECT_EQ(get("/player/get-progress", login())->status, 404);
}

TEST_F(PlayerTest, ProgressRefusesMalformedJsonWrongTypesUnknownAndMissingFields) {
  const std::string token = login();
  // After the bodies that are not a JSON object, each record has one fault: text for a number, a
  // fraction, 3000000000 (beyond the 2147483647 of a signed 32-bit integer), wrong types for the
  // day and the quest, an extra field, a missing DaysInRow and a level of -2.
  const std::vector<std::string> bad = {
      "{",
      "not json",
      "",
      "[]",
      R"({"CurrentLevel":"40","Coins":250,"RevealHints":2,"RemoveHints":1,"EnteredInGameDay":1.0,"OpenedQuest":"","CompletedQuest":"","DaysInRow":3})",
      R"({"CurrentLevel":40.5,"Coins":250,"RevealHints":2,"RemoveHints":1,"EnteredInGameDay":1.0,"OpenedQuest":"","CompletedQuest":"","DaysInRow":3})",
      R"({"CurrentLevel":40,"Coins":3000000000,"RevealHints":2,"RemoveHints":1,"EnteredInGameDay":1.0,"OpenedQuest":"","CompletedQuest":"","DaysInRow":3})",
      R"({"CurrentLevel":40,"Coins":250,"RevealHints":2,"RemoveHints":1,"EnteredInGameDay":"x","OpenedQuest":"","CompletedQuest":"","DaysInRow":3})",
      R"({"CurrentLevel":40,"Coins":250,"RevealHints":2,"RemoveHints":1,"EnteredInGameDay":1.0,"OpenedQuest":5,"CompletedQuest":"","DaysInRow":3})",
      R"({"CurrentLevel":40,"Coins":250,"RevealHints":2,"RemoveHints":1,"EnteredInGameDay":1.0,"OpenedQuest":"","CompletedQuest":"","DaysInRow":3,"Extra":1})",
      R"({"CurrentLevel":40,"Coins":250,"RevealHints":2,"RemoveHints":1,"EnteredInGameDay":1.0,"OpenedQuest":"","CompletedQuest":""})",
      R"({"CurrentLevel":-2,"Coins":250,"RevealHints":2,"RemoveHints":1,"EnteredInGameDay":1.0,"OpenedQuest":"","CompletedQuest":"","DaysInRow":3})",
  };
  for (const auto& body : bad) {
    auto r = post_json("/player/set-progress", body, token);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 400) << body;
    EXPECT_TRUE(json::parse(r->body)["errors"].is_array()) << r->body;
  }
  EXPECT_EQ(post_json("/player/set-progress", "{", token)->body, R"({"errors":["Malformed JSON"]})");
  // Still 404, so none of the refused records was stored, not even in part.
  EXPECT_EQ(get("/player/get-progress", token)->status, 404);
}

TEST_F(PlayerTest, OversizedBodiesAreRefusedWith413) {
  const std::string token = login();
  // The filler alone is as long as the limit, so the JSON around it takes the body over.
  std::string big = R"({"CurrentLevel":1,"OpenedQuest":")" + std::string(server::kMaxBodyBytes, 'x') + "\"}";
  auto r = post_json("/player/set-progress", big, token);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 413);
  EXPECT_TRUE(json::parse(r->body)["errors"].is_array());
  r = post_json("/pictoraQuest/session/add", std::string(server::kMaxBodyBytes + 1, ' '), token);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 413);
  // Just under the limit is read (and then judged on its content).
  r = post_json("/pictoraQuest/session/add", "[]" + std::string(server::kMaxBodyBytes - 2, ' '), token);
  // "[]" and kMaxBodyBytes - 2 spaces make exactly kMaxBodyBytes. Spaces after a JSON value are
  // allowed, so this reads as an empty batch, which is accepted.
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
}

TEST_F(PlayerTest, NameIsValidatedAndStored) {
  const std::string token = login();
  // Empty, blank, 25 characters long, with a control character, and not UTF-8. The literal "a\x01"
  // "b" is split because b is a hex digit and would otherwise be taken into the escape.
  for (const std::string& bad : std::vector<std::string>{"", "   ", std::string(25, 'a'),
                                                         "a\x01"
                                                         "b",
                                                         "\xff\xfe"}) {
    auto r = post("/player/update", {{"name", bad}}, token);
    EXPECT_EQ(r->status, 400) << bad;
  }
  EXPECT_EQ(post("/player/update", {}, token)->status, 400);
  auto r = post("/player/update", {{"name", std::string(24, 'z')}}, token);
  EXPECT_EQ(r->status, 200);
  // 24 characters of two bytes each count as 24.
  std::string cyr;
  // That is 48 bytes, twice the limit if bytes were counted.
  for (int i = 0; i < 24; ++i) cyr += "ж";
  EXPECT_EQ(post("/player/update", {{"name", cyr}}, token)->status, 200);
  r = post("/player/update", {{"name", "  Blue Fox  "}}, token);
  ASSERT_EQ(r->status, 200);
  // Outer spaces are kept as sent, although a name of nothing but spaces is refused above.
  EXPECT_EQ(json::parse(get("/player/me", token)->body)["name"], "  Blue Fox  ");
}

// Ill-formed UTF-8 is refused at the door, so that no stored name can break
// the player's record or anyone's ranking page.
TEST_F(PlayerTest, IllFormedUtf8IsRefusedAndNeverBreaksAnAnswer) {
  const std::string token = login();
  // Progress puts the player in the ranking, so that the ranking page below has this player's name
  // to show.
  ASSERT_EQ(post_json("/player/set-progress", kProgress, token)->status, 200);
  // Three forms that a loose decoder lets through: a surrogate (U+D800) between two letters, NUL
  // written in two bytes, and U+110000, which is past the last code point U+10FFFF.
  for (const std::string& bad : {std::string("a\xED\xA0\x80"
                                             "b"),
                                 std::string("\xC0\x80"), std::string("\xF4\x90\x80\x80")}) {
    EXPECT_EQ(post("/player/update", {{"name", bad}}, token)->status, 400);
  }
  EXPECT_EQ(get("/player/me", token)->status, 200);
  EXPECT_EQ(get("/pictoraQuest/rating/player-rating-list", token)->status, 200);
  // Ill-formed text that would be echoed in the error message.
  for (const auto& [path, form] : std::vector<std::pair<std::string, httplib::Params>>{
           {"/localization/get-list", {{"category", "Word\xF3Localization"}}},
           {"/localization/get-list", {{"category", "dailyWords"}, {"language", "e\xFFn"}}},
           {"/pictoraQuest/daily/get", {{"language", "e\xFFn"}}},
           {"/pictoraQuest/rating/player-rating-list", {{"language", "e\xFFn"}}}}) {
    auto r = post(path, form, token);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 400) << path;
    // With false as its last argument, parse gives a discarded value instead of throwing, so a
    // broken answer fails this check and the loop goes on.
    EXPECT_FALSE(json::parse(r->body, nullptr, false).is_discarded()) << path;
  }
  // Text already in a database (written before names were checked) still
  // gives well-formed answers. (PostgreSQL holds only well-formed text.)
  if (database_.postgres()) return;
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((data_dir_ + "/pictora.db").c_str(), &db), SQLITE_OK);
  // Writes past the server's own check. The bytes 61 ED A0 80 62 are the surrogate name refused
  // above, and the cast stores them as text without checking them. The update has no WHERE because
  // this test has a single player.
  ASSERT_EQ(sqlite3_exec(db, "UPDATE players SET name = CAST(X'61EDA08062' AS TEXT)", nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  // Both endpoints show names, and one bad name must not cost the whole answer.
  for (const char* path : {"/player/me", "/pictoraQuest/rating/player-rating-list"}) {
    auto r = get(path, token);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200) << path;
    EXPECT_FALSE(json::parse(r->body, nullptr, false).is_discarded()) << path;
  }
}

// The token is correctly signed and unexpired, but its player has no row. The server has to look
// the player up and answer 401, on reads and writes alike, and not 404 or a new record. The
// database is emptied between stop() and start(), while no server is using it.
TEST_F(PlayerTest, ATokenOfAPlayerTheDatabaseDoesNotHoldIsRefused) {
  const std::string token = login();
  stop();
  empty_database();
  start();  // same secret, empty database
  EXPECT_EQ(get("/player/me", token)->status, 401);
  EXPECT_EQ(post_json("/player/set-progress", kProgress, token)->status, 401);
  EXPECT_EQ(post("/pictoraQuest/chest/claim-reward", {{"dayNumber", "1"}}, token)->status, 401);
  EXPECT_EQ(post("/player/update", {{"name", "Ghost"}}, token)->status, 401);
}

TEST_F(PlayerTest, ServerTimeHasThe13CharacterPrefix) {
  const std::string token = login();
  for (int i = 0; i < 2; ++i) {
    auto r = i == 0 ? get("/session/timestamp", token) : post("/session/timestamp", {}, token);
    ASSERT_EQ(r->status, 200);
    const std::string& b = r->body;
    ASSERT_GT(b.size(), 14u);
    EXPECT_EQ(b.substr(0, 13), R"({"timestamp":)");
    EXPECT_EQ(b.back(), '}');
    // The prefix {"timestamp": takes 13 characters and the closing brace one, so the number is
    // size - 14 long. The check for more than 14 above ensures at least one digit's place.
    const double t = std::stod(b.substr(13, b.size() - 14));
    EXPECT_NEAR(t, static_cast<double>(std::time(nullptr)), 5.0);
    // The time is written with a decimal point, even if the fraction is zero.
    EXPECT_NE(b.find('.'), std::string::npos);
  }
  set_time(1709337600.25);
  const std::string b = get("/session/timestamp", token)->body;
  EXPECT_NEAR(std::stod(b.substr(13, b.size() - 14)), 1709337600.25, 1.0);
}

// A valid record whose id, language and start time are the parts that tests vary. start is in Unix
// seconds.
ojson session(int id, const std::string& language, int64_t start) {
  ojson s;
  s["id"] = id;
  s["clientVersion"] = 125;
  s["deviceInfo"] = "desktop";
  s["osInfo"] = "Linux 6 | Linux";
  s["sessionStartDate"] = start;
  s["sessionDuration"] = 121;
  s["timeZoneUTC"] = "+00:00";
  s["completedLevels"] = {1, 2};
  // Written as array() because an empty brace list would not make a JSON array.
  s["hintsRevealOnLevels"] = ojson::array();
  s["hintsRemoveOnLevels"] = {2};
  s["hintsRevealCount"] = 0;
  s["hintsRemoveCount"] = 1;
  s["balance"] = 104;
  s["language"] = language;
  return s;
}

TEST_F(PlayerTest, SessionsAreStoredOnce) {
  const std::string token = login();
  ojson batch = ojson::array({session(1, "English", 1000), session(2, "English", 2000)});
  auto r = post_json("/pictoraQuest/session/add", batch.dump(), token);
  ASSERT_EQ(r->status, 200) << r->body;
  EXPECT_EQ(r->body, R"({"received":2,"stored":2})");
  // Sessions 1 and 2 are sent again with the new one, so three are received and one is stored.
  batch.push_back(session(3, "Russian", 3000));
  r = post_json("/pictoraQuest/session/add", batch.dump(), token);
  EXPECT_EQ(r->body, R"({"received":3,"stored":1})");
  r = post_json("/pictoraQuest/session/add", batch.dump(), token);
  EXPECT_EQ(r->body, R"({"received":3,"stored":0})");
}

TEST_F(PlayerTest, SessionsRefuseBadRecords) {
  const std::string token = login();
  auto s = session(1, "English", 1000);
  auto wrong_type = s;
  wrong_type["completedLevels"] = "1,2";
  auto unknown = s;
  unknown["extra"] = true;
  auto missing = s;
  missing.erase("language");
  // A batch that is cut off, an object in place of the array, then a wrong type, an unknown
  // member, a missing member and an element that is no object.
  for (const auto& body : {std::string("{"), std::string("{}"), ojson::array({wrong_type}).dump(),
                           ojson::array({unknown}).dump(), ojson::array({missing}).dump(), std::string("[1]")}) {
    auto r = post_json("/pictoraQuest/session/add", body, token);
    EXPECT_EQ(r->status, 400) << body;
  }
}

// A player who changes the language is listed in that language's ranking at
// once; a session started after the change sets it again, an older one not.
TEST_F(PlayerTest, AChangedLanguageListsThePlayerThereAtOnce) {
  // Fixes the moment of the language change, against which the session starts are weighed:
  // 1699999000 and 1699999500 are before it, 1700000100 is after. The clock is set before login so
  // that the token is issued in the same time.
  set_time(1700000000);
  const std::string token = login();
  ojson prog = ojson::parse(kProgress);
  prog["CurrentLevel"] = 10;
  ASSERT_EQ(post_json("/player/set-progress", prog.dump(), token)->status, 200);
  ASSERT_EQ(
      post_json("/pictoraQuest/session/add", ojson::array({session(1, "English", 1699999000)}).dump(), token)->status,
      200);
  // The player is alone in the database, so being listed means position 1; a player who is not in
  // the list gets 0.
  auto listed_in = [&](const std::string& language) {
    const auto r = post("/pictoraQuest/rating/player-rating-list", {{"language", language}}, token);
    return json::parse(r->body)["position"].get<int>() == 1;
  };
  ASSERT_TRUE(listed_in("English"));

  auto r = post("/player/set-language", {{"language", "ru"}}, token);
  ASSERT_EQ(r->status, 200) << r->body;
  // The code "ru" is accepted and the answer gives the language's full name.
  EXPECT_EQ(json::parse(r->body)["language"], "Russian");
  EXPECT_TRUE(listed_in("Russian"));
  EXPECT_FALSE(listed_in("English"));
  // The session that ended with the change started before it.
  ASSERT_EQ(
      post_json("/pictoraQuest/session/add", ojson::array({session(2, "English", 1699999500)}).dump(), token)->status,
      200);
  // Session 2 names English but started 500 seconds before the change, so Russian stays.
  EXPECT_TRUE(listed_in("Russian"));
  ASSERT_EQ(
      post_json("/pictoraQuest/session/add", ojson::array({session(3, "English", 1700000100)}).dump(), token)->status,
      200);
  // Session 3 started 100 seconds after the change and so sets the language again. The player
  // moves from one list to the other and is never in both.
  EXPECT_TRUE(listed_in("English"));
  EXPECT_FALSE(listed_in("Russian"));

  for (const httplib::Params& bad : {httplib::Params{{"language", "Klingon"}}, httplib::Params{}}) {
    EXPECT_EQ(post("/player/set-language", bad, token)->status, 400);
  }
  EXPECT_EQ(post("/player/set-language", {{"language", "en"}}, "not-a-token")->status, 401);
}

TEST_F(PlayerTest, RankingsOrderByRatingThenWhoReachedItFirstWithPagingAndLanguage) {
  struct P {
    std::string token;
    int level;
    std::string lang;
    std::string name;
  };
  // Ann and Cleo share level 20, so their order depends on who got there first. Boris has the top
  // level but another language, which makes the full list and the English one differ.
  std::vector<P> ps = {{login(), 20, "English", "Ann"},
                       {login(), 30, "Russian", "Boris"},
                       {login(), 20, "English", "Cleo"},
                       {login(), 5, "English", "Dan"}};
  for (auto& p : ps) {
    ASSERT_EQ(post("/player/update", {{"name", p.name}}, p.token)->status, 200);
    ojson prog = ojson::parse(kProgress);
    prog["CurrentLevel"] = p.level;
    ASSERT_EQ(post_json("/player/set-progress", prog.dump(), p.token)->status, 200);
    // The session is what gives the player a language; progress carries none.
    ASSERT_EQ(post_json("/pictoraQuest/session/add", ojson::array({session(1, p.lang, 100)}).dump(), p.token)->status,
              200);
    // Keeps the moments at which Ann and Cleo reached level 20 apart, so that the tie has a
    // definite winner.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const std::string outsider = login();  // no progress: not ranked

  // Asked as Cleo. The outer rating and position are those of the player who asks, here 20 and 3,
  // although she is not on this page. Four players at two a page give a pageCount of 2.
  auto r = post("/pictoraQuest/rating/player-rating-list", {{"page", "0"}, {"pageSize", "2"}}, ps[2].token);
  ASSERT_EQ(r->status, 200) << r->body;
  EXPECT_EQ(r->body,
            R"({"Players":[{"name":"Boris","rating":30,"position":1},{"name":"Ann","rating":20,"position":2}],)"
            R"("page":0,"pageCount":2,"pageSize":2,"rating":20,"totalCount":4,"position":3})");
  r = post("/pictoraQuest/rating/player-rating-list", {{"page", "1"}, {"pageSize", "2"}}, ps[2].token);
  auto j = json::parse(r->body);
  ASSERT_EQ(j["Players"].size(), 2u);
  EXPECT_EQ(j["Players"][0]["name"], "Cleo");
  // Positions run on across pages: page 1 starts at 1 * 2 + 1 = 3.
  EXPECT_EQ(j["Players"][0]["position"], 3);
  EXPECT_EQ(j["Players"][1]["name"], "Dan");
  // Page 2 would start at position 5 of four, so it is empty.
  EXPECT_EQ(json::parse(post("/pictoraQuest/rating/player-rating-list", {{"page", "2"}, {"pageSize", "2"}}, ps[2].token)
                            ->body)["Players"]
                .size(),
            0u);

  // Among the players of one language (the name, or the code, of the language).
  for (const char* lang : {"English", "en"}) {
    r = post("/pictoraQuest/rating/player-rating-list", {{"page", "0"}, {"pageSize", "50"}, {"language", lang}},
             ps[3].token);
    j = json::parse(r->body);
    // Boris drops out, and positions are counted within the language: Dan, fourth of all, is third
    // here.
    EXPECT_EQ(j["totalCount"], 3);
    ASSERT_EQ(j["Players"].size(), 3u);
    EXPECT_EQ(j["Players"][0]["name"], "Ann");
    EXPECT_EQ(j["Players"][2]["name"], "Dan");
    EXPECT_EQ(j["position"], 3);
    EXPECT_EQ(j["rating"], 5);
  }
  // A player outside the language list, and a player without a rating.
  r = post("/pictoraQuest/rating/player-rating-list", {{"page", "0"}, {"pageSize", "50"}, {"language", "English"}},
           ps[1].token);
  j = json::parse(r->body);
  // Position 0 means not in the list asked for. Boris keeps his rating of 30, which does not
  // depend on the language.
  EXPECT_EQ(j["position"], 0);
  EXPECT_EQ(j["rating"], 30);
  r = post("/pictoraQuest/rating/player-rating-list", {{"page", "0"}, {"pageSize", "50"}}, outsider);
  j = json::parse(r->body);
  EXPECT_EQ(j["position"], 0);
  // Without progress there is no rating and no place, and totalCount leaves this player out.
  EXPECT_EQ(j["rating"], 0);
  EXPECT_EQ(j["totalCount"], 4);

  // A lower level later does not lower the rating.
  ojson prog = ojson::parse(kProgress);
  prog["CurrentLevel"] = 1;
  ASSERT_EQ(post_json("/player/set-progress", prog.dump(), ps[1].token)->status, 200);
  j = json::parse(
      post("/pictoraQuest/rating/player-rating-list", {{"page", "0"}, {"pageSize", "1"}}, ps[1].token)->body);
  // Had the rating followed the progress down to 1, Boris would be last, behind Dan's 5.
  EXPECT_EQ(j["Players"][0]["name"], "Boris");
  EXPECT_EQ(j["position"], 1);

  // A page may not be negative or other than a number, and a page size of 0 or 100000 is outside
  // the range allowed.
  for (const auto& bad :
       std::vector<httplib::Params>{{{"page", "-1"}}, {{"page", "x"}}, {{"pageSize", "0"}}, {{"pageSize", "100000"}}}) {
    EXPECT_EQ(post("/pictoraQuest/rating/player-rating-list", bad, ps[0].token)->status, 400);
  }
}

}  // namespace
}  // namespace server_test
