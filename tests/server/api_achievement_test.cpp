// Achievements: delivery (idempotent by operation id), the list, stage claims.

#include "tests/server/fixture.h"

namespace server_test {
namespace {

// Drives the achievement endpoints over HTTP as a logged-in player and reads each effect back from
// the server. A test logs in, builds a batch with entry, sends it with deliver, claims stages with
// claim, and checks counters and stages through list and find. Counters and claimed stages are
// kept per player, so each test starts from zero by taking a new login. Stages must be claimed in
// order, after a delivery has carried the counter to their target.
class AchievementTest : public ServerFixture {
 protected:
  // The keys go in the order in which the echo is later compared as text. isSuccess starts as
  // false, so a true in the answer can only have been set by the server.
  static ojson entry(int id, int value, const std::string& op) {
    ojson e;
    e["id"] = id;
    e["value"] = value;
    e["operationId"] = op;
    e["isSuccess"] = false;
    return e;
  }
  httplib::Result deliver(const std::string& token, const ojson& entries) const {
    return post_json("/pictoraQuest/achievement/set", entries.dump(), token);
  }
  // A wrong status is recorded with EXPECT_EQ because the ASSERT macros need a function that
  // returns void. The body is parsed even then, and json::parse throws if it is not JSON.
  json list(const std::string& token) const {
    auto r = get("/pictoraQuest/achievement/get-list", token);
    EXPECT_EQ(r->status, 200);
    return json::parse(r->body);
  }
  // Returns a copy of the entry, or a null value if the id is absent. Indexing that null gives
  // null again, so a missing achievement shows up as a failed comparison and not as a crash.
  static json find(const json& list, int id) {
    for (const auto& a : list) {
      if (a["id"] == id) return a;
    }
    return json();
  }
  httplib::Result claim(const std::string& token, int id, int stage) const {
    return post("/pictoraQuest/achievement/claim-benefit",
                {{"achievement_id", std::to_string(id)}, {"stage", std::to_string(stage)}}, token);
  }
};

TEST_F(AchievementTest, ListHasNineAchievementsInTheWireShape) {
  const std::string token = login();
  auto r = get("/pictoraQuest/achievement/get-list", token);
  ASSERT_EQ(r->status, 200);
  const auto l = ojson::parse(r->body);
  ASSERT_TRUE(l.is_array());
  std::vector<int> ids;
  for (const auto& a : l) ids.push_back(a["id"]);
  // The ids have gaps and must come in this order. Id 6 is not among them, which is why later
  // tests use it as the unknown id.
  EXPECT_EQ(ids, (std::vector<int>{2, 3, 4, 5, 7, 8, 9, 10, 11}));
  std::vector<std::string> keys;
  // Walking the ordered JSON gives the keys as they stood in the body, so a changed key order
  // fails here as well as a missing key.
  for (auto it = l[0].begin(); it != l[0].end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "achievementTargets", "benefits", "benefitTypes", "currentValue",
                                            "stageCompletedByProgress", "receivedBenefitStage", "isCumulative"}));
  // Targets, benefits and benefit types run in parallel with one item per stage, hence three of
  // each. A new player has no progress and no claims.
  for (const auto& a : l) {
    EXPECT_EQ(a["achievementTargets"].size(), 3u);
    EXPECT_EQ(a["benefits"].size(), 3u);
    EXPECT_EQ(a["benefitTypes"].size(), 3u);
    EXPECT_EQ(a["currentValue"], 0);
    EXPECT_EQ(a["stageCompletedByProgress"], 0);
    EXPECT_EQ(a["receivedBenefitStage"], 0);
  }
  // The cumulative flags of the game's counter table: totals for the streak
  // and the coin balance, amounts for every other counter.
  for (const auto& a : l) EXPECT_EQ(a["isCumulative"], !(a["id"] == 3 || a["id"] == 11)) << a["id"];
  // POST with an empty form must give the same bytes as GET.
  EXPECT_EQ(post("/pictoraQuest/achievement/get-list", {}, token)->body, r->body);
}

TEST_F(AchievementTest, DeliveryAddsCumulativeSetsOthersAndEchoesEachEntry) {
  const std::string token = login();
  // Each entry has its own operation id, so none is dropped as a repeat. Counter 4 adds up, 1 + 1
  // = 2. Counter 11 takes the last value, 120, and neither the sum 260 nor the higher 140.
  const ojson batch = ojson::array(
      {entry(4, 1, "op-1"), entry(4, 1, "op-2"), entry(11, 140, "op-3"), entry(11, 120, "op-4"), entry(3, 2, "op-5")});
  auto r = deliver(token, batch);
  ASSERT_EQ(r->status, 200) << r->body;
  const auto echo = ojson::parse(r->body);
  ASSERT_EQ(echo.size(), 5u);
  // Comparing the text pins the key order too, and shows that the false sent by entry came back as
  // true.
  EXPECT_EQ(echo[0].dump(), R"({"id":4,"value":1,"operationId":"op-1","isSuccess":true})");
  for (const auto& e : echo) EXPECT_TRUE(e["isSuccess"].get<bool>());
  auto l = list(token);
  EXPECT_EQ(find(l, 4)["currentValue"], 2);
  EXPECT_EQ(find(l, 11)["currentValue"], 120);
  EXPECT_EQ(find(l, 3)["currentValue"], 2);
}

