// The sign-in manager's token rules in process, against a scripted server
// standing in for the identity and token endpoints.
#include <cstdlib>
#include <ctime>
#include <optional>

#include "game/backend/auth_manager.h"
#include "game/config.h"
#include "game/core/date_time.h"
#include "tests/online/online_engine.h"
#include "tests/online/scripted_server.h"

namespace online_test {
namespace {

using game::AuthManager;
using game::DateTime;

// Fixture for the sign-in manager: a scripted server answers sign-in and token exchange with
// success by default. A test that needs other answers or a stored token sets them before Start(),
// and a later On() for the same path takes the place of the default.
class AuthTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    _savedUrl = game::GameConfig::BackendBaseUrl;
    game::GameConfig::BackendBaseUrl = server.Url();
    server.On("/identity/anonymous",
              ScriptedServer::Reply(200, R"({"uid":"u1","idToken":"id-1","refreshToken":"r1","expiresIn":3600})"));
    server.On("/auth/token", ScriptedServer::Reply(200, R"({"accessToken":"access-1","expiresIn":900})"));
  }
  // The base URL is a static shared by the whole process, so it is put back for later tests, after
  // the base class has torn down.
  void TearDown() override {
    EngineTest::TearDown();
    game::GameConfig::BackendBaseUrl = _savedUrl;
  }

  // Runs one frame after adding the component, so a test sees the manager after its first update.
  // Saved tokens, scripted answers and the data folder must be in place before this call.
  AuthManager* Start() {
    auto* object = engine::GameObject::Create("AuthManager");
    engine::DontDestroyOnLoad(object);
    auto* auth = object->AddComponent<AuthManager>();
    Frame();
    return auth;
  }
  // A stored token obtained `age` seconds ago.
  static void StoredToken(double age, int expiresIn = 900) {
    // Token, lifetime and date are saved together because the age only has meaning against the
    // lifetime: 499 with 900 is a token with 401 seconds left.
    AuthManager::SaveBackToken("stored");
    AuthManager::SaveExpiresIn(expiresIn);
    AuthManager::SaveTokenDate(DateTime::Now().AddSeconds(-age));
  }

  ScriptedServer server;
  std::string _savedUrl;
};

TEST_F(AuthTest, FirstLaunchSignsInAndExchangesAfterTheNextSetUpCheck) {
  auto* auth = Start();
  ASSERT_TRUE(FramesUntil([&] { return auth->BackToken == "access-1"; }));
  EXPECT_EQ(AuthManager::GetBackToken(), "access-1");
  EXPECT_EQ(AuthManager::GetExpiresIn(), 900);
  EXPECT_TRUE(AuthManager::GetTokenSavedOnDeviceDate());
  auto exchange = server.Last("/auth/token");
  EXPECT_EQ(exchange.authorization, "");
  EXPECT_NE(exchange.body.find("clientId=pictora-desktop&idToken=id-1&udid="), std::string::npos) << exchange.body;
  EXPECT_NE(auth->LogText().find("Sign-in >>  completed"), std::string::npos) << auth->LogText();
  EXPECT_NE(auth->LogText().find("User token fetch completed"), std::string::npos);
}

TEST_F(AuthTest, RefusedIdTokenIsRenewedBeforeTheNextExchange) {
  server.On("/auth/token",
            ScriptedServer::Sequence({ScriptedServer::Reply(401, R"({"errors":["Unauthorized"]})"),
                                      ScriptedServer::Reply(200, R"({"accessToken":"a2","expiresIn":900})")}));
  server.On("/identity/refresh",
            ScriptedServer::Reply(200, R"({"uid":"u1","idToken":"id-2","refreshToken":"r1","expiresIn":3600})"));
  auto* auth = Start();
  ASSERT_TRUE(FramesUntil([&] { return auth->BackToken == "a2"; }));
  EXPECT_EQ(server.Count("/auth/token"), 2);
  // The first exchange sent id-1 and got 401. Finding id-2 in the second proves that the identity
  // refresh ran between the two.
  EXPECT_NE(server.Last("/auth/token").body.find("idToken=id-2"), std::string::npos);
  EXPECT_EQ(auth->errorCount, 1);
}

