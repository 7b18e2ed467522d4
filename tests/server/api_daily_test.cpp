// The daily chest: state, claims, day rules, the 00:00 UTC boundary and
// concurrent claims.
#include <libpq-fe.h>

#include <cstdlib>
#include <regex>

#include "tests/server/fixture.h"

namespace server_test {
namespace {

// Claims daily rewards at chosen moments and reads the chest's state back. The tests place the
// server's clock with set_time and at, send a day number with claim, and compare the answer with
// state. The number due goes up by one for each UTC day in a row and returns to 1 after day 7 or a
// gap. Order matters: the clock must be set before each claim that is meant for another day.
class ChestTest : public ServerFixture {
 protected:
  // A fixed UTC day: 2024-03-05 is day 19787.
  static constexpr int64_t kDay = 19787;
  // The day is multiplied as a 64-bit integer and the seconds are added as a double, so half
  // seconds near midnight are kept. at(19787, 3600) is 1709600400.
  static double at(int64_t day, double seconds_into_day) { return static_cast<double>(day * 86400) + seconds_into_day; }

  // The day is passed as text so that tests can also send values that are no numbers.
  httplib::Result claim(const std::string& token, const std::string& day) const {
    return post("/pictoraQuest/chest/claim-reward", {{"dayNumber", day}}, token);
  }
  json state(const std::string& token) const {
    return json::parse(post("/pictoraQuest/chest/get-state", {}, token)->body)["state"];
  }
};

TEST_F(ChestTest, StateOfANewPlayer) {
  const std::string token = login();
  set_time(at(kDay, 3600));
  auto r = post("/pictoraQuest/chest/get-state", {}, token);
  ASSERT_EQ(r->status, 200);
  EXPECT_TRUE(std::regex_match(
      r->body, std::regex(R"(\{"state":\{"serverTime":[0-9]+,"lastRewardReceivedAt":0,"lastRewardReceivedDay":0\}\})")))
      << r->body;
  const auto s = json::parse(r->body)["state"];
  // Time may pass between setting the clock and the answer, hence the tolerance of two seconds.
  EXPECT_NEAR(s["serverTime"].get<double>(), at(kDay, 3600), 2.0);
  EXPECT_EQ(get("/pictoraQuest/chest/get-state", token)->status, 200);
}

// The state is read on the event loop through a connection of the loop's
// own: when the database drops it, the read waiting on it is answered 503
// and the next one connects again. One loop, so that every request meets
// the connection that was dropped.
class ChestOnOneLoopTest : public ChestTest {
 protected:
  void configure(server::Options& o) override { o.threads = 1; }
};

TEST_F(ChestOnOneLoopTest, StateAfterALostDatabaseConnectionIs503OnceThenReadAgain) {
  if (!database_.postgres()) GTEST_SKIP() << "runs on the PostgreSQL test cluster";
  const std::string token = login();
  set_time(at(kDay, 3600));
  auto claimed = claim(token, "1");
  ASSERT_EQ(claimed->status, 200);
  ASSERT_EQ(post("/pictoraQuest/chest/get-state", {}, token)->status, 200);

  // Ends every connection of the server to its database, waiting (up to a
  // minute on a loaded machine) for each to be gone, so that none answers
  // after this.
  PGconn* admin = PQconnectdb(database_.url().c_str());
  ASSERT_EQ(PQstatus(admin), CONNECTION_OK) << PQerrorMessage(admin);
  PGresult* ended = PQexec(admin,
                           "SELECT count(*), count(*) FILTER (WHERE NOT gone) FROM (SELECT "
                           "pg_terminate_backend(pid, 60000) AS gone FROM pg_stat_activity "
                           "WHERE datname = current_database() AND pid <> pg_backend_pid()) AS t");
  ASSERT_EQ(PQresultStatus(ended), PGRES_TUPLES_OK) << PQerrorMessage(admin);
  EXPECT_GE(std::atoi(PQgetvalue(ended, 0, 0)), 1);
  EXPECT_EQ(std::atoi(PQgetvalue(ended, 0, 1)), 0);
  PQclear(ended);
  PQfinish(admin);

  auto lost = post("/pictoraQuest/chest/get-state", {}, token);
  ASSERT_TRUE(lost);
  EXPECT_EQ(lost->status, 503) << lost->body;
  auto again = post("/pictoraQuest/chest/get-state", {}, token);
  ASSERT_TRUE(again);
  ASSERT_EQ(again->status, 200) << again->body;
  const json s = json::parse(again->body)["state"];
  EXPECT_EQ(s["lastRewardReceivedDay"], 1);
  EXPECT_EQ(s["lastReward"], json::parse(claimed->body)["reward"]);
}

TEST_F(ChestTest, ClaimAnswersTheRewardAndASecondClaimOnTheDayIsRefused) {
  const std::string token = login();
  set_time(at(kDay, 3600));
  auto r = claim(token, "1");
  ASSERT_EQ(r->status, 200) << r->body;
  EXPECT_TRUE(std::regex_match(
      r->body, std::regex(R"(\{"reward":\{"createdAt":[0-9]+,"benefitType":"COINS","benefitAmount":25\}\})")))
      << r->body;
  auto s = state(token);
  EXPECT_EQ(s["lastRewardReceivedDay"], 1);
  EXPECT_EQ(s["lastRewardReceivedAt"], json::parse(r->body)["reward"]["createdAt"]);
  // The state repeats what the claim granted, for a device whose answer was lost.
  EXPECT_EQ(s["lastReward"], json::parse(r->body)["reward"]);
  r = claim(token, "1");
  EXPECT_EQ(r->status, 409);
  EXPECT_EQ(r->body, R"({"errors":["Reward already claimed today"]})");
  EXPECT_EQ(claim(token, "2")->status, 409);
  EXPECT_EQ(state(token)["lastRewardReceivedDay"], 1);
}

TEST_F(ChestTest, WrongDayNumbersAndBadInputAreRefused) {
  const std::string token = login();
  set_time(at(kDay, 100));
  // Both numbers lie in the range 1 to 7, but a new player is due day 1.
  for (const char* d : {"2", "7"}) {
    auto r = claim(token, d);
    EXPECT_EQ(r->status, 400) << d;
    EXPECT_EQ(r->body, R"({"errors":["Wrong day number"]})");
  }
  for (const char* d : {"0", "8", "-1", "x", "1.0", ""}) EXPECT_EQ(claim(token, d)->status, 400) << d;
  EXPECT_EQ(post("/pictoraQuest/chest/claim-reward", {}, token)->status, 400);
  // None of the refused claims left a trace, so day 1 can still be claimed afterwards.
  EXPECT_EQ(state(token)["lastRewardReceivedAt"], 0);
  EXPECT_EQ(claim(token, "1")->status, 200);
}

TEST_F(ChestTest, TheDayChangesAt0000Utc) {
  const std::string token = login();
  set_time(at(kDay, 86400 - 3));  // 23:59:57
  ASSERT_EQ(claim(token, "1")->status, 200);
  set_time(at(kDay, 86400 - 1.5));  // 23:59:58.5, same day
  EXPECT_EQ(claim(token, "2")->status, 409);
  set_time(at(kDay + 1, 0.5));                // 00:00:00.5 of the next day
  EXPECT_EQ(claim(token, "1")->status, 400);  // the next day's number is 2
  auto r = claim(token, "2");
  ASSERT_EQ(r->status, 200);
  EXPECT_EQ(json::parse(r->body)["reward"]["benefitType"], "FREE_HINT_REVEAL");
  EXPECT_EQ(state(token)["lastReward"], json::parse(r->body)["reward"]);  // the newest claim's, not the day before's
  set_time(at(kDay + 1, 86400 - 2));                                      // 23:59:58 of that day
  EXPECT_EQ(claim(token, "3")->status, 409);
}

TEST_F(ChestTest, AGapOrTheEndOfTheRowStartsAgainAtDayOne) {
  const std::string token = login();
  for (int d = 1; d <= 7; ++d) {
    set_time(at(kDay + d, 12 * 3600));
    auto r = claim(token, std::to_string(d));
    ASSERT_EQ(r->status, 200) << "day " << d << " " << r->body;
    if (d == 7) {
      EXPECT_EQ(json::parse(r->body)["reward"]["benefitAmount"], 200);  // the largest, on day 7
    }
  }
  // The day after number 7 is due number 1 again; 8 is never valid.
  set_time(at(kDay + 8, 60));
  EXPECT_EQ(claim(token, "8")->status, 400);
  EXPECT_EQ(claim(token, "1")->status, 200);
  set_time(at(kDay + 9, 60));
  EXPECT_EQ(claim(token, "2")->status, 200);
  // Day kDay + 10 had no claim, so the row is broken and 1 is due in place of 3.
  set_time(at(kDay + 11, 60));  // a day missed
  EXPECT_EQ(claim(token, "3")->status, 400);
  EXPECT_EQ(claim(token, "1")->status, 200);
  EXPECT_EQ(state(token)["lastRewardReceivedDay"], 1);
}

TEST_F(ChestTest, ConcurrentClaimsPayOnce) {
  set_time(at(kDay, 7200));
  // Each round needs a new player, since a player can win only once on this day. Repeating gives a
  // race more chances to show.
  for (int round = 0; round < 5; ++round) {
    const std::string token = login();
    constexpr int kClaims = 8;
    const auto status = post_concurrently(kClaims, "/pictoraQuest/chest/claim-reward", {{"dayNumber", "1"}}, token);
    EXPECT_EQ(std::count(status.begin(), status.end(), 200), 1) << "round " << round;
    // One success and seven conflicts account for all eight requests, so a server error would fail
    // the test too.
    EXPECT_EQ(std::count(status.begin(), status.end(), 409), kClaims - 1) << "round " << round;
  }
}

}  // namespace
}  // namespace server_test
