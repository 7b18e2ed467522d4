// Abuse and authority: rate limits with Retry-After, rotating refresh
// credentials that expire unused, values outside their domain, and levels
// that rise faster than a person plays, held out of the rankings.
#include <ctime>
#include <functional>

#include "tests/server/fixture.h"

namespace server_test {
namespace {

const char* const kProgress =
    R"({"CurrentLevel":40,"Coins":250,"RevealHints":2,"RemoveHints":1,"EnteredInGameDay":1709337600.0,"OpenedQuest":"1709337700.5","CompletedQuest":"","DaysInRow":3})";

std::string Progress(int level) {
  ojson p = ojson::parse(kProgress);
  p["CurrentLevel"] = level;
  return p.dump();
}

// Small limits, so that a test reaches them in a few requests.
class RateLimitTest : public ServerFixture {
 protected:
  void configure(server::Options& o) override {
    o.rate_identities = 3;
    o.rate_token_requests = 6;
    o.rate_credential = 2;
    o.rate_refused_tokens = 4;
  }
};

// The status of each of `count` calls.
std::vector<int> Statuses(int count, const std::function<httplib::Result()>& call) {
  std::vector<int> out;
  for (int i = 0; i < count; ++i) {
    auto r = call();
    out.push_back(r ? r->status : -1);
  }
  return out;
}

TEST_F(RateLimitTest, AnAddressMakesAMinutesWorthOfIdentitiesThenWaitsAsRetryAfterSays) {
  const double t0 = static_cast<double>(std::time(nullptr));
  set_time(t0);
  EXPECT_EQ(Statuses(3, [&] { return post("/identity/anonymous", {}); }), (std::vector<int>{200, 200, 200}));
  auto r = post("/identity/anonymous", {});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 429);
  EXPECT_EQ(r->body, R"({"errors":["Too many requests"]})");
  const int wait = std::stoi(r->get_header_value("Retry-After"));
  EXPECT_GE(wait, 19);  // 3 a minute: one every 20 s
  EXPECT_LE(wait, 20);
  set_time(t0 + wait + 0.5);
  EXPECT_EQ(post("/identity/anonymous", {})->status, 200);
  EXPECT_EQ(post("/identity/anonymous", {})->status, 429);
}

TEST_F(RateLimitTest, RefusedBearerTokensLockTheAddressOutUntilItEarnsAGuessBack) {
  const std::string token = login();
  const double t0 = static_cast<double>(std::time(nullptr));
  set_time(t0);
  EXPECT_EQ(Statuses(4, [&] { return get("/player/me", "forged.token"); }), (std::vector<int>{401, 401, 401, 401}));
  // Guessing goes no further, and a right guess would not be heard either.
  auto r = get("/player/me", "forged.token");
  EXPECT_EQ(r->status, 429);
  EXPECT_FALSE(r->get_header_value("Retry-After").empty());
  EXPECT_EQ(get("/player/me", token)->status, 429);
  set_time(t0 + 16);  // 4 a minute: one back every 15 s
  EXPECT_EQ(get("/player/me", token)->status, 200);
  // Valid tokens spend nothing.
  EXPECT_EQ(Statuses(10, [&] { return get("/player/me", token); }), std::vector<int>(10, 200));
}

TEST_F(RateLimitTest, EachCredentialAndEachAddressHasItsOwnBucketAtTheTokenEndpoints) {
  const Identity id = anonymous();
  const httplib::Params exchange{{"clientId", "pictora-desktop"}, {"idToken", id.id_token}, {"udid", "d"}};
  // One ID token's user: two a minute.
  EXPECT_EQ(Statuses(3, [&] { return post("/auth/token", exchange); }), (std::vector<int>{200, 200, 429}));
  // Another user from the same address still gets through, up to the
  // address's own limit (6 a minute; 3 spent).
  const Identity other = anonymous();
  const httplib::Params exchange2{{"clientId", "pictora-desktop"}, {"idToken", other.id_token}, {"udid", "d"}};
  EXPECT_EQ(Statuses(2, [&] { return post("/auth/token", exchange2); }), (std::vector<int>{200, 200}));
  EXPECT_EQ(post("/identity/refresh", {{"refreshToken", "00ff"}})->status, 401);
  EXPECT_EQ(post("/identity/refresh", {{"refreshToken", other.refresh_token}})->status, 429);

  // Behind a trusted proxy the address is the one it forwards; a client's
  // own X-Forwarded-For counts for nothing.
  httplib::Headers forwarded{{"X-Forwarded-For", "203.0.113.9"}};
  EXPECT_EQ(client()->Post("/identity/refresh", forwarded, httplib::Params{{"refreshToken", "00ff"}})->status, 429);
}

class TrustedProxyTest : public RateLimitTest {
 protected:
  void configure(server::Options& o) override {
    RateLimitTest::configure(o);
    o.trusted_proxies = {"127.0.0.1"};
  }
};

TEST_F(TrustedProxyTest, TheLastForwardedAddressIsTheClient) {
  const auto from = [&](const std::string& header) {
    return client()->Post("/identity/anonymous", httplib::Headers{{"X-Forwarded-For", header}}, "",
                          "application/x-www-form-urlencoded");
  };
  EXPECT_EQ(Statuses(4, [&] { return from("198.51.100.1"); }), (std::vector<int>{200, 200, 200, 429}));
  // What the client wrote before the proxy's entry does not move it.
  EXPECT_EQ(from("10.9.9.9, 198.51.100.1")->status, 429);
  EXPECT_EQ(from("198.51.100.1, 198.51.100.2")->status, 200);
}

class DefaultLimitTest : public ServerFixture {};

// What one device sends in a bad minute: the token exchange failing and
// retried in the next frames (21 in a run), every queued request retried
// with a run-out token, and a handful of sign-ins behind one shared address.
TEST_F(DefaultLimitTest, AGameRetryingAtFrameRateNeverMeetsTheDefaults) {
  for (int i = 0; i < 10; ++i) anonymous();
  const Identity id = anonymous();
  const httplib::Params exchange{{"clientId", "pictora-desktop"}, {"idToken", id.id_token}, {"udid", "d"}};
  EXPECT_EQ(Statuses(21, [&] { return post("/auth/token", exchange); }), std::vector<int>(21, 200));
  const std::string stale = "stale.token";
  EXPECT_EQ(Statuses(200, [&] { return post("/player/set-progress", {}, stale); }), std::vector<int>(200, 401));
  std::string token = json::parse(post("/auth/token", exchange)->body)["accessToken"];
  EXPECT_EQ(post("/auth/refresh", {{"clientId", "pictora-desktop"}}, token)->status, 200);
}

class RefreshTest : public ServerFixture {};

std::string RefreshOf(const httplib::Result& r) { return json::parse(r->body)["refreshToken"]; }

TEST_F(RefreshTest, TheCredentialRotatesAndACopiedOneStopsOnceTheDeviceMovesOn) {
  const Identity id = anonymous();
  auto r = post("/identity/refresh", {{"refreshToken", id.refresh_token}});
  ASSERT_EQ(r->status, 200);
  const std::string second = RefreshOf(r);
  EXPECT_NE(second, id.refresh_token);
  EXPECT_EQ(json::parse(r->body)["uid"], id.uid);
  // The answer may not have arrived: the one just used still works while
  // its successor has not been used, and answers yet another.
  r = post("/identity/refresh", {{"refreshToken", id.refresh_token}});
  ASSERT_EQ(r->status, 200);
  const std::string third = RefreshOf(r);
  EXPECT_EQ(post("/identity/refresh", {{"refreshToken", second}})->status, 401);  // replaced by the third
  r = post("/identity/refresh", {{"refreshToken", third}});
  ASSERT_EQ(r->status, 200);
  const std::string fourth = RefreshOf(r);
  // The device used its new one: the first is dead for good.
  EXPECT_EQ(post("/identity/refresh", {{"refreshToken", id.refresh_token}})->status, 401);
  r = post("/identity/refresh", {{"refreshToken", fourth}});
  ASSERT_EQ(r->status, 200);
  EXPECT_EQ(post("/identity/refresh", {{"refreshToken", third}})->status, 401);
  EXPECT_EQ(post("/identity/refresh", {{"refreshToken", fourth}})->status, 200);  // used last, successor unused
}

TEST_F(RefreshTest, ACredentialUnusedForNinetyDaysIsRefused) {
  const double t0 = static_cast<double>(std::time(nullptr));
  const Identity kept = anonymous();
  const Identity idle = anonymous();
  set_time(t0 + 89 * 86400.0);
  auto r = post("/identity/refresh", {{"refreshToken", kept.refresh_token}});
  ASSERT_EQ(r->status, 200);
  const std::string next = RefreshOf(r);
  set_time(t0 + 90 * 86400.0 + 60);
  EXPECT_EQ(post("/identity/refresh", {{"refreshToken", idle.refresh_token}})->status, 401);
  // A use restarts the 90 days.
  EXPECT_EQ(post("/identity/refresh", {{"refreshToken", next}})->status, 200);
}

class PlausibilityTest : public ServerFixture {};

TEST_F(PlausibilityTest, ValuesOutsideTheirDomainAreRefused) {
  const std::string token = login();
  struct Case {
    const char* field;
    ojson value;
  };
  const Case cases[] = {
      {"Coins", -1},
      {"RevealHints", -5},
      {"RemoveHints", -2147483648LL},
      {"CurrentLevel", 2147483647},
      {"CurrentLevel", 100001},
      {"OpenedQuest", std::string("1709337700\0x", 12)},
      {"CompletedQuest", "17093\x01"},
      {"OpenedQuest", "1709\xC2\x85"},  // U+0085, a C1 control
  };
  for (const Case& c : cases) {
    ojson p = ojson::parse(kProgress);
    p[c.field] = c.value;
    auto r = post_json("/player/set-progress", p.dump(), token);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 400) << c.field << " " << c.value.dump();
  }
  EXPECT_EQ(get("/player/get-progress", token)->status, 404);
  // The edges that the game sends.
  for (int level : {-1, 0, 100000}) {
    ojson p = ojson::parse(kProgress);
    p["CurrentLevel"] = level;
    p["Coins"] = 0;
    EXPECT_EQ(post_json("/player/set-progress", p.dump(), token)->status, 200) << level;
  }

