// Sign-in end to end: the real program against a real pictora-server.
#include <chrono>
#include <thread>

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
  EXPECT_FALSE(Pref("BackToken"));
  EXPECT_EQ(ServerValue("SELECT uid FROM players"), *uid);
  for (const char* key : {"BackToken", "IdentityIdToken", "IdentityRefreshToken"})
    EXPECT_EQ(first.output.find(*Secret(key)), std::string::npos) << key << " in the log";

  // The next start keeps the identity and the fresh token: no new player,
  // no new exchange.
  GameRun second = RunGame("frames 120\nquit\n");
  ASSERT_EQ(second.status, 0) << second.output;
  EXPECT_EQ(ServerValue("SELECT count(*) FROM players"), "1");
  EXPECT_EQ(Secret("BackToken"), token);
  EXPECT_EQ(second.output.find("Token exchange"), std::string::npos) << second.output;
}

TEST_F(SignInTest, ShortLivedTokenIsRefreshedBeforeItRunsOut) {
  ServerOptions shortLived;
  shortLived.tokenLifetime = 3;
  StartServer(shortLived);
  StartGame("wait-until pref ExpiresIn 3 30\nwait-until pref NeverSet 1 60\n");
  // Lifetime 3 s: a refresh is due after 1.67 s; two in a row show the
  // refreshed token is itself refreshed.
  std::vector<std::string> tokens;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (tokens.size() < 3 && std::chrono::steady_clock::now() < until && GameRunning()) {
    auto token = Secret("BackToken");
    if (token && (tokens.empty() || tokens.back() != *token)) tokens.push_back(*token);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  KillGame();
  GameRun run = WaitGame(1);
  ASSERT_EQ(tokens.size(), 3u) << run.output;
  EXPECT_EQ(run.output.find("Token exchange failed"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("Token refresh failed"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("Token refresh: code 200"), std::string::npos) << run.output;
}

}  // namespace
}  // namespace online_test