TEST_F(AchievementTest, RepeatedDeliveryOfTheSameOperationIdsChangesNothing) {
  const std::string token = login();
  const ojson batch = ojson::array({entry(4, 5, "a1"), entry(10, 100, "a2"), entry(11, 300, "a3")});
  ASSERT_EQ(deliver(token, batch)->status, 200);
  // The snapshot holds the whole list, so a repeat that touched another counter or a stage would
  // also be noticed.
  const auto before = list(token);
  for (int i = 0; i < 3; ++i) {
    // A repeat is answered as a success although nothing is added. Counter 4 stays at 5 after
    // three more deliveries, where adding each time would give 20.
    auto r = deliver(token, batch);
    ASSERT_EQ(r->status, 200);
    for (const auto& e : json::parse(r->body)) EXPECT_TRUE(e["isSuccess"].get<bool>());
  }
  EXPECT_EQ(list(token), before);
  EXPECT_EQ(find(before, 4)["currentValue"], 5);
  // Operation ids belong to their player: another player's same ids apply.
  const std::string other = login();
  ASSERT_EQ(deliver(other, batch)->status, 200);
  EXPECT_EQ(find(list(other), 4)["currentValue"], 5);
}

TEST_F(AchievementTest, UnknownIdsAreNotAppliedAndBadBodiesRefused) {
  const std::string token = login();
  // Success is decided per entry: unknown id 6 fails, while the valid entry beside it is still
  // applied and the request as a whole answers 200.
  auto r = deliver(token, ojson::array({entry(6, 1, "x1"), entry(4, 1, "x2")}));
  ASSERT_EQ(r->status, 200);
  const auto echo = json::parse(r->body);
  EXPECT_FALSE(echo[0]["isSuccess"].get<bool>());
  EXPECT_TRUE(echo[1]["isSuccess"].get<bool>());
  EXPECT_EQ(deliver(token, ojson::array())->body, "[]");
  auto extra = entry(4, 1, "x3");
  extra["more"] = 1;
  auto no_op = entry(4, 1, "x4");
  no_op.erase("operationId");
  // In order: cut-off JSON, an object in place of the array, an entry that is no object, an id
  // sent as text, a fractional value, an empty operation id, an extra key and a missing key.
  for (const std::string& body : {std::string("[{"), std::string("{}"), std::string("[1]"),
                                  std::string(R"([{"id":"4","value":1,"operationId":"y"}])"),
                                  std::string(R"([{"id":4,"value":1.5,"operationId":"y"}])"),
                                  std::string(R"([{"id":4,"value":1,"operationId":""}])"), ojson::array({extra}).dump(),
                                  ojson::array({no_op}).dump()}) {
    EXPECT_EQ(post_json("/pictoraQuest/achievement/set", body, token)->status, 400) << body;
  }
  // Only x2 counted. Had one of the refused bodies with value 1 been applied, the counter would be
  // above 1.
  EXPECT_EQ(find(list(token), 4)["currentValue"], 1);
}

TEST_F(AchievementTest, StagesAreClaimedOnlyWhenReachedAndOnlyOnce) {
  const std::string token = login();
  // Achievement 4 (levels passed): targets 10, 50, 200.
  auto r = claim(token, 4, 1);
  EXPECT_EQ(r->status, 409);
  EXPECT_EQ(r->body, R"({"errors":["Stage not reached"]})");
  // 60 passes the targets 10 and 50 but not 200, so progress stands at stage 2 while nothing has
  // been claimed yet.
  ASSERT_EQ(deliver(token, ojson::array({entry(4, 60, "s1")}))->status, 200);
  auto a = find(list(token), 4);
  EXPECT_EQ(a["stageCompletedByProgress"], 2);
  EXPECT_EQ(a["receivedBenefitStage"], 0);
  EXPECT_EQ(claim(token, 4, 2)->status, 409);  // stage 1 first
  r = claim(token, 4, 1);
  ASSERT_EQ(r->status, 200) << r->body;
  EXPECT_EQ(r->body, R"({"id":4,"stage":1,"benefitType":"COINS","benefitAmount":30})");
  r = claim(token, 4, 1);
  EXPECT_EQ(r->status, 409);
  EXPECT_EQ(r->body, R"({"errors":["Stage already claimed"]})");
  EXPECT_EQ(claim(token, 4, 2)->status, 200);
  EXPECT_EQ(claim(token, 4, 3)->status, 409);  // 60 < 200
  a = find(list(token), 4);
  EXPECT_EQ(a["receivedBenefitStage"], 2);
  // Claiming moves only the received stage; the counter is not spent.
  EXPECT_EQ(a["currentValue"], 60);
  // An unknown id, stages on either side of the range 1 to 3, an id that is no number and a
  // missing id. These are bad requests (400), unlike well-formed claims that come too early or
  // twice (409).
  for (const auto& bad : std::vector<httplib::Params>{{{"achievement_id", "6"}, {"stage", "1"}},
                                                      {{"achievement_id", "4"}, {"stage", "0"}},
                                                      {{"achievement_id", "4"}, {"stage", "4"}},
                                                      {{"achievement_id", "x"}, {"stage", "1"}},
                                                      {{"stage", "1"}}}) {
    EXPECT_EQ(post("/pictoraQuest/achievement/claim-benefit", bad, token)->status, 400);
  }
}

TEST_F(AchievementTest, ConcurrentStageClaimsPayOnce) {
  const std::string token = login();
  // Stage 1 must be reached before the race starts, otherwise all eight claims would be refused
  // and the count of 200 would be 0.
  ASSERT_EQ(deliver(token, ojson::array({entry(10, 5000, "c1")}))->status, 200);
  const auto status = post_concurrently(8, "/pictoraQuest/achievement/claim-benefit",
                                        {{"achievement_id", "10"}, {"stage", "1"}}, token);
  EXPECT_EQ(std::count(status.begin(), status.end(), 200), 1);
  EXPECT_EQ(find(list(token), 10)["receivedBenefitStage"], 1);
}

}  // namespace
}  // namespace server_test