TEST_F(AuthTest, ExchangeGivesUpAfterTwentyOneFailuresInARun) {
  server.On("/auth/token", ScriptedServer::Reply(500, "{}"));
  auto* auth = Start();
  ASSERT_TRUE(FramesUntil([&] { return auth->errorCount == 21; }, 20));
  // Extra frames after the 21st failure would expose a 22nd request. The fetching flag stays set
  // after giving up.
  Frames(300);
  EXPECT_EQ(server.Count("/auth/token"), 21);
  EXPECT_TRUE(auth->IsFetchingBackToken());
  EXPECT_EQ(auth->BackToken, "");
}

TEST_F(AuthTest, RefreshStartsAtTheLifetimeDividedBy1Point8) {
  server.On("/auth/refresh", ScriptedServer::Reply(200, R"({"accessToken":"access-2"})"));
  // 900 / 1.8 = 500, so a refresh is due from an age of 500 seconds. Starting at 499 leaves one
  // second of margin for the frames below.
  StoredToken(499);
  auto* auth = Start();
  Frames(3);
  EXPECT_FALSE(auth->IsRefreshingBackToken());
  // The manager is already running, so this also shows that the saved date is read again while it
  // runs, not just at start.
  AuthManager::SaveTokenDate(DateTime::Now().AddSeconds(-500));
  Frame();
  EXPECT_TRUE(auth->IsRefreshingBackToken());
  ASSERT_TRUE(FramesUntil([&] { return auth->BackToken == "access-2"; }));
  EXPECT_EQ(server.Last("/auth/refresh").authorization, "Bearer stored");
  // The answer had no lifetime: the previous one stays.
  EXPECT_EQ(AuthManager::GetExpiresIn(), 900);
  EXPECT_FALSE(auth->IsRefreshingBackToken());
  EXPECT_EQ(server.Count("/auth/token"), 0);  // a fresh token sets nothing up
}

struct RefreshAnswer {
  const char* name;
  int code;
  const char* body;
};

const RefreshAnswer kFailedRefreshes[] = {
    {"Refused", 401, R"({"errors":["Unauthorized"]})"},
    // A token answer that cannot be read may still hold the token: its body
    // stays out of the log.
    {"Unreadable", 200, R"({"accessToken":"leaked-access","expiresIn":"soon"})"},
    {"CutShort", 200, R"({"accessToken":"leaked-access","expi)"},
};

class FailedRefreshTest : public AuthTest, public ::testing::WithParamInterface<int> {
 protected:
  static const RefreshAnswer& Answer() { return kFailedRefreshes[GetParam()]; }
};

// An age of 600 is past the refresh point of 500 but within the lifetime of 900, so the old token
// is still valid and must survive the failed refresh.
TEST_P(FailedRefreshTest, IsNotRetriedInTheRunAndNoTokenReachesTheLog) {
  server.On("/auth/refresh", ScriptedServer::Reply(Answer().code, Answer().body));
  StoredToken(600);
  auto* auth = Start();
  // The server counts the request before the game has handled the answer, so the wait also needs
  // the log line.
  ASSERT_TRUE(FramesUntil([&] { return server.Count("/auth/refresh") == 1 && Logged("Token refresh failed"); }));
  Frames(200);
  EXPECT_EQ(server.Count("/auth/refresh"), 1);
  EXPECT_EQ(auth->BackToken, "stored");
  EXPECT_EQ(AuthManager::GetBackToken(), "stored");
  EXPECT_FALSE(Logged("leaked-access"));
}

// The range end is exclusive, giving indices 0 to 2. A new row in kFailedRefreshes needs a larger
// end, and its name must be unique and made of letters, digits or underscores, as GoogleTest
// demands.
INSTANTIATE_TEST_SUITE_P(Answers, FailedRefreshTest, ::testing::Range(0, 3),
                         [](const ::testing::TestParamInfo<int>& info) { return kFailedRefreshes[info.param].name; });

