// The daily quest and the chest row end to end: the real program against a
// real pictora-server with its test clock, reading the game's preference
// file and the server's database.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include <httplib.h>

#include "game/daily/daily_rules.h"
#include "tests/online/online_fixture.h"
#include "tests/online/scripted_server.h"

namespace online_test {
namespace {

// 2030-03-05 12:00:00 UTC, a day well inside the test clock's range.
constexpr double kDay1 = 1899028800;
constexpr double kDaySeconds = 86400;

const std::string kScreen = "Canvas/Windows/DailyRewardScreen/Card";
const std::string kDialog = "Canvas/Windows/DailyRewardConfirmScreen";
std::string Cell(int day) { return kScreen + "/Days/Day" + std::to_string(day); }

// The game runs in a time zone 14 hours ahead of UTC, where the device's
// date differs from the backend's for most of each UTC day: nothing of the
// daily features may follow it.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* zone) {
    if (const char* old = std::getenv("TZ")) _old = old;
    ::setenv("TZ", zone, 1);
  }
  ~ScopedTimeZone() {
    if (_old)
      ::setenv("TZ", _old->c_str(), 1);
    else
      ::unsetenv("TZ");
  }

 private:
  std::optional<std::string> _old;
};
constexpr const char* kFarAheadOfUtc = "Pacific/Kiritimati";

class DailyOnlineTest : public OnlineTest {
 protected:
  std::string Shot(const std::string& name) const { return ScreenshotFile(name).string(); }
  // A player past the tutorial with 100 coins, signed in and synchronised.
  void SignedInPlayer() {
    SetPrefs({}, {{"TutorialSteps", 4}, {"current_level", 12}, {"current_coins_amount", 100}});
    GameRun run = RunGame("wait-until pref IsSynchronized 1 30\n" + scripts::SettleAndQuit());
    ASSERT_EQ(run.status, 0) << run.output;
  }
  // Opens the daily screen from the lobby.
  static std::string OpenDailyScreen() {
    return "wait-until pref IsSynchronized 1 30\n"
           "wait-until active Canvas/Lobby/Buttons/DailyButton 20\n"
           "wait 1\n"
           "tap Canvas/Lobby/Buttons/DailyButton\n"
           "wait-until active " +
           kScreen +
           " 20\n"
           "wait 1\n";
  }
  // Claims the open chest of `day` and collects it from the dialog, each
  // with two quick taps; with a `shot` name, screenshots of the chest
  // shaking and of the opened dialog.
  std::string ClaimAndCollect(int day, const std::string& shot = "") const {
    const std::string collect = "tap " + Cell(day) + "/CollectBtn\n";
    std::string script = "wait-until active " + Cell(day) + "/CollectBtn 20\n" + collect + collect +
                         "wait-until active " + kDialog + " 20\n";
    if (!shot.empty()) script += "wait 0.3\nscreenshot " + Shot(shot + "-opening.png") + "\n";
    script += "wait 1.5\n";
    if (!shot.empty()) script += "screenshot " + Shot(shot + ".png") + "\n";
    const std::string close = "tap " + kDialog + "/Card/CollectButton\n";
    return script + close + close + "wait-until inactive " + kDialog + " 20\n" + "wait 1\n";
  }
  // Claims through the backend's API as another client of the player would.
  int ClaimOnServer(int day) {
    return ServerPost("/pictoraQuest/chest/claim-reward", {{"dayNumber", std::to_string(day)}},
                      Secret("BackToken").value_or(""))
        .first;
  }
  // Today's daily word in English, from the backend's own list.
  std::string DailyWordOnServer(double now) {
    httplib::Client client("127.0.0.1", ServerPort());
    httplib::Headers headers = {{"Authorization", "Bearer " + Secret("BackToken").value_or("")},
                                {"Accept", "application/csv"}};
    auto answer =
        client.Post("/localization/get-list", headers, httplib::Params{{"category", "dailyWords"}, {"language", "en"}});
    if (!answer || answer->status != 200) return {};
    const std::string day = game::daily::DailyDayText(std::to_string(static_cast<long long>(now)));
    return game::daily::DailyAnswerForDay(answer->body, day).value_or("");
  }
  std::string ClaimedDays() {
    std::string days;
    for (const auto& row : ServerQuery("SELECT day_number FROM chest_claims ORDER BY utc_day"))
      days += (days.empty() ? "" : ",") + row[0];
    return days;
  }
};

