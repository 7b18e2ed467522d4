// Identity, token exchange and the refusals of missing, forged and expired tokens.
#include <regex>

#include "server/crypto.h"
#include "tests/server/fixture.h"

namespace server_test {
namespace {

// Follows the sign-in over HTTP: /identity/anonymous gives an id token and a refresh token,
// /auth/token trades the id token for an access token, and the protected endpoints take that
// access token. The tests then spoil one link of the chain, such as the client, the signature, the
// kind of token or the clock, and expect 401, whereas a missing form field gives 400. Tokens have
// to be obtained before set_time() moves the server's clock, because the expiry checks count from
// the moment of issue.
class IdentityTest : public ServerFixture {};

TEST_F(IdentityTest, AnonymousAnswersTheIdentityShape) {
  auto r = post("/identity/anonymous", {});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  // The pattern fixes the order of the members and allows no others.
  EXPECT_TRUE(std::regex_match(
      r->body, std::regex(R"(\{"uid":"[0-9a-f]+","idToken":"[^"]+","refreshToken":"[0-9a-f]+","expiresIn":3600\})")))
      << r->body;
  EXPECT_EQ(r->get_header_value("Content-Type"), "application/json");
}

TEST_F(IdentityTest, RefreshAnswersANewIdTokenForTheSameUser) {
  const Identity id = anonymous();
  auto r = post("/identity/refresh", {{"refreshToken", id.refresh_token}});
  ASSERT_TRUE(r);
  ASSERT_EQ(r->status, 200);
  const auto j = ojson::parse(r->body);
  std::vector<std::string> keys;
  // ojson keeps the members in the order of the text, so this compares their order as well as
  // their names.
  for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"uid", "idToken", "refreshToken", "expiresIn"}));
  EXPECT_EQ(j["uid"], id.uid);
  // The two tokens are issued in quick succession and must still differ.
  EXPECT_NE(j["idToken"], id.id_token);
  EXPECT_EQ(j["expiresIn"], 3600);
}

TEST_F(IdentityTest, RefreshWithAnUnknownCredentialIsRefused) {
  auto r = post("/identity/refresh", {{"refreshToken", "00ff"}});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 401);
  EXPECT_EQ(r->body, R"({"errors":["Unauthorized"]})");
  // A missing field is a bad request (400), unlike a credential that is present but unknown (401).
  r = post("/identity/refresh", {});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 400);
}

