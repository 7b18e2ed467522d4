// Analytics events: stored once per player and event id, in the roll-ups of
// their day, refused whole when malformed, and limited per player.
#include <libpq-fe.h>
#include <sqlite3.h>

#include "tests/server/fixture.h"

namespace server_test {
namespace {

// Posts batches to a test server over HTTP, then reads the server's own database to check that the
// stored rows and roll-ups agree with the answers. A test logs in for a token, builds JSON with
// event() or session_record(), sends it with post_json() and compares the status or the exact
// body. db_value() opens a connection of its own for each query, to PostgreSQL or SQLite depending
// on the fixture's database. Several checks count whole tables, so they need a database that holds
// nothing but what the test itself sent.
class AnalyticsTest : public ServerFixture {
 protected:
  // The first column of the first row of `sql` in the service's database
  // ("" when there is none).
  std::string db_value(const std::string& sql) const {
    // An SQL NULL, a failed connection and a failed query also end as "", so a test that expects a
    // number sees a mismatch and not a crash.
    std::string out;
    if (database_.postgres()) {
      PGconn* conn = PQconnectdb(database_.url().c_str());
      PGresult* r = PQexec(conn, sql.c_str());
      // PQgetvalue points into the result, so the text has to be copied before PQclear frees it.
      if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) > 0) out = PQgetvalue(r, 0, 0);
      PQclear(r);
      PQfinish(conn);
      return out;
    }
    sqlite3* db = nullptr;
    // Read-only, so a check can neither change the server's file nor create it when it is missing.
    sqlite3_open_v2((data_dir_ + "/pictora.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW) {
      if (const auto* t = sqlite3_column_text(s, 0)) out = reinterpret_cast<const char*>(t);
    }
    // sqlite3_close refuses a connection that still has a statement, so the statement goes first.
    // After a failed prepare s is null, and finalizing null does nothing.
    sqlite3_finalize(s);
    sqlite3_close(db);
    return out;
  }
};

// 2027-01-02 10:00 UTC in Unix milliseconds, and that day.
constexpr int64_t kTime = 1798884000000;
// 1798884000000 / 86400000 rounds down to day 20820 since 1970-01-01; the 36000000 ms left over
// are the 10 hours.
constexpr int64_t kDay = kTime / 86400000;

// A well-formed event for tests to alter. Its parameters mix text values with a number, and events
// that differ in nothing but the id share one daily roll-up row.
ojson event(const std::string& id, const std::string& name = "KVR_FINISH", int64_t time = kTime) {
  ojson e;
  e["id"] = id;
  e["name"] = name;
  e["time"] = time;
  e["parameters"] = ojson::parse(R"([["level_id","7"],["kvr_balance",104],["days","0"]])");
  e["variant"] = "base";
  e["language"] = "EN";
  return e;
}

TEST_F(AnalyticsTest, EventsAreStoredOncePerPlayerAndIdWithTheirDailyRollUps) {
  const std::string token = login();
  ojson batch = ojson::array({event("a1"), event("a2", "KVR_START")});
  auto r = post_json("/analytics/events", batch.dump(), token);
  ASSERT_EQ(r->status, 200) << r->body;
  EXPECT_EQ(r->body, R"({"received":2,"stored":2})");
  // A batch sent again with one more (its answer was lost) adds that one.
  batch.push_back(event("a3", "KVR_FINISH", kTime + 86400000));
  r = post_json("/analytics/events", batch.dump(), token);
  EXPECT_EQ(r->body, R"({"received":3,"stored":1})");
  r = post_json("/analytics/events", batch.dump(), token);
  EXPECT_EQ(r->body, R"({"received":3,"stored":0})");
  // Ids are the device's own: another player's "a1" is another event.
  r = post_json("/analytics/events", ojson::array({event("a1")}).dump(), login());
  EXPECT_EQ(r->body, R"({"received":1,"stored":1})");

  // Stored by now: a1, a2 and a3 of the first player, and a1 of the second.
  EXPECT_EQ(db_value("SELECT count(*) FROM analytics_events"), "4");
  EXPECT_EQ(db_value("SELECT parameters FROM analytics_events WHERE event_id = 'a2'"),
            R"([["level_id","7"],["kvr_balance",104],["days","0"]])");
  // The level column comes from the level_id parameter, the text "7" becoming the number 7. a1, a2
  // and the second player's a1 fall on kDay; a3 is a day later.
  EXPECT_EQ(db_value("SELECT count(*) FROM analytics_events WHERE level = 7 AND utc_day = " + std::to_string(kDay)),
            "3");
  // a2 has another name and so another row, which leaves the a1 of each player.
  EXPECT_EQ(db_value("SELECT events FROM analytics_daily WHERE utc_day = " + std::to_string(kDay) +
                     " AND name = 'KVR_FINISH' AND language = 'EN' AND variant = 'base'"),
            "2");
  EXPECT_EQ(db_value("SELECT sum(events) FROM analytics_daily"), "4");
  // A player counts once a day however many events came in: two players on kDay, plus the first
  // one again on the next day, make 3.
  EXPECT_EQ(db_value("SELECT count(*) FROM analytics_player_days WHERE utc_day = " + std::to_string(kDay)), "2");
  EXPECT_EQ(db_value("SELECT count(*) FROM analytics_player_days"), "3");
}

TEST_F(AnalyticsTest, VariantLanguageAndLevelMayBeUnknown) {
  const std::string token = login();
  ojson e = event("b1", "KVR_TUTORIAL");
  e.erase("variant");
  e.erase("language");
  e["parameters"] = ojson::parse(R"([["step","3"]])");
  ojson not_a_level = event("b2");
  not_a_level["parameters"] = ojson::parse(R"([["level_id","seven"]])");
  auto r = post_json("/analytics/events", ojson::array({e, not_a_level}).dump(), token);
  ASSERT_EQ(r->status, 200) << r->body;
  // b1 has no level_id and b2 has one that is not a number; both are stored without a level, not
  // refused.
  EXPECT_EQ(db_value("SELECT count(*) FROM analytics_events WHERE level IS NULL"), "2");
  // In SQL, joining with a NULL gives NULL, which db_value would return as "". The answer "/"
  // therefore shows that both columns hold empty text.
  EXPECT_EQ(db_value("SELECT variant || '/' || language FROM analytics_events WHERE event_id = 'b1'"), "/");
  EXPECT_EQ(post_json("/analytics/events", "[]", token)->body, R"({"received":0,"stored":0})");
}

TEST_F(AnalyticsTest, MalformedBatchesAreRefusedWholeAndStoreNothing) {
  const std::string token = login();
  // The good event comes before the bad one on purpose: if a batch were stored up to its first
  // fault, "ok" would show in the counts at the end.
  auto with = [](const char* member, const ojson& value) {
    ojson e = event("c1");
    e[member] = value;
    return ojson::array({event("ok"), e}).dump();
  };
  auto without = [](const char* member) {
    ojson e = event("c1");
    e.erase(member);
    return ojson::array({e}).dump();
  };
  // 501 events, and 33 parameters below, with distinct ids and names, so that their number is what
  // gets them refused.
  ojson too_many = ojson::array();
  for (int i = 0; i < 501; ++i) too_many.push_back(event("m" + std::to_string(i)));
  ojson many_parameters = ojson::array();
  for (int i = 0; i < 33; ++i) many_parameters.push_back({"p" + std::to_string(i), i});
  // A parameter has to be a pair of a non-empty text name and a text or whole number, so true, 0.5
  // and a nested array are refused. Near misses are here too: a time in quotes, texts of 65
  // characters, a parameter value of 257 and a member the server does not know.
  const std::vector<std::string> bodies = {
      "[",
      "{}",
      "[1]",
      std::string(40, '[') + std::string(40, ']'),
      too_many.dump(),
      without("id"),
      without("name"),
      without("time"),
      without("parameters"),
      with("id", ""),
      with("id", "a b"),
      with("id", "x'; DROP TABLE players; --"),
      with("id", std::string(65, 'a')),
      with("id", 5),
      with("name", ""),
      with("name", std::string(65, 'N')),
      with("time", -1),
      with("time", "1798884000000"),
      with("time", 1.5),
      with("parameters", "level_id=7"),
      with("parameters", ojson::parse(R"([["level_id"]])")),
      with("parameters", ojson::parse(R"([["a","b","c"]])")),
      with("parameters", ojson::parse(R"([[1,"b"]])")),
      with("parameters", ojson::parse(R"([["", "b"]])")),
      with("parameters", ojson::parse(R"([["flag",true]])")),
      with("parameters", ojson::parse(R"([["ratio",0.5]])")),
      with("parameters", ojson::parse(R"([["deep",["x"]]])")),
      with("parameters", ojson::array({{"long", std::string(257, 'v')}})),
      with("parameters", many_parameters),
      with("variant", 1),
      with("language", std::string(65, 'L')),
      with("extra", true),
  };
  for (const auto& body : bodies) {
    auto r = post_json("/analytics/events", body, token);
    ASSERT_TRUE(r);
    // The message is cut to 200 characters because the batch of 501 events would flood the output.
    EXPECT_EQ(r->status, 400) << body.substr(0, 200);
    EXPECT_TRUE(json::parse(r->body)["errors"].is_array()) << r->body;
  }
  // This body is not JSON either, but its size is judged first: 413 and not 400.
  EXPECT_EQ(post_json("/analytics/events", std::string(server::kMaxBodyBytes + 1, ' '), token)->status, 413);
  EXPECT_EQ(post_json("/analytics/events", ojson::array({event("x")}).dump(), "")->status, 401);
  EXPECT_EQ(post_json("/analytics/events", ojson::array({event("x")}).dump(), "not-a-token")->status, 401);
  EXPECT_EQ(db_value("SELECT count(*) FROM analytics_events"), "0");
  EXPECT_EQ(db_value("SELECT count(*) FROM analytics_daily"), "0");
}

TEST_F(AnalyticsTest, EachPlayerSendsALimitedNumberOfBatchesPerMinute) {
  const std::string token = login();
  int allowed = 0;
  int status = 200;
  std::string retry_after;
  // Empty batches use up the budget as well. The bound on allowed ends the loop after 201 accepted
  // batches, so a server without a limit fails the test instead of hanging it.
  while (status == 200 && allowed <= 200) {
    auto r = post_json("/analytics/events", "[]", token);
    ASSERT_TRUE(r);
    status = r->status;
    if (status == 200) ++allowed;
    retry_after = r->get_header_value("Retry-After");
  }
  EXPECT_EQ(status, 429);
  EXPECT_FALSE(retry_after.empty());
  EXPECT_EQ(allowed, 120);
  // Another player has a budget of its own.
  EXPECT_EQ(post_json("/analytics/events", "[]", login())->status, 200);
}

}  // namespace
}  // namespace server_test