  const Identity id = anonymous();
  for (const std::string& udid : {std::string("dev\0ice", 7), std::string("dev\x1F"), std::string("dev\xC2\x9F")}) {
    auto r = post("/auth/token", {{"clientId", "pictora-desktop"}, {"idToken", id.id_token}, {"udid", udid}});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 400);
  }
}

TEST_F(PlausibilityTest, NamesThatDrawNothingOrReorderTheRowAreRefused) {
  const std::string token = login();
  for (const char* name : {"Ann\xC2\x85", "Ann\xE2\x80\xA8", "\xE2\x80\xAEkcaJ", "\xE2\x80\x8B\xE2\x80\x8B"}) {
    EXPECT_EQ(post("/player/update", {{"name", name}}, token)->status, 400) << name;
  }
  EXPECT_EQ(json::parse(get("/player/me", token)->body)["name"], "");
}

class HeldRatingTest : public ServerFixture {
 protected:
  json Ranking(const std::string& token) {
    return json::parse(post("/pictoraQuest/rating/player-rating-list", {{"page", "0"}}, token)->body);
  }
};

TEST_F(HeldRatingTest, AJumpFasterThanAPersonPlaysIsStoredButRankedOnlyOnceItIsPlausible) {
  const double t0 = static_cast<double>(std::time(nullptr));
  set_time(t0);
  const std::string honest = login();
  const std::string jumper = login();
  ASSERT_EQ(post_json("/player/set-progress", Progress(30), honest)->status, 200);  // 30 within a minute: fine
  // 400 levels a moment after the player was made: stored for the player's
  // own sync, not ranked.
  ASSERT_EQ(post_json("/player/set-progress", Progress(400), jumper)->status, 200);
  EXPECT_EQ(json::parse(get("/player/get-progress", jumper)->body)["CurrentLevel"], 400);
  json j = Ranking(honest);
  EXPECT_EQ(j["totalCount"], 1);
  EXPECT_EQ(j["Players"][0]["rating"], 30);
  EXPECT_EQ(Ranking(jumper)["position"], 0);

  // Ten minutes later 300 levels would be plausible, 400 are not yet.
  set_time(t0 + 600);
  ASSERT_EQ(post_json("/player/set-progress", Progress(400), jumper)->status, 200);
  EXPECT_EQ(Ranking(honest)["totalCount"], 1);
  // Fourteen minutes after the start (as a first sync after offline play
  // would be), the jump is plausible: ranked.
  set_time(t0 + 840);
  ASSERT_EQ(post_json("/player/set-progress", Progress(401), jumper)->status, 200);
  j = Ranking(jumper);
  EXPECT_EQ(j["position"], 1);
  EXPECT_EQ(j["rating"], 401);
  EXPECT_EQ(j["totalCount"], 2);
  // A player who then goes on at a person's pace stays ranked.
  set_time(t0 + 870);
  ASSERT_EQ(post_json("/player/set-progress", Progress(402), jumper)->status, 200);
  EXPECT_EQ(Ranking(jumper)["rating"], 402);
}

}  // namespace
}  // namespace server_test