TEST_F(IdentityTest, TokenExchangeAnswersAnAccessToken) {
  const Identity id = anonymous();
  auto r = post("/auth/token", {{"clientId", "pictora-desktop"}, {"idToken", id.id_token}, {"udid", "abc"}});
  ASSERT_TRUE(r);
  ASSERT_EQ(r->status, 200);
  EXPECT_TRUE(std::regex_match(r->body, std::regex(R"(\{"accessToken":"[^"]+","expiresIn":900\})"))) << r->body;
  // The same identity exchanged again names the same player.
  const std::string a = json::parse(r->body)["accessToken"];
  // The access tokens themselves are not compared; /player/me tells which player each one names.
  r = post("/auth/token", {{"clientId", "pictora-desktop"}, {"idToken", id.id_token}, {"udid", "abc"}});
  const std::string b = json::parse(r->body)["accessToken"];
  EXPECT_EQ(json::parse(get("/player/me", a)->body)["id"], json::parse(get("/player/me", b)->body)["id"]);
}

TEST_F(IdentityTest, TokenExchangeRefusesWrongClientForgedOrExpiredIdTokens) {
  const Identity id = anonymous();
  auto r = post("/auth/token", {{"clientId", "someone-else"}, {"idToken", id.id_token}, {"udid", "abc"}});
  EXPECT_EQ(r->status, 401);
  std::string forged = id.id_token;
  // Picks a letter other than the one in place, so the token is sure to change.
  forged[forged.size() - 2] = forged[forged.size() - 2] == 'A' ? 'B' : 'A';
  r = post("/auth/token", {{"clientId", "pictora-desktop"}, {"idToken", forged}, {"udid", "abc"}});
  EXPECT_EQ(r->status, 401);
  EXPECT_EQ(r->body, R"({"errors":["Unauthorized"]})");
  r = post("/auth/token", {{"clientId", "pictora-desktop"}, {"udid", "abc"}});
  EXPECT_EQ(r->status, 400);
  // One second past the 3600 seconds of an id token. This comes last, since the same token has to
  // be unexpired for the refusals above to be about something else.
  set_time(std::time(nullptr) + 3601.0);
  r = post("/auth/token", {{"clientId", "pictora-desktop"}, {"idToken", id.id_token}, {"udid", "abc"}});
  EXPECT_EQ(r->status, 401);
}

// Both tokens are genuine and unexpired, so the refusals show that the server tells the two kinds
// apart.
TEST_F(IdentityTest, AccessTokenCannotStandInForAnIdTokenNorTheOtherWay) {
  const Identity id = anonymous();
  const std::string access = login();
  EXPECT_EQ(get("/player/me", id.id_token)->status, 401);
  auto r = post("/auth/token", {{"clientId", "pictora-desktop"}, {"idToken", access}, {"udid", "abc"}});
  EXPECT_EQ(r->status, 401);
}

TEST_F(IdentityTest, RefreshOfTheAccessToken) {
  const std::string token = login();
  auto r = post("/auth/refresh", {{"clientId", "pictora-desktop"}}, token);
  ASSERT_EQ(r->status, 200);
  EXPECT_TRUE(std::regex_match(r->body, std::regex(R"(\{"accessToken":"[^"]+","expiresIn":900\})")));
  const std::string fresh = json::parse(r->body)["accessToken"];
  EXPECT_EQ(get("/player/me", fresh)->status, 200);
  EXPECT_EQ(post("/auth/refresh", {{"clientId", "pictora-desktop"}})->status, 401);
  EXPECT_EQ(post("/auth/refresh", {{"clientId", "other"}}, token)->status, 401);
}

// Three tests below walk this list with a missing, a forged and an expired token. The forms are
// sent empty, so 401 also shows that the token is checked before the fields: claim-reward, for
// one, answers 400 to an empty form when the token is good.
const char* const kProtected[] = {"/player/me",
                                  "/player/get-progress",
                                  "/player/set-progress",
                                  "/player/update",
                                  "/session/timestamp",
                                  "/localization/get-list",
                                  "/pictoraQuest/update/get-list",
                                  "/pictoraQuest/daily/get",
                                  "/pictoraQuest/chest/get-state",
                                  "/pictoraQuest/chest/claim-reward",
                                  "/pictoraQuest/achievement/set",
                                  "/pictoraQuest/achievement/get-list",
                                  "/pictoraQuest/achievement/claim-benefit",
                                  "/pictoraQuest/session/add",
                                  "/pictoraQuest/rating/player-rating-list",
                                  "/auth/refresh"};

TEST_F(IdentityTest, EveryProtectedEndpointRefusesAMissingToken) {
  for (const char* path : kProtected) {
    auto r = post(path, {});
    ASSERT_TRUE(r) << path;
    EXPECT_EQ(r->status, 401) << path;
    EXPECT_EQ(r->body, R"({"errors":["Unauthorized"]})") << path;
    r = get(path);
    EXPECT_EQ(r->status, 401) << path;
  }
}

TEST_F(IdentityTest, EveryProtectedEndpointRefusesAForgedToken) {
  const std::string token = login();
  std::string forged_sig = token;
  forged_sig[forged_sig.size() - 3] = forged_sig[forged_sig.size() - 3] == 'x' ? 'y' : 'x';
  // A token signed with another secret, naming player 1.
  server::TokenSigner other("another-secret-of-sufficient-length");
  const auto now = std::time(nullptr);
  // Kind, player and times are all plausible, which leaves the foreign secret as the reason for
  // refusal.
  const std::string foreign = other.Sign({"access", "1", now, now + 900});
  // The payload changed to another player, the old signature kept.
  const std::string body = server::Base64urlEncode("pictora-server|access|2|0|99999999999|00");
  // The part from the dot on is the signature of the real token. The new payload expires far in
  // the future, so it cannot be refused for its age.
  const std::string swapped = body + token.substr(token.find('.'));
  for (const auto& bad : {forged_sig, foreign, swapped, std::string("garbage"), std::string("a.b")}) {
    for (const char* path : kProtected) {
      auto r = post(path, {}, bad);
      ASSERT_TRUE(r);
      EXPECT_EQ(r->status, 401) << path << " " << bad;
    }
  }
  // A genuine token under a scheme other than Bearer is refused too.
  httplib::Headers basic{{"Authorization", "Basic " + token}};
  EXPECT_EQ(client()->Post("/player/me", basic, "", "application/x-www-form-urlencoded")->status, 401);
}

TEST_F(IdentityTest, AnExpiredAccessTokenIsRefused) {
  const std::string token = login();
  EXPECT_EQ(get("/player/me", token)->status, 200);
  // An access token lasts 900 seconds. 880 leaves 20 seconds for a slow machine between login and
  // this request, while 901 is past the end however quickly the test runs.
  set_time(std::time(nullptr) + 880.0);
  EXPECT_EQ(get("/player/me", token)->status, 200);
  set_time(std::time(nullptr) + 901.0);
  for (const char* path : kProtected) EXPECT_EQ(post(path, {}, token)->status, 401) << path;
}

}  // namespace
}  // namespace server_test