namespace server_test {
namespace {

// completed and reveal are pasted in as JSON text, so they must be arrays such as "[1,2]". The
// session starts at 01:00 UTC of the day: for day 20820 that is 20820 * 86400 + 3600 = 1798851600
// seconds.
ojson session_record(int64_t id, int64_t day, const std::string& completed, const std::string& reveal = "[]") {
  return ojson::parse(R"({"id":)" + std::to_string(id) +
                      R"(,"clientVersion":125,"deviceInfo":"d","osInfo":"o","sessionStartDate":)" +
                      std::to_string(day * 86400 + 3600) + R"(,"sessionDuration":31,"timeZoneUTC":"+00:00",)" +
                      R"("completedLevels":)" + completed + R"(,"hintsRevealOnLevels":)" + reveal +
                      R"(,"hintsRemoveOnLevels":[],"hintsRevealCount":0,"hintsRemoveCount":0,"balance":100,)" +
                      R"("language":"English"})");
}

// The roll-ups the console's views read: a session sent again counts once; a
// player moves along the funnel (off the old level, onto the new one); a
// hint level counted once per player however many sessions name it; and a
// session of an earlier day sent late moves the player to that day's cohort,
// with the returns counted again from there.
TEST_F(AnalyticsTest, SessionsMoveTheFunnelHintsAndCohortsOncePerPlayer) {
  const std::string token = login();
  const int64_t d = kDay;
  // A failed ASSERT_EQ leaves the lambda, not the test, so the counts below are still checked
  // after a refused send.
  auto send = [&](const ojson& records) {
    const auto r = post_json("/pictoraQuest/session/add", records.dump(), token);
    ASSERT_EQ(r->status, 200) << r->body;
  };
  send(ojson::array({session_record(2, d + 1, "[1,2]", "[2]")}));
  send(ojson::array({session_record(2, d + 1, "[1,2]", "[2]"), session_record(3, d + 2, "[3]", "[2,3]")}));
  // Sent late: the player's first day was d, from which d + 1 is a day-1 return.
  send(ojson::array({session_record(1, d, "[-1,0]")}));
  // The sum over no rows is NULL, which db_value would return as ""; coalesce makes it "0".
  auto count = [&](const std::string& where) {
    return db_value("SELECT coalesce(sum(n), 0) FROM analytics_counts WHERE " + where);
  };
  // The highest completed level is 3, so the player stands at 4 in the funnel, and the late
  // session's [-1,0] does not move it back. Level 2 is named as a hint level by sessions 2 and 3
  // yet counts once. The cohort of d + 1 must sum to 0 once day d is known.
  struct Case {
    std::string where, want;
  } cases[] = {
      {"series = 'sessions'", "3"},
      {"series = 'active'", "3"},
      {"series = 'funnel' AND num = 4 AND day = 0", "1"},
      {"series = 'funnel_day' AND num = 4 AND day = " + std::to_string(d + 2), "1"},
      {"series IN ('funnel', 'funnel_day') AND num <> 4", "0"},
      {"series = 'hint' AND num = 2", "1"},
      {"series = 'hint' AND num = 3", "1"},
      {"series = 'cohort' AND day = " + std::to_string(d) + " AND num = 0", "1"},
      {"series = 'cohort' AND day = " + std::to_string(d) + " AND num = 1", "1"},
      {"series = 'cohort' AND day = " + std::to_string(d + 1), "0"},
  };
  for (const auto& c : cases) {
    // Names the failing condition, which the compared numbers alone would not tell.
    SCOPED_TRACE(c.where);
    EXPECT_EQ(count(c.where), c.want);
  }
}

}  // namespace
}  // namespace server_test