TEST_F(DailyOnlineTest, ChestDaysFollowTheServersClockAndPayWhatItsTableSays) {
  ScopedTimeZone zone(kFarAheadOfUtc);
  StartServer();
  SetServerTime(kDay1);
  SignedInPlayer();

  // Day 1 pays 25 coins; the same day again shows it claimed and pays nothing.
  GameRun first =
      RunGame(OpenDailyScreen() + "screenshot " + Shot("daily-none.png") + "\n" + ClaimAndCollect(1, "chest-coins") +
              "expect-inactive " + Cell(1) + "/CollectBtn\n" + "expect-active " + Cell(1) + "/ImageChest/Claimed\n" +
              "screenshot " + Shot("daily-day1.png") + "\n" + scripts::SettleAndQuit());
  ASSERT_EQ(first.status, 0) << first.output;
  EXPECT_EQ(PrefInt("current_coins_amount"), 125);
  GameRun again = RunGame(OpenDailyScreen() + "expect-inactive " + Cell(1) + "/CollectBtn\n" + "expect-active " +
                          Cell(2) + "/ImageBottom\n" + "quit\n");
  ASSERT_EQ(again.status, 0) << again.output;
  EXPECT_EQ(PrefInt("current_coins_amount"), 125);

  // The next UTC day: day 2 is current and pays one free reveal-letter hint.
  SetServerTime(kDay1 + kDaySeconds);
  const int revealBefore = PrefInt("FREE_HINT_REVEAL");
  GameRun second = RunGame(OpenDailyScreen() + ClaimAndCollect(2, "chest-hint") + scripts::SettleAndQuit());
  ASSERT_EQ(second.status, 0) << second.output;
  EXPECT_EQ(PrefInt("FREE_HINT_REVEAL"), revealBefore + 1);
  EXPECT_EQ(PrefInt("current_coins_amount"), 125);

  // Two days missed: the row starts again at day 1.
  SetServerTime(kDay1 + 4 * kDaySeconds);
  GameRun third = RunGame(OpenDailyScreen() + "expect-inactive " + Cell(2) + "/CollectBtn\n" + ClaimAndCollect(1) +
                          scripts::SettleAndQuit());
  ASSERT_EQ(third.status, 0) << third.output;
  EXPECT_EQ(PrefInt("current_coins_amount"), 150);
  EXPECT_EQ(ClaimedDays(), "1,2,1");
}

TEST_F(DailyOnlineTest, BackAndEnterCollectTheOpenedChestAndLeaveTheDailyScreenUnderIt) {
  StartServer();
  SetServerTime(kDay1);
  SignedInPlayer();
  const std::string lobbyShot = Shot("chest-back-lobby.png");
  std::filesystem::remove(lobbyShot);
  // Claims the day's chest, runs `checks` on the opened dialog and collects
  // it with `key`, twice in a row.
  auto claimAndCollectWith = [&](int day, const std::string& key, const std::string& checks = "") {
    return "wait-until active " + Cell(day) + "/CollectBtn 20\n" + "tap " + Cell(day) + "/CollectBtn\n" +
           "wait-until active " + kDialog + " 20\n" + "wait 1\n" + checks + key + "\n" + key + "\n" +
           "wait-until inactive " + kDialog + " 20\n" + "expect-active Canvas/Windows/DailyRewardScreen\n" +
           "wait-until active " + Cell(day) + "/ImageChest/Claimed 20\n";
  };
  // Back collects the chest; the next Back closes the daily screen, and the
  // game runs on in the lobby (it used to quit with the dialog showing).
  GameRun back = RunGame(OpenDailyScreen() + claimAndCollectWith(1, "key back") + "key back\n" + "wait 1\n" +
                         "expect-inactive Canvas/Windows/DailyRewardScreen\n" + "expect-inactive " + kDialog + "\n" +
                         "expect-active Canvas/Lobby\n" + "screenshot " + lobbyShot + "\n" + scripts::SettleAndQuit());
  ASSERT_EQ(back.status, 0) << back.output;
  EXPECT_TRUE(std::filesystem::exists(lobbyShot)) << "the game quit before the end of its script";
  EXPECT_EQ(PrefInt("current_coins_amount"), 125);

  // Enter collects the next day's hint, once; the dialog says which hint.
  SetServerTime(kDay1 + kDaySeconds);
  const int revealBefore = PrefInt("FREE_HINT_REVEAL");
  const std::string hintChecks = "expect-text " + kDialog + "/Card/Reward/RewardValue 1 free hint\n" + "expect-text " +
                                 kDialog + "/Card/RewardKind Reveal a letter\n" + "screenshot " +
                                 Shot("chest-reveal-hint.png") + "\n";
  GameRun enter =
      RunGame(OpenDailyScreen() + claimAndCollectWith(2, "key enter", hintChecks) + scripts::SettleAndQuit());
  ASSERT_EQ(enter.status, 0) << enter.output;
  EXPECT_EQ(PrefInt("FREE_HINT_REVEAL"), revealBefore + 1);
  EXPECT_EQ(PrefInt("current_coins_amount"), 125);
  EXPECT_EQ(ClaimedDays(), "1,2");
}

