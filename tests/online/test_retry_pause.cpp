// The direct senders against a failing backend, in process: the name
// upload, the server-time request and the achievement journal each try a
// few times at once, then pause longer and longer, say so in one log line
// per run of failures, and go through once the backend answers again.
#include <thread>

#include "game/achievements/achievement_observer.h"
#include "game/achievements/achievements_sender.h"
#include "game/config.h"
#include "game/progress/date_manager.h"
#include "game/progress/players_name_initializer.h"
#include "game/progress/progress_manager.h"
#include "tests/online/online_engine.h"
#include "tests/online/scripted_server.h"

namespace online_test {
namespace {

using platform::PlayerPrefs;

struct Sender {
  const char* name;
  const char* path;
  const char* logLine;  // the start of the run's one log line
  std::function<void()> start;
  std::function<bool()> delivered;
  std::string goodAnswer;
};

class RetryPauseTest : public EngineTest, public ::testing::WithParamInterface<std::tuple<int, int>> {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    _url = game::GameConfig::BackendBaseUrl;
    game::GameConfig::BackendBaseUrl = server.Url();
    PlayerPrefs::SetInt("IsSynchronized", 1);
    SignedIn("token-1");
  }
  void TearDown() override {
    EngineTest::TearDown();
    game::GameConfig::BackendBaseUrl = _url;
  }
  // Frames of the manual clock for `seconds`, with time for the answers.
  static void RunFor(double seconds) {
    for (int i = 0; i < static_cast<int>(seconds * 60); ++i) {
      Frame();
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
  }
  int LinesStartingWith(const std::string& start) {
    int lines = 0;
    for (const auto& line : Logs()) lines += line.find(start) != std::string::npos;
    return lines;
  }

  ScriptedServer server;

 private:
  std::string _url;
};

const std::vector<Sender>& Senders() {
  static const std::vector<Sender> senders = {
      {"Name", "/player/update", "Name upload failed",
       [] {
         game::GlobalDataSender::Instance();
         game::PlayersNameInitializer::SaveLocalPlayerName("Blue Fox");
       },
       [] { return PlayerPrefs::GetInt("GlobalDataIsChanged") == 0; }, "{}"},
      {"ServerTime", "/session/timestamp", "Server time request failed", [] { game::DateManager::Instance(); },
       [] { return game::DateManager::Instance()->CurrentDayDataIsUpdated; }, R"({"timestamp":1709337540})"},
      {"Journal", "/pictoraQuest/achievement/set", "Achievement journal delivery failed",
       [] {
         game::AchievementObserver::Instance()->SetAchivementValue(4, 1);
         game::AchievementsSender::Instance();
       },
       [] { return !game::AchievementObserver::Instance()->IsDataToSendExists(); }, ""},
  };
  return senders;
}

TEST_P(RetryPauseTest, AFailingBackendGetsGrowingPausesAndOneLogLine) {
  const Sender& sender = Senders()[static_cast<size_t>(std::get<0>(GetParam()))];
  const bool html = std::get<1>(GetParam()) == 1;
  server.On(sender.path, html ? ScriptedServer::Reply(200, "<html>gateway says hello</html>", "text/html")
                              : ScriptedServer::Reply(500, R"({"errors":["Internal error"]})"));
  sender.start();
  RunFor(10);
  // Three at once, then pauses of 2 and 4 s (and the next after 8 s).
  const int failed = server.Count(sender.path);
  EXPECT_GE(failed, 4) << sender.name;
  EXPECT_LE(failed, 6) << sender.name;
  EXPECT_EQ(LinesStartingWith(sender.logLine), 1) << sender.name;
  EXPECT_FALSE(sender.delivered()) << sender.name;

  // Back again: delivered when the running pause ends.
  std::string answer = sender.goodAnswer;
  if (answer.empty()) {
    const auto& journal = game::AchievementObserver::Instance()->RecordsDB.RecordsList;
    answer = R"([{"id":4,"value":1,"operationId":")" + journal.at(0).OperationId + R"(","isSuccess":true}])";
  }
  server.On(sender.path, ScriptedServer::Reply(200, answer));
  RunFor(20);
  EXPECT_TRUE(sender.delivered()) << sender.name;
  EXPECT_EQ(server.Count(sender.path), failed + 1) << sender.name;
}

// The name upload does not read its answer: a 200 of any body is a success.
INSTANTIATE_TEST_SUITE_P(Senders, RetryPauseTest,
                         ::testing::Values(std::tuple(0, 0), std::tuple(1, 0), std::tuple(1, 1), std::tuple(2, 0),
                                           std::tuple(2, 1)),
                         [](const ::testing::TestParamInfo<std::tuple<int, int>>& info) {
                           return std::string(Senders()[static_cast<size_t>(std::get<0>(info.param))].name) +
                                  (std::get<1>(info.param) == 1 ? "Html200" : "Error500");
                         });

}  // namespace
}  // namespace online_test
