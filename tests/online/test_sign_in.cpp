// Sign-in end to end: the real program against a real pictora-server.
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

}  // namespace
}  // namespace online_test