TEST_F(DailyOnlineTest, AfterDaySevenTheRowStartsAgain) {
  ServerOptions options;
  options.tokenLifetime = 30 * 86400;  // the test's own claims span a week
  StartServer(options);
  SetServerTime(kDay1);
  SignedInPlayer();
  for (int day = 1; day <= 7; ++day) {
    SetServerTime(kDay1 + (day - 1) * kDaySeconds);
    ASSERT_EQ(ClaimOnServer(day), 200) << "day " << day;
  }
  // Still the day of the seventh claim: the countdown sits in cell 1.
  GameRun seventh = RunGame(OpenDailyScreen() + "expect-inactive " + Cell(7) + "/CollectBtn\n" + "expect-active " +
                            Cell(7) + "/ImageChest/Claimed\n" + "screenshot " + Shot("daily-day7.png") + "\nquit\n");
  ASSERT_EQ(seventh.status, 0) << seventh.output;
  SetServerTime(kDay1 + 7 * kDaySeconds);
  GameRun next = RunGame(OpenDailyScreen() + ClaimAndCollect(1) + scripts::SettleAndQuit());
  ASSERT_EQ(next.status, 0) << next.output;
  EXPECT_EQ(ClaimedDays(), "1,2,3,4,5,6,7,1");
}

TEST_F(DailyOnlineTest, AGameKilledRightAfterTheClaimAnswerKeepsTheReward) {
  StartServer();
  SetServerTime(kDay1);
  SignedInPlayer();
  StartGame(OpenDailyScreen() + "wait-until active " + Cell(1) + "/CollectBtn 20\n" + "tap " + Cell(1) +
            "/CollectBtn\n" + "wait 600\nquit\n");
  // The answer is in the store before the dialog can be closed: kill then.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!Pref("DailyChestLastPaidClaim") && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  KillGame();
  ASSERT_TRUE(Pref("DailyChestLastPaidClaim")) << "the claim was never answered";
  EXPECT_EQ(PrefInt("current_coins_amount"), 125);
  EXPECT_EQ(ClaimedDays(), "1");

  // The restarted game shows the day claimed and pays nothing more.
  GameRun restart = RunGame(OpenDailyScreen() + "expect-inactive " + Cell(1) + "/CollectBtn\n" + "expect-active " +
                            Cell(1) + "/ImageChest/Claimed\n" + scripts::SettleAndQuit());
  ASSERT_EQ(restart.status, 0) << restart.output;
  EXPECT_EQ(PrefInt("current_coins_amount"), 125);
}

TEST_F(DailyOnlineTest, AKillRightAfterThePaidClaimStillUploadsTheNewBalance) {
  StartServer();
  SetServerTime(kDay1);
  SignedInPlayer();
  // The game ends between the frame that paid the claim and the next one.
  GameRun killed = RunGame(OpenDailyScreen() + "wait-until active " + Cell(1) + "/CollectBtn 20\n" +
                           "wait-until pref DataIsNeedToSend 0 30\n" + "tap " + Cell(1) + "/CollectBtn\n" +
                           "wait-until pref current_coins_amount 125 30\nkill\n");
  ASSERT_EQ(killed.status, -1) << killed.output;
  EXPECT_EQ(PrefInt("DataIsNeedToSend"), 1);  // stored with the coins

  GameRun restart = RunGame(scripts::SettleAndQuit());
  ASSERT_EQ(restart.status, 0) << restart.output;
  EXPECT_EQ(PrefInt("current_coins_amount"), 125);
  EXPECT_EQ(ServerValue("SELECT coins FROM progress"), "125");
}