TEST_F(AuthTest, ATokenInThePreferenceFileOfAnOlderBuildMovesToTheSecretStore) {
  // Written straight to the preferences, because SaveBackToken would not recreate the old layout.
  platform::PlayerPrefs::SetString("BackToken", "older-build");
  AuthManager::SaveExpiresIn(900);
  AuthManager::SaveTokenDate();
  auto* auth = Start();
  EXPECT_FALSE(platform::PlayerPrefs::HasKey("BackToken"));
  EXPECT_EQ(platform::SecretStore::Shared().Get("BackToken"), "older-build");
  EXPECT_EQ(auth->BackToken, "older-build");
  Frames(30);
  EXPECT_EQ(server.Count("/auth/token"), 0);  // still fresh: kept, not replaced
  EXPECT_FALSE(Logged("older-build"));
}

TEST_F(AuthTest, LifetimeZeroCountsAsRunOutAndIsNeverRefreshed) {
  // With lifetime 0 the refresh point is 0 too, so an age of 10 is past both. Running out must
  // win: the token is replaced by a full sign-in and exchange.
  StoredToken(10, 0);
  auto* auth = Start();
  ASSERT_TRUE(FramesUntil([&] { return auth->BackToken == "access-1"; }));
  EXPECT_EQ(server.Count("/auth/refresh"), 0);
}

TEST_F(AuthTest, UnusableIdentityStoreStopsEverything) {
  const auto blocker = _dataDir / "file";
  std::ofstream(blocker) << "x";
  // The root lies beneath a regular file, so no folder can be created there and the identity
  // cannot be stored.
  platform::DataFolder::SetRoot(blocker / "data");
  auto* auth = Start();
  ASSERT_TRUE(FramesUntil([&] { return auth->IdentityPreparedError(); }));
  Frames(1200);  // 20 s: two set-up checks
  EXPECT_TRUE(server.Requests().empty());
}

// The process's time zone for a while, as a device moved across zones.
class TimeZone {
 public:
  explicit TimeZone(const char* zone) {
    // Copied into a string because setenv may invalidate the pointer that getenv returned.
    if (const char* old = std::getenv("TZ")) _old = old;
    Set(zone);
  }
  ~TimeZone() { Set(_old ? _old->c_str() : nullptr); }
  static void Set(const char* zone) {
    if (zone)
      ::setenv("TZ", zone, 1);
    else
      ::unsetenv("TZ");
    ::tzset();
  }

 private:
  // Empty when TZ was not set at all, in which case the destructor unsets it again.
  std::optional<std::string> _old;
};

TEST_F(AuthTest, TheTokensAgeDoesNotChangeWithTheTimeZone) {
  TimeZone utc("UTC");
  AuthManager::SaveTokenDate();
  // One zone on each side of UTC. An age taken from local clocks would be about 19800 seconds in
  // Kolkata and negative in New York, so each bound catches one of them.
  for (const char* zone : {"Asia/Kolkata", "America/New_York"}) {
    TimeZone moved(zone);
    const double age = AuthManager::TokenElapsedSeconds();
    EXPECT_GE(age, 0) << zone;
    EXPECT_LT(age, 5) << zone;
  }
  // The form of older builds (the local wall clock, marked local) still
  // reads back: 100 s ago on the clock of the zone it was written in.
  TimeZone kolkata("Asia/Kolkata");
  // Bit 63 is the local mark above the tick count. Cast back to signed, the value is stored as a
  // negative decimal number.
  const auto localTicks = static_cast<uint64_t>(DateTime::Now().AddSeconds(-100).Ticks()) | (1ULL << 63);
  platform::PlayerPrefs::SetString(AuthManager::TOKEN_DATE_KEY, std::to_string(static_cast<int64_t>(localTicks)));
  EXPECT_NEAR(AuthManager::TokenElapsedSeconds(), 100, 5);
}

}  // namespace
}  // namespace online_test
