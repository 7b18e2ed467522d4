// Sign-in end to end: the real program against a real pictora-server.
#include <ctime>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "tests/online/online_fixture.h"

namespace online_test {
namespace {

class SignInTest : public OnlineTest {};

TEST_F(SignInTest, FreshInstallSignsInOnceAndKeepsTokensOutOfPrefsAndLogs) {
  StartServer();
  GameRun first = RunGame("wait-until pref ExpiresIn 900 30\nquit\n");
  ASSERT_EQ(first.status, 0) << first.output;

  const auto token = Secret("BackToken");
  const auto uid = Secret("IdentityUserId");
  ASSERT_TRUE(token && !token->empty());
  ASSERT_TRUE(uid && !uid->empty());
  ASSERT_TRUE(Secret("IdentityIdToken") && Secret("IdentityRefreshToken"));
  EXPECT_FALSE(Pref("BackToken"));
  EXPECT_EQ(ServerValue("SELECT uid FROM players"), *uid);
  EXPECT_EQ(SecretsOutsideTheStore(first.output), std::vector<std::string>{});

  // The next start keeps the identity and the fresh token: no new player,
  // no new exchange.
  GameRun second = RunGame("frames 120\nquit\n");
  ASSERT_EQ(second.status, 0) << second.output;
  EXPECT_EQ(ServerValue("SELECT count(*) FROM players"), "1");
  EXPECT_EQ(Secret("BackToken"), token);
  EXPECT_EQ(second.output.find("Token exchange"), std::string::npos) << second.output;
  EXPECT_EQ(SecretsOutsideTheStore(second.output), std::vector<std::string>{});
}

// A start at which the ID token and the backend token have run out since:
// the game renews the ID token with its refresh credential, then exchanges it.
void ExpireIdToken(const std::filesystem::path& gameDataDir) {
  const auto secrets = gameDataDir / "secrets" / "secrets.json";
  auto held = nlohmann::json::parse(ReadFile(secrets));
  held["IdentityIdTokenExpiry"] = "0";
  WriteFile(secrets, held.dump());
}

// The identity's refresh credential is replaced at every use: the game keeps
// the one each answer carries, so that the one it held before stops working.
TEST_F(SignInTest, TheRotatedRefreshCredentialIsKeptAndTheOneBeforeStopsWorking) {
  StartServer();
  GameRun first = RunGame("wait-until pref ExpiresIn 900 30\nquit\n");
  ASSERT_EQ(first.status, 0) << first.output;
  const auto startAfterBothRanOut = [&] {
    ExpireIdToken(gameDataDir());
    SetPrefs({}, {{"ExpiresIn", 0}});
    GameRun run = RunGame("wait-until pref ExpiresIn 900 30\nquit\n");
    EXPECT_EQ(run.status, 0) << run.output;
    return Secret("IdentityRefreshToken").value_or("");
  };
  const std::string original = Secret("IdentityRefreshToken").value_or("");
  ASSERT_FALSE(original.empty());
  const std::string second = startAfterBothRanOut();
  EXPECT_NE(second, original);
  const std::string third = startAfterBothRanOut();
  EXPECT_NE(third, second);
  EXPECT_EQ(ServerValue("SELECT count(*) FROM users"), "1");
  EXPECT_EQ(ServerValue("SELECT count(*) FROM players"), "1");
  // Had the game sent the original again, the server would still take it
  // (the successor unused); it sent the second, which retired the original.
  EXPECT_EQ(ServerPost("/identity/refresh", {{"refreshToken", original}}).first, 401);
}

// A credential unused for longer than the backend keeps it is refused: the
// game forgets that identity and signs in anew, instead of being refused at
// every start for ever.
TEST_F(SignInTest, AnExpiredRefreshCredentialLeadsToANewSignIn) {
  ServerOptions options;
  options.extraArgs = {"--refresh-lifetime-days", "1"};
  StartServer(options);
  GameRun first = RunGame("wait-until pref ExpiresIn 900 30\nquit\n");
  ASSERT_EQ(first.status, 0) << first.output;
  const std::string uid = Secret("IdentityUserId").value_or("");
  SetServerTime(static_cast<double>(std::time(nullptr)) + 2 * 86400.0);
  ExpireIdToken(gameDataDir());
  SetPrefs({}, {{"ExpiresIn", 0}});
  GameRun again = RunGame("wait-until pref ExpiresIn 900 30\nquit\n");
  ASSERT_EQ(again.status, 0) << again.output;
  EXPECT_NE(again.output.find("refused the refresh credential; signed out"), std::string::npos) << again.output;
  EXPECT_NE(Secret("IdentityUserId").value_or(uid), uid);
  EXPECT_EQ(ServerValue("SELECT count(*) FROM players"), "2");
  EXPECT_EQ(SecretsOutsideTheStore(again.output), std::vector<std::string>{});
}

}  // namespace
}  // namespace online_test