TEST_F(DailyOnlineTest, AClaimWhoseAnswerWasLostWhenTheGameWasKilledIsPaidOnceAtTheNextStart) {
  StartServer();
  SetServerTime(kDay1);
  SignedInPlayer();
  ScriptedServer faults;
  faults.On("/pictoraQuest/chest/claim-reward", faults.AfterUpstream(ScriptedServer::Hang(600)));
  const GameOptions viaFaults = Through(faults);
  StartGame(OpenDailyScreen() + "wait-until active " + Cell(1) + "/CollectBtn 20\n" + "tap " + Cell(1) +
                "/CollectBtn\n" + "wait-until pref NeverSet 1 60\n",
            viaFaults);
  ASSERT_TRUE(Eventually([&] { return ClaimedDays() == "1"; })) << WaitGame(1).output;
  ASSERT_TRUE(Pref("DailyChestClaimPending"));
  KillGame();
  WaitGame(1);
  EXPECT_EQ(PrefInt("current_coins_amount"), 100);

  // The start's daily state shows the claim: it is paid without the screen.
  GameRun restart = RunGame("wait-until pref current_coins_amount 125 30\n" + scripts::SettleAndQuit());
  ASSERT_EQ(restart.status, 0) << restart.output;
  EXPECT_FALSE(Pref("DailyChestClaimPending"));
  GameRun again =
      RunGame(OpenDailyScreen() + "expect-active " + Cell(1) + "/ImageChest/Claimed\n" + scripts::SettleAndQuit());
  ASSERT_EQ(again.status, 0) << again.output;
  EXPECT_EQ(PrefInt("current_coins_amount"), 125);
  EXPECT_EQ(ServerValue("SELECT coins FROM progress"), "125");
  EXPECT_EQ(ClaimedDays(), "1");
}

// A claim's answer lost on the way back (or a 200 from something that is not
// the backend) is settled by the next daily state: what the backend recorded
// is paid, once, and nothing else.
struct ChestAnswerCase {
  const char* name;
  bool recorded;  // the claim reached the backend, which recorded it
  std::function<ScriptedServer::Rule(ScriptedServer&)> answer;
};

class ChestClaimAnswerTest : public DailyOnlineTest, public ::testing::WithParamInterface<ChestAnswerCase> {};

TEST_P(ChestClaimAnswerTest, WhatTheBackendRecordedIsPaidOnce) {
  StartServer();
  SetServerTime(kDay1);
  SignedInPlayer();
  ScriptedServer faults;
  faults.On("/pictoraQuest/chest/claim-reward", faults.FailTimes(1, GetParam().answer(faults)));
  const GameOptions viaFaults = Through(faults);
  const bool recorded = GetParam().recorded;
  GameRun run =
      RunGame(OpenDailyScreen() + "wait-until active " + Cell(1) + "/CollectBtn 20\n" + "tap " + Cell(1) +
                  "/CollectBtn\n" + "wait 1\nwait-until network-idle 30\nframes 30\n" + "screenshot " +
                  Shot(std::string("chest-answer-") + GetParam().name + ".png") + "\n" + scripts::SettleAndQuit(),
              90, viaFaults);
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(ClaimedDays(), recorded ? "1" : "");
  EXPECT_EQ(PrefInt("current_coins_amount"), recorded ? 125 : 100);
  EXPECT_FALSE(Pref("DailyChestClaimPending"));

  // The next run: a claim not recorded is made again and paid; a recorded
  // one shows claimed. Either way the day paid once.
  const std::string claimedDay1 = "expect-active " + Cell(1) + "/ImageChest/Claimed\n";
  GameRun next = RunGame(OpenDailyScreen() + (recorded ? claimedDay1 : ClaimAndCollect(1)) + scripts::SettleAndQuit(),
                         90, viaFaults);
  ASSERT_EQ(next.status, 0) << next.output;
  EXPECT_EQ(ClaimedDays(), "1");
  EXPECT_EQ(PrefInt("current_coins_amount"), 125);
  EXPECT_EQ(ServerValue("SELECT coins FROM progress"), "125");
}

