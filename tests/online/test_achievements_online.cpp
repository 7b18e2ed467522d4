// Achievements end to end: the real program against a real pictora-server,
// reading the game's preference file and the server's database.
#include <httplib.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "tests/online/online_fixture.h"
#include "tests/online/scripted_server.h"

namespace online_test {
namespace {

class AchievementsOnlineTest : public OnlineTest {
 protected:
  // The server with easy targets for levels passed (1, 2, 3) and coin prizes.
  void StartServerWithEasyLevels() {
    const auto config = root() / "config.json";
    WriteFile(config, R"({"achievements":[{"id":4,"targets":[1,2,3],"benefits":[30,40,50],)"
                      R"("benefitTypes":["COINS","COINS","COINS"]}]})");
    ServerOptions options;
    options.extraArgs = {"--config", config.string()};
    StartServer(options);
  }
  // A player past the tutorial with 100 coins signs in.
  void SignIn() {
    SetPrefs({}, {{"TutorialSteps", 4}, {"current_level", 12}, {"current_coins_amount", 100}});
    GameRun signIn = RunGame("wait-until pref ExpiresIn 900 30\nquit\n");
    ASSERT_EQ(signIn.status, 0) << signIn.output;
  }
  // Signs in, then reports one solved level to the backend as another
  // client of the same player would: stage 1 of achievement 4 is reached.
  void SignInWithStageOneReached() {
    SignIn();
    ASSERT_EQ(
        PostJournal(R"([{"id":4,"value":1,"operationId":"6f1c2d3e-4a5b-4c6d-8e7f-001122334455","isSuccess":false}])"),
        200);
  }
  // A returning English player on level 12 with coins to spend.
  void ReturningPlayer(long long coins) {
    SetPrefs({},
             {{"TutorialSteps", 4}, {"current_level", 12}, {"current_coins_amount", coins}, {"current_language", 10}});
  }
  // Script lines that solve the current level with paid reveal-letter hints
  // only (one per letter of its English answer), then leave the win screen.
  static std::string SolveLevelWithReveals(int level) {
    std::ifstream table(std::string(PICTORA_TEST_ASSETS_DIR) + "/text/WordsLocalization.csv");
    std::string line, word;
    while (std::getline(table, line)) {
      std::stringstream cells(line);
      std::string number, russian;
      std::getline(cells, number, ',');
      std::getline(cells, russian, ',');
      if (number == std::to_string(level)) std::getline(cells, word, ',');
    }
    EXPECT_FALSE(word.empty()) << "no English word for level " << level;
    std::string script = "tap Canvas/Lobby/PlayButton\nwait 2\n";
    for (std::size_t i = 0; i < word.size(); ++i)  // ASCII words
      script +=
          "tap Canvas/PanelGamePlay/HintsButton\nwait 1\ntap Canvas/Windows/HintScreen/Card/RevealLetterItem\nwait 2\n";
    return script +
           "wait-until active Canvas/Windows/WinScreen 10\nwait 1\ntap "
           "Canvas/Windows/WinScreen/Card/ContinueButton\nwait 2\n";
  }
  // The game's counters, by id.
  std::map<int, int> LocalCounters() const {
    std::map<int, int> out;
    auto json = nlohmann::json::parse(Pref("LocalAchievementsToJson").value_or("{}"), nullptr, false);
    if (json.is_object() && json.contains("LocalAchieveInfoList"))
      for (const auto& c : json["LocalAchieveInfoList"]) out[c["ID"].get<int>()] = c["Value"].get<int>();
    return out;
  }
  // The server's counters, by id.
  std::map<int, int> ServerCounters() const {
    std::map<int, int> out;
    for (const auto& row : ServerQuery("SELECT achievement_id, value FROM achievements"))
      out[std::stoi(row[0])] = std::stoi(row[1]);
    return out;
  }
  // The operation ids of a journal delivery's body, in order.
  static std::vector<std::string> OperationIds(const std::string& body) {
    std::vector<std::string> ids;
    auto json = nlohmann::json::parse(body, nullptr, false);
    if (json.is_array())
      for (const auto& e : json) ids.push_back(e.value("operationId", ""));
    return ids;
  }
  // Posts to the backend as another client of the same player.
  int PostAsOtherClient(const std::string& path, const std::string& body) {
    httplib::Client client("127.0.0.1", ServerPort());
    httplib::Headers headers = {{"Authorization", "Bearer " + Secret("BackToken").value_or("")}};
    auto answer = client.Post(path, headers, body, "application/json");
    return answer ? answer->status : 0;
  }
  int PostJournal(const std::string& body) { return PostAsOtherClient("/pictoraQuest/achievement/set", body); }
  // Claims a stage as another client of the same player.
  int ClaimAsOtherClient(int id, int stage) {
    httplib::Client client("127.0.0.1", ServerPort());
    httplib::Headers headers = {{"Authorization", "Bearer " + Secret("BackToken").value_or("")}};
    auto answer =
        client.Post("/pictoraQuest/achievement/claim-benefit", headers,
                    httplib::Params{{"achievement_id", std::to_string(id)}, {"stage", std::to_string(stage)}});
    return answer ? answer->status : 0;
  }
};

// A script with each NAME of `values` replaced by its value.
std::string Filled(std::string script, const std::map<std::string, std::string>& values) {
  for (const auto& [name, value] : values)
    for (auto at = script.find(name); at != std::string::npos; at = script.find(name, at + value.size()))
      script.replace(at, name.size(), value);
  return script;
}
const std::string kRows = "Canvas/Windows/Achievements/Card/List/Content/Achievement";
// A script with ROW standing for the path of achievement 4's row.
std::string WithRow(const std::string& script) { return Filled(script, {{"ROW", kRows + "4"}}); }

TEST_F(AchievementsOnlineTest, AReachedStageShowsItsClaimAndTwoQuickTapsPayOnce) {
  StartServerWithEasyLevels();
  SignInWithStageOneReached();

  GameRun run = RunGame(WithRow(R"(wait-until active Canvas/Lobby/Buttons/AchievementsButton/Marker 30
tap Canvas/Lobby/Buttons/AchievementsButton
wait-until active ROW/BtnGet 20
wait 1
expect-inactive ROW/Stages
tap ROW/BtnGet
tap ROW/BtnGet
wait-until inactive ROW/BtnGet 20
wait 2.5
expect-active ROW/Stages
expect-inactive Canvas/Lobby/Buttons/AchievementsButton/Marker
quit
)"));
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(ServerValue("SELECT count(*) FROM achievement_claims WHERE achievement_id = 4"), "1");
  EXPECT_EQ(ServerValue("SELECT claimed_stage FROM achievements WHERE achievement_id = 4"), "1");
  EXPECT_EQ(PrefInt("current_coins_amount"), 130);                               // the first stage's prize, once
  EXPECT_EQ(run.output.find("claim refused"), std::string::npos) << run.output;  // no second claim went out
  EXPECT_FALSE(Pref("AchievementClaimPending"));
}

TEST_F(AchievementsOnlineTest, TheScreenShowsTheServersRowsInEveryStateAtPhoneSizesInLongLanguages) {
  StartServerWithEasyLevels();
  SignIn();
  // Achievement 4 all claimed, 7 its second stage waiting, 8 its first, 5
  // between its first and second stages.
  ASSERT_EQ(
      PostJournal(R"([{"id":4,"value":3,"operationId":"6f1c2d3e-4a5b-4c6d-8e7f-000000000004","isSuccess":false},)"
                  R"({"id":7,"value":30,"operationId":"6f1c2d3e-4a5b-4c6d-8e7f-000000000007","isSuccess":false},)"
                  R"({"id":8,"value":6,"operationId":"6f1c2d3e-4a5b-4c6d-8e7f-000000000008","isSuccess":false},)"
                  R"({"id":5,"value":7,"operationId":"6f1c2d3e-4a5b-4c6d-8e7f-000000000005","isSuccess":false}])"),
      200);
  for (auto [id, stage] : {std::pair{4, 1}, {4, 2}, {4, 3}, {7, 1}, {5, 1}})
    ASSERT_EQ(ClaimAsOtherClient(id, stage), 200) << id << " stage " << stage;

  struct Case {
    const char* size;
    const char* language;      // the interface's
    const char* waitingStage;  // achievement 7's description, with its second target
  };
  for (const Case& c : {Case{"1080x1920", "German", "Nutze 25 Tipps"}, Case{"720x1280", "German", "Nutze 25 Tipps"},
                        Case{"1080x1920", "Russian", "Используй подсказок:\u00a025"},
                        Case{"720x1280", "Russian", "Используй подсказок:\u00a025"}}) {
    const std::string name = std::string(c.language) + "_" + c.size + ".png";
    SCOPED_TRACE(name);
    SetPrefs({{"localization", c.language}});
    GameOptions options;
    options.extraArgs = {"--window-size", c.size};
    const auto lobby = ScreenshotFile("online_lobby_marker_" + name),
               screen = ScreenshotFile("online_achievements_" + name);
    std::filesystem::remove(lobby);
    std::filesystem::remove(screen);
    // Game time: the splash's overlay fades out over the lobby's first three seconds.
    GameRun run = RunGame(Filled(R"(wait-until active Canvas/Lobby/Buttons/AchievementsButton/Marker 30
wait 3.5
screenshot LOBBY_SHOT
tap Canvas/Lobby/Buttons/AchievementsButton
wait-until active ROWS8/BtnGet 20
wait 1
expect-active ROWS4/CompletedMark
expect-inactive ROWS4/Prize
expect-active ROWS7/BtnGet
expect-inactive ROWS7/Stages
expect-text ROWS7/Description WAITING
expect-active ROWS5/Stages
expect-inactive ROWS5/BtnGet
screenshot SCREEN_SHOT
quit
)",
                                 {{"ROWS", kRows},
                                  {"LOBBY_SHOT", lobby.string()},
                                  {"SCREEN_SHOT", screen.string()},
                                  {"WAITING", c.waitingStage}}),
                          90, options);
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(std::filesystem::exists(lobby));
    EXPECT_TRUE(std::filesystem::exists(screen));
  }
}

TEST_F(AchievementsOnlineTest, AClaimGrantedJustBeforeTheGameWasKilledIsPaidOnceAtTheNextStart) {
  StartServerWithEasyLevels();
  SignInWithStageOneReached();
  // The claim reaches the backend, which grants it; its answer never comes.
  ScriptedServer faults;
  faults.On("/pictoraQuest/achievement/claim-benefit", faults.AfterUpstream(ScriptedServer::Hang(600)));
  const GameOptions viaFaults = Through(faults);
  StartGame(WithRow(R"(wait-until active Canvas/Lobby/Buttons/AchievementsButton/Marker 30
tap Canvas/Lobby/Buttons/AchievementsButton
wait-until active ROW/BtnGet 30
wait 1
tap ROW/BtnGet
wait-until pref NeverSet 1 60
)"),
            viaFaults);
  ASSERT_TRUE(Eventually([&] { return ServerValue("SELECT count(*) FROM achievement_claims") == "1"; }))
      << WaitGame(1).output;
  ASSERT_TRUE(Pref("AchievementClaimPending"));
  KillGame();
  WaitGame(1);
  EXPECT_EQ(PrefInt("current_coins_amount"), 100);

  GameRun restart = RunGame("wait-until pref current_coins_amount 130 30\nframes 60\nquit\n");
  ASSERT_EQ(restart.status, 0) << restart.output;
  EXPECT_EQ(PrefInt("current_coins_amount"), 130);
  EXPECT_FALSE(Pref("AchievementClaimPending"));
  EXPECT_EQ(ServerValue("SELECT count(*) FROM achievement_claims"), "1");
}

TEST_F(AchievementsOnlineTest, PlayMovesTheCountersAndTheServersListHasTheSameValues) {
  StartServerWithEasyLevels();
  ReturningPlayer(1000);
  const std::string solve = SolveLevelWithReveals(12);
  GameRun run = RunGame("wait-until pref IsSynchronized 1 30\nwait-until active Canvas/Lobby/PlayButton 20\nwait 1\n" +
                        solve + R"(wait-until pref RecordsDB {"RecordsList":[]} 30
tap Canvas/PanelGamePlay/TopBar/BackButton
wait-until active Canvas/Lobby/Buttons/AchievementsButton 10
wait 1
tap Canvas/Lobby/Buttons/AchievementsButton
wait-until active Canvas/Windows/Achievements/Card/List/Content/Achievement4/BtnGet 20
wait 1
expect-active Canvas/Lobby/Buttons/AchievementsButton/Marker
quit
)");
  ASSERT_EQ(run.status, 0) << run.output;
  const std::map<int, int> local = LocalCounters();
  const int reveals = local.count(8) ? local.at(8) : 0;
  EXPECT_GE(reveals, 3);
  EXPECT_EQ(local.at(2), 1);        // the first day entered
  EXPECT_EQ(local.at(3), 1);        // a streak of one day
  EXPECT_EQ(local.at(4), 1);        // one level passed
  EXPECT_EQ(local.at(5), 0);        // with hints
  EXPECT_EQ(local.at(7), reveals);  // every hint
  EXPECT_EQ(local.at(10), 4);       // the level's prize; spending does not count
  EXPECT_EQ(local.at(11), PrefInt("current_coins_amount"));
  EXPECT_EQ(local.at(11), 1000 - 60 * reveals + 4);
  std::map<int, int> server = ServerCounters();
  for (const auto& [id, value] : local) {
    SCOPED_TRACE("achievement " + std::to_string(id));
    EXPECT_EQ(server.count(id) ? server.at(id) : 0, value);
  }
}

// Levels played offline before the first synchronisation: the counters keep
// what they gained, and once the device's progress is kept by the first
// sync the server's counters equal the device's, also after a restart.
TEST_F(AchievementsOnlineTest, CountersGainedBeforeTheFirstSyncReachTheServerOnce) {
  StartServer();
  GameOptions offline;
  offline.offline = true;
  GameRun played =
      RunGame(scripts::Tutorial() + scripts::SolveLevel(1) + scripts::SolveLevel(2) + "quit\n", 90, offline);
  ASSERT_EQ(played.status, 0) << played.output;
  const std::map<int, int> before = LocalCounters();
  ASSERT_EQ(before.at(4), 2);
  for (int run = 0; run < 2; ++run) {
    GameRun online = RunGame("wait-until pref IsSynchronized 1 30\n" + scripts::SettleAndQuit());
    ASSERT_EQ(online.status, 0) << online.output;
    const std::map<int, int> local = LocalCounters();
    EXPECT_EQ(local.at(4), 2);
    const std::map<int, int> server = ServerCounters();
    for (const auto& [id, value] : local) {
      SCOPED_TRACE("run " + std::to_string(run) + ", achievement " + std::to_string(id));
      EXPECT_EQ(server.count(id) ? server.at(id) : 0, value);
    }
  }
}

TEST_F(AchievementsOnlineTest, TakingOverTheServersProgressRestartsTheCountersAndTheNextDayCountsOnIt) {
  constexpr double kMarch1 = 1709251200, kDay = 86400;
  StartServer();
  SetServerTime(kMarch1 + 10 * 3600);
  SetPrefs({}, {{"TutorialSteps", 4}, {"current_level", 12}, {"current_coins_amount", 150}});
  GameRun signIn = RunGame("wait-until pref ExpiresIn 900 30\nquit\n");
  ASSERT_EQ(signIn.status, 0) << signIn.output;
  // Another device of the player got further, last entered the day before.
  ASSERT_EQ(
      PostAsOtherClient("/player/set-progress", R"({"CurrentLevel":40,"Coins":777,"RevealHints":2,"RemoveHints":1,)"
                                                R"("EnteredInGameDay":)" +
                                                    std::to_string(kMarch1 - kDay + 12 * 3600) +
                                                    R"(,"OpenedQuest":"","CompletedQuest":"","DaysInRow":6})"),
      200);
  const std::map<int, int> serverBefore = ServerCounters();
  auto before = [&](int id) { return serverBefore.count(id) ? serverBefore.at(id) : 0; };
  // This device has counted on its own and holds an entry never delivered.
  const std::string stale = "0d15ea5e-0000-4000-8000-00000000c0de";
  SetPrefs(
      {{"LocalAchievementsToJson",
        R"({"LocalAchieveInfoList":[{"Type":2,"ID":2,"Value":2,"isCumulative":true},)"
        R"({"Type":3,"ID":3,"Value":2,"isCumulative":false},{"Type":4,"ID":4,"Value":9,"isCumulative":true},)"
        R"({"Type":5,"ID":5,"Value":9,"isCumulative":true},{"Type":7,"ID":7,"Value":3,"isCumulative":true},)"
        R"({"Type":8,"ID":8,"Value":3,"isCumulative":true},{"Type":9,"ID":9,"Value":0,"isCumulative":true},)"
        R"({"Type":10,"ID":10,"Value":50,"isCumulative":true},)"
        R"({"Type":11,"ID":11,"Value":150,"isCumulative":false}]})"},
       {"RecordsDB", R"({"RecordsList":[{"Type":4,"AchievementID":4,"Value":9,"OperationId":")" + stale + R"("}]})"}},
      {{"IsSynchronized", 0}});

  StartGame("wait-until pref NeverSet 1 60\n");
  const std::map<int, int> expected = {
      {2, 1},  // restarted, then the new day
      {3, 7},  // the record's six days in a row, then the next day
      {4, 0},    {5, 0}, {7, 0},
      {8, 0},    {9, 0}, {10, 627},  // the balance's rise from this device's 150 to the record's 777
      {11, 777},
  };
  const bool settled = Eventually([&] {
    return LocalCounters() == expected && Pref("RecordsDB") == R"({"RecordsList":[]})" && ServerCounters()[3] == 7 &&
           ServerCounters()[11] == 777;
  });
  KillGame();
  const GameRun run = WaitGame(1);
  ASSERT_TRUE(settled) << run.output << "\ncounters: " << Pref("LocalAchievementsToJson").value_or("")
                       << "\njournal: " << Pref("RecordsDB").value_or("");
  EXPECT_EQ(PrefInt("current_level"), 40);
  EXPECT_EQ(PrefInt("current_coins_amount"), 777);
  // The dropped entry never went; the new day's entry did, once; the coins
  // earned before the synchronisation stay on the device.
  EXPECT_EQ(ServerValue("SELECT count(*) FROM achievement_ops WHERE operation_id = ?", {stale}), "0");
  std::map<int, int> server = ServerCounters();
  EXPECT_EQ(server[2], before(2) + 1);
  EXPECT_EQ(server[4], before(4));
  EXPECT_EQ(server[10], before(10));
}

TEST_F(AchievementsOnlineTest, AJournalSentJustBeforeTheGameWasKilledMovesTheServersCountersOnce) {
  StartServer();
  ReturningPlayer(1000);
  // The backend applies the first delivery; its answer never comes.
  ScriptedServer faults;
  faults.SetUpstream(BackendUrl());
  const int port = ServerPort();
  faults.On("/pictoraQuest/achievement/set",
            [port](const httplib::Request& request, httplib::Response& response, const std::atomic<bool>& stopping) {
              httplib::Client backend("127.0.0.1", port);
              backend.Post(request.path, {{"Authorization", request.get_header_value("Authorization")}}, request.body,
                           "application/json");
              while (!stopping) std::this_thread::sleep_for(std::chrono::milliseconds(10));
              response.status = 503;
            });
  GameOptions viaFaults;
  viaFaults.backendUrl = faults.Url();
  StartGame("wait-until pref IsSynchronized 1 30\nwait-until active Canvas/Lobby/PlayButton 20\nwait 1\n" +
                SolveLevelWithReveals(12) + "wait-until pref NeverSet 1 60\n",
            viaFaults);
  ASSERT_TRUE(Eventually([&] { return !ServerCounters().empty(); })) << WaitGame(1).output;
  ASSERT_TRUE(Eventually([&] { return LocalCounters()[4] == 1; }));  // the level is done
  KillGame();
  WaitGame(1);
  std::vector<std::string> sent;
  for (const auto& seen : faults.Requests())
    if (seen.path == "/pictoraQuest/achievement/set" && sent.empty()) sent = OperationIds(seen.body);
  ASSERT_FALSE(sent.empty());

  GameRun restart = RunGame(R"(wait-until pref RecordsDB {"RecordsList":[]} 30
quit
)");
  ASSERT_EQ(restart.status, 0) << restart.output;
  // The first delivery went again (the same operation ids) and applied once;
  // what changed meanwhile went with it.
  for (const auto& id : sent)
    EXPECT_EQ(ServerValue("SELECT count(*) FROM achievement_ops WHERE operation_id = ?", {id}), "1") << id;
  EXPECT_GE(faults.Count("/pictoraQuest/achievement/set"), 1);
  const std::map<int, int> local = LocalCounters(), server = ServerCounters();
  for (const auto& [id, value] : local) {
    SCOPED_TRACE("achievement " + std::to_string(id));
    EXPECT_EQ(server.count(id) ? server.at(id) : 0, value);
  }
}

TEST_F(AchievementsOnlineTest, OnlyTheEntriesTheAnswerConfirmsLeaveTheJournalInOrder) {
  StartServer();
  ReturningPlayer(1000);
  // Once the journal holds three entries or more (a hint's), its delivery
  // gets an answer of foreign and garbage ids, the next one an answer that
  // confirms only the second entry; the rest goes to the real backend.
  struct Seen {
    std::mutex mutex;
    int phase = 0;
    std::vector<std::vector<std::string>> bodies;  // of the three deliveries watched
  };
  auto seen = std::make_shared<Seen>();
  const int port = ServerPort();
  ScriptedServer faults;
  faults.SetUpstream(BackendUrl());
  faults.On("/pictoraQuest/achievement/set", [seen, port](const httplib::Request& request, httplib::Response& response,
                                                          const std::atomic<bool>&) {
    auto entries = nlohmann::json::parse(request.body, nullptr, false);
    std::lock_guard lock(seen->mutex);
    if ((seen->phase == 0 && entries.is_array() && entries.size() >= 3) || seen->phase == 1 || seen->phase == 2)
      seen->bodies.push_back(OperationIds(request.body));
    if (seen->phase == 0 && seen->bodies.size() == 1) {
      seen->phase = 1;
      response.set_content(
          R"([{"id":7,"value":1,"operationId":"00000000-0000-4000-8000-000000000000","isSuccess":true},)"
          R"({"id":7,"value":1,"operationId":"garbage","isSuccess":true}])",
          "application/json");
      return;
    }
    if (seen->phase == 1) {
      seen->phase = 2;
      for (std::size_t i = 0; i < entries.size(); ++i) entries[i]["isSuccess"] = i == 1;
      response.set_content(entries.dump(), "application/json");
      return;
    }
    if (seen->phase == 2) seen->phase = 3;
    httplib::Client backend("127.0.0.1", port);
    auto answer = backend.Post(request.path, {{"Authorization", request.get_header_value("Authorization")}},
                               request.body, "application/json");
    response.status = answer ? answer->status : 502;
    if (answer) response.set_content(answer->body, "application/json");
  });
  GameOptions viaFaults;
  viaFaults.backendUrl = faults.Url();
  GameRun run = RunGame(R"(wait-until pref IsSynchronized 1 30
wait-until active Canvas/Lobby/PlayButton 20
wait 1
tap Canvas/Lobby/PlayButton
wait 2
tap Canvas/PanelGamePlay/HintsButton
wait 1
tap Canvas/Windows/HintScreen/Card/RevealLetterItem
wait-until pref RecordsDB {"RecordsList":[]} 30
quit
)",
                        90, viaFaults);
  ASSERT_EQ(run.status, 0) << run.output;
  std::lock_guard lock(seen->mutex);
  ASSERT_EQ(seen->bodies.size(), 3u);
  ASSERT_GE(seen->bodies[0].size(), 3u);
  EXPECT_EQ(seen->bodies[1], seen->bodies[0]);  // the foreign answer removed nothing
  std::vector<std::string> rest = seen->bodies[1];
  rest.erase(rest.begin() + 1);
  EXPECT_EQ(seen->bodies[2], rest);  // all but the confirmed second, in order
}

// A claim's answer that is not the backend's grant (lost, garbled, cut, or a
// 200 from something else) pays only what the backend's list shows granted,
// and the stage pays once whatever came back.
struct ClaimAnswerCase {
  const char* name;
  bool granted;  // the claim reached the backend, which granted it
  std::function<ScriptedServer::Rule(ScriptedServer&)> answer;
};

class AchievementClaimAnswerTest : public AchievementsOnlineTest,
                                   public ::testing::WithParamInterface<ClaimAnswerCase> {};

TEST_P(AchievementClaimAnswerTest, OnlyAGrantPaysAndALostGrantIsPaidFromTheList) {
  StartServerWithEasyLevels();
  SignInWithStageOneReached();
  ScriptedServer faults;
  faults.On("/pictoraQuest/achievement/claim-benefit", faults.FailTimes(1, GetParam().answer(faults)));
  const GameOptions viaFaults = Through(faults);
  const std::string openAndClaim = WithRow(R"(wait-until active Canvas/Lobby/Buttons/AchievementsButton/Marker 30
tap Canvas/Lobby/Buttons/AchievementsButton
wait-until active ROW/BtnGet 30
wait 1
tap ROW/BtnGet
)");
  GameRun run = RunGame(openAndClaim + "wait 1\nwait-until network-idle 30\nframes 30\nquit\n", 90, viaFaults);
  ASSERT_EQ(run.status, 0) << run.output;
  const bool granted = GetParam().granted;
  EXPECT_EQ(ServerValue("SELECT count(*) FROM achievement_claims"), granted ? "1" : "0");
  EXPECT_EQ(PrefInt("current_coins_amount"), granted ? 130 : 100);
  EXPECT_FALSE(Pref("AchievementClaimPending"));

  // The next run: a stage not granted is claimed again and paid; a granted
  // one shows claimed. Either way its prize was paid once.
  GameRun next = RunGame(granted ? WithRow(R"(wait-until active Canvas/Lobby/Buttons/AchievementsButton 30
wait 1
tap Canvas/Lobby/Buttons/AchievementsButton
wait-until active ROW/Stages 30
expect-inactive ROW/BtnGet
quit
)")
                                 : openAndClaim + WithRow("wait-until inactive ROW/BtnGet 20\nwait 2.5\nquit\n"),
                         90, viaFaults);
  ASSERT_EQ(next.status, 0) << next.output;
  EXPECT_EQ(ServerValue("SELECT count(*) FROM achievement_claims"), "1");
  EXPECT_EQ(PrefInt("current_coins_amount"), 130);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, AchievementClaimAnswerTest,
    ::testing::Values(ClaimAnswerCase{"A200FromSomethingElse", false,
                                      [](ScriptedServer&) {
                                        return ScriptedServer::Reply(200, "<html>Sign in to this network</html>",
                                                                     "text/html");
                                      }},
                      ClaimAnswerCase{"A500AfterTheGrant", true,
                                      [](ScriptedServer& faults) {
                                        return faults.AfterUpstream(
                                            ScriptedServer::Reply(500, R"({"errors":["Internal error"]})"));
                                      }},
                      ClaimAnswerCase{"AGarbled200AfterTheGrant", true,
                                      [](ScriptedServer& faults) {
                                        return faults.AfterUpstream(ScriptedServer::Reply(200, "OK", "text/plain"));
                                      }},
                      ClaimAnswerCase{"ACutAnswerAfterTheGrant", true,
                                      [](ScriptedServer& faults) {
                                        return faults.AfterUpstream(ScriptedServer::CutMidBody(R"({"id":4,"st)", 120));
                                      }}),
    [](const ::testing::TestParamInfo<ClaimAnswerCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace online_test
