// Analytics delivery end to end: the real program, headless and scripted,
// against a real pictora-server. Events recorded offline wait in the
// device's outbox and reach the server once each; none is collected while
// collection is off; a batch whose answer was lost is sent again and
// stored once.
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "tests/online/online_fixture.h"
#include "tests/online/scripted_server.h"

namespace online_test {
namespace {

using nlohmann::json;

class AnalyticsOnlineTest : public OnlineTest {
 protected:
  static std::string PlayToLevelTwo() { return scripts::Tutorial() + scripts::SolveLevel(1); }

  // The ids of the events waiting in the device's outbox.
  std::set<std::string> OutboxIds() const {
    std::set<std::string> ids;
    const auto path = gameDataDir() / "analytics-outbox.json";
    if (!std::filesystem::exists(path)) return ids;
    for (const auto& event : json::parse(ReadFile(path))) ids.insert(event["id"].get<std::string>());
    return ids;
  }
  // The names of the events in the device's local event file, in order.
  std::vector<std::string> LocalEventNames() const {
    std::vector<std::string> names;
    std::istringstream lines(ReadFile(gameDataDir() / "analytics" / "events.jsonl"));
    for (std::string line; std::getline(lines, line);) {
      const json record = json::parse(line);
      if (record["kind"] == "event") names.push_back(record["name"]);
    }
    return names;
  }
  std::vector<std::string> ServerEventNames() const {
    std::vector<std::string> names;
    for (const auto& row : ServerQuery("SELECT name FROM analytics_events ORDER BY rowid")) {
      names.push_back(row[0]);
    }
    return names;
  }
  std::set<std::string> ServerEventIds() const {
    std::set<std::string> ids;
    for (const auto& row : ServerQuery("SELECT event_id FROM analytics_events")) ids.insert(row[0]);
    return ids;
  }
  std::string ServerEventCount() const { return ServerValue("SELECT count(*) FROM analytics_events"); }
};

TEST_F(AnalyticsOnlineTest, EventsPlayedOfflineArriveOnceAfterGoingOnline) {
  StartServer();
  GameOptions offline;
  offline.offline = true;
  GameRun run = RunGame(PlayToLevelTwo() + "quit\n", 90, offline);
  ASSERT_EQ(run.status, 0) << run.output;
  const std::set<std::string> waiting = OutboxIds();
  const std::vector<std::string> played = LocalEventNames();
  ASSERT_GE(played.size(), 5u);
  EXPECT_EQ(waiting.size(), played.size());
  EXPECT_EQ(ServerEventCount(), "0");

  // Online, the lobby raises no event of its own: what arrives is what
  // was played offline.
  StartGame("wait-real 60\nquit\n");
  ASSERT_TRUE(Eventually([&] { return OutboxIds().empty(); }, 60)) << WaitGame(1).output;
  KillGame();
  EXPECT_EQ(ServerEventIds(), waiting);
  EXPECT_EQ(ServerEventNames(), played);
  EXPECT_EQ(LocalEventNames(), played);  // the local file stays as it was
  EXPECT_EQ(ServerValue("SELECT count(*) FROM analytics_events WHERE variant = 'base' AND language = 'EN'"),
            std::to_string(played.size()));
  const json start =
      json::parse(ServerValue("SELECT parameters FROM analytics_events WHERE name = 'KVR_START' AND level = 1"));
  ASSERT_EQ(start.size(), 3u);
  EXPECT_EQ(start[0], json::parse(R"(["level_id","1"])"));
  EXPECT_EQ(start[1][0], "kvr_balance");
  EXPECT_TRUE(start[1][1].is_number_integer());
  EXPECT_EQ(start[2], json::parse(R"(["days","0"])"));
  EXPECT_EQ(ServerValue("SELECT sum(events) FROM analytics_daily"), std::to_string(played.size()));

  // A later run sends nothing again.
  GameRun again = RunGame(scripts::SettleAndQuit());
  ASSERT_EQ(again.status, 0) << again.output;
  EXPECT_EQ(ServerEventCount(), std::to_string(played.size()));
}

TEST_F(AnalyticsOnlineTest, NothingIsCollectedOrSentWhileCollectionIsOff) {
  StartServer();
  // A file where the event folder belongs: the service cannot run, so
  // collection stays off.
  std::filesystem::create_directories(gameDataDir());
  WriteFile(gameDataDir() / "analytics", "not a folder");
  GameRun run = RunGame(PlayToLevelTwo() + scripts::SettleAndQuit());
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(PrefInt("current_level"), 2);
  EXPECT_EQ(ServerValue("SELECT current_level FROM progress"), "2");  // the backend was reached
  EXPECT_TRUE(OutboxIds().empty());
  EXPECT_EQ(ServerEventCount(), "0");
}

TEST_F(AnalyticsOnlineTest, ABatchWhoseAnswerWasLostIsSentAgainAndStoredOnce) {
  StartServer();
  ScriptedServer front;
  front.SetUpstream(BackendUrl());
  // The server stores the first batch, but its answer never reaches the game.
  front.On("/analytics/events", front.FailTimes(1, front.AfterUpstream(ScriptedServer::Reply(502, ""))));
  GameOptions game;
  game.backendUrl = front.Url();
  StartGame(PlayToLevelTwo() + "wait-real 60\nquit\n", game);
  ASSERT_TRUE(Eventually(
      [&] { return front.Count("/analytics/events") >= 2 && OutboxIds().empty() && !LocalEventNames().empty(); }, 90))
      << WaitGame(1).output;
  KillGame();

  const auto requests = front.Requests();
  std::vector<std::set<std::string>> batches;
  for (const auto& r : requests) {
    if (r.path != "/analytics/events") continue;
    std::set<std::string> ids;
    for (const auto& event : json::parse(r.body)) ids.insert(event["id"].get<std::string>());
    batches.push_back(ids);
  }
  ASSERT_GE(batches.size(), 2u);
  // The second batch starts with the whole of the first, whose answer was lost.
  for (const auto& id : batches[0]) EXPECT_TRUE(batches[1].contains(id)) << id;
  const std::vector<std::string> played = LocalEventNames();
  EXPECT_EQ(ServerEventNames(), played);
  EXPECT_EQ(ServerValue("SELECT sum(events) FROM analytics_daily"), std::to_string(played.size()));
}

}  // namespace
}  // namespace online_test