INSTANTIATE_TEST_SUITE_P(
    Answers, ChestClaimAnswerTest,
    ::testing::Values(
        ChestAnswerCase{"A200FromSomethingElse", false,
                        [](ScriptedServer&) {
                          return ScriptedServer::Reply(200, "<html>Sign in to this network</html>", "text/html");
                        }},
        ChestAnswerCase{"A500AfterTheClaim", true,
                        [](ScriptedServer& faults) {
                          return faults.AfterUpstream(ScriptedServer::Reply(500, R"({"errors":["Internal error"]})"));
                        }},
        ChestAnswerCase{"AGarbled200AfterTheClaim", true,
                        [](ScriptedServer& faults) {
                          return faults.AfterUpstream(ScriptedServer::Reply(200, "OK", "text/plain"));
                        }},
        ChestAnswerCase{"ACutAnswerAfterTheClaim", true,
                        [](ScriptedServer& faults) {
                          return faults.AfterUpstream(ScriptedServer::CutMidBody(R"({"reward":{"createdAt":)", 120));
                        }},
        ChestAnswerCase{"AHangAfterTheClaim", true,
                        [](ScriptedServer& faults) { return faults.AfterUpstream(ScriptedServer::Hang(3)); }}),
    [](const ::testing::TestParamInfo<ChestAnswerCase>& info) { return std::string(info.param.name); });

TEST_F(DailyOnlineTest, TheDailyLevelPaysSixteenCoinsOnceAndOpensAgainAfterMidnight) {
  ScopedTimeZone zone(kFarAheadOfUtc);
  StartServer();
  const double midnight = kDay1 + 12 * 3600;
  const double opening = midnight - 600;  // 23:50 UTC
  SetServerTime(opening);
  SignedInPlayer();
  const std::string word = DailyWordOnServer(opening);
  ASSERT_FALSE(word.empty());
  const std::string completedShot = Shot("daily-completed.png");
  std::filesystem::remove(completedShot);
  // The level opens at 23:50 and is solved; the test then moves the
  // server's clock to a minute before midnight (the daily screen opens with
  // the quest completed) and, once the screen shows the countdown, to five
  // seconds before midnight; the screen opened again counts those down and
  // the quest opens at 00:00 UTC in the running game.
  StartGame(
      OpenDailyScreen() + "tap " + kScreen + "/Quest/PlayButton\n" + "wait-until active Canvas/PanelGamePlay 30\n" +
      "wait 2\n" + "screenshot " + Shot("daily-level.png") + "\n" + scripts::TypeWord(word) +
      scripts::WinAndContinue() + "wait-until active Canvas/Windows/DialogReceivedCoins 20\n" + "wait-real 1\n" +
      "tap Canvas/Windows/DialogReceivedCoins/Card/OkButton\n" + "wait 1\n" + "tap Canvas/Lobby/Buttons/DailyButton\n" +
      "wait-until active " + kScreen + "/Quest/Timer 20\n" + "expect-inactive " + kScreen + "/Quest/PlayButton\n" +
      "wait 1\n" + "screenshot " + completedShot + "\n" + "wait-real 1.5\n" + "tap " + kScreen + "/CloseButton\n" +
      "wait 1\n" + "tap Canvas/Lobby/Buttons/DailyButton\n" + "wait-until active " + kScreen + "/Quest/Timer 20\n" +
      "wait-until active " + kScreen + "/Quest/PlayButton 60\n" +
      // Until the backend's clock passes midnight, each countdown end
      // shows Play only until the state answer says completed again.
      "wait-real 7\n" + "expect-active " + kScreen + "/Quest/PlayButton\n" + "expect-inactive " + kScreen +
      "/Quest/Timer\n" + scripts::SettleAndQuit());
  auto waitFor = [](const auto& holds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!holds() && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return holds();
  };
  ASSERT_TRUE(waitFor([&] { return Pref("DateLastQuestCompleted").has_value(); })) << "the daily level was not solved";
  SetServerTime(midnight - 60);
  ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(completedShot); })) << "no countdown on the daily screen";
  SetServerTime(midnight - 5);
  GameRun run = WaitGame(120);
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(PrefInt("current_coins_amount"), 116);
  // Completed on the UTC day it was opened, and that reached the backend.
  EXPECT_EQ(Pref("DateLastQuestCompleted"), Pref("TimeOfOpenedQuest"));
  EXPECT_EQ(ServerValue("SELECT count(*) FROM progress"), "1");
}

}  // namespace
}  // namespace online_test
