// Server time and the day counters: the day check in process (exact
// moments around 00:00 UTC), and end to end across days with the server's
// test clock.
#include <map>
#include <nlohmann/json.hpp>

#include "game/core/seams.h"
#include "game/progress/date_manager.h"
#include "game/progress/progress_manager.h"
#include "tests/online/online_engine.h"
#include "tests/online/online_fixture.h"

namespace online_test {
namespace {

using game::DateManager;

// 2024-03-01 00:00:00 UTC.
constexpr double kMarch1 = 1709251200;
constexpr double kDay = 86400;

class DayCheckTest : public EngineTest {
 protected:
  std::map<int, int> counters;  // 2: days entered, 3: days in a row

 private:
  using CounterLink = game::seams::ScopedLink<std::function<void(int, int)>>;
  CounterLink _set{game::seams::achievements.SetAchivementValue, [this](int id, int value) { counters[id] = value; }};
  CounterLink _change{game::seams::achievements.ChangeAchivementValue,
                      [this](int id, int delta) { counters[id] += delta; }};
};

TEST_F(DayCheckTest, FirstAnswerSetsBothCountersAndStoresTheMomentExactly) {
  DateManager::CheckDay(kMarch1 + 10 * 3600);
  EXPECT_EQ(counters, (std::map<int, int>{{2, 1}, {3, 1}}));
  EXPECT_EQ(DateManager::GetEnteredInGameDay(), kMarch1 + 10 * 3600);
  EXPECT_EQ(platform::PlayerPrefs::GetInt("DataIsNeedToSend"), 1);
}

TEST_F(DayCheckTest, DaysInARowGapsAndTheSameDay) {
  struct Case {
    double stored, now;
    int inRow, entered;
  };
  const Case cases[] = {
      {kMarch1 + 10 * 3600, kMarch1 + kDay + 1800, 6, 11},    // next day, 00:30: one more in a row
      {kMarch1 + 10 * 3600, kMarch1 + 3 * kDay + 60, 1, 11},  // a gap of three days: a new row
      {kMarch1 + 10 * 3600, kMarch1 + 23 * 3600, 5, 10},      // same UTC day: nothing
      {kMarch1 + 10 * 3600, kMarch1 - kDay + 5, 1, 11},       // the backend's clock went back
      {kMarch1 + kDay - 60, kMarch1 + kDay + 30, 6, 11},      // the minute before midnight is its own day
      {kMarch1 + kDay - 60, kMarch1 + kDay - 1, 5, 10},       // and the same day until 00:00
  };
  for (const Case& c : cases) {
    counters = {{2, 10}, {3, 5}};
    DateManager::SaveEnteredInGameDay(c.stored);
    DateManager::CheckDay(c.now);
    EXPECT_EQ(counters[3], c.inRow) << c.stored << " -> " << c.now;
    EXPECT_EQ(counters[2], c.entered) << c.stored << " -> " << c.now;
  }
}

TEST_F(DayCheckTest, AMomentStoredAsAFloatByAnOlderBuildReadsBack) {
  platform::PlayerPrefs::SetFloat("SaveEnteredInGameDay", static_cast<float>(kMarch1 + 3600));
  EXPECT_EQ(DateManager::GetEnteredInGameDay(), static_cast<double>(static_cast<float>(kMarch1 + 3600)));
  counters = {{2, 4}, {3, 4}};
  DateManager::CheckDay(kMarch1 + kDay + 60);
  EXPECT_EQ(counters[3], 5);
}

TEST_F(DayCheckTest, TheTimeIsReadBehindItsThirteenCharacterPrefix) {
  EXPECT_EQ(DateManager::ParseServerTime(R"({"timestamp":1709337540.25})"), 1709337540.25);
  for (const char* bad :
       {"", "{}", R"({"timestamp":})", R"({"timestamp":soon})", R"({"timestamp":12x})", "<html>oops</html>"})
    EXPECT_FALSE(DateManager::ParseServerTime(bad)) << bad;
}

class DayCountersOnlineTest : public OnlineTest {
 protected:
  std::map<int, int> Counters() {
    std::map<int, int> values;
    auto data = nlohmann::json::parse(Pref("LocalAchievementsToJson").value_or("{}"), nullptr, false);
    if (data.is_object() && data.contains("LocalAchieveInfoList"))
      for (const auto& counter : data["LocalAchieveInfoList"]) values[counter["ID"]] = counter["Value"];
    return {{2, values[2]}, {3, values[3]}};
  }
  GameRun Enter() { return RunGame("wait 9\n" + scripts::SettleAndQuit()); }
};

TEST_F(DayCountersOnlineTest, CountersFollowTheServersDaysAcrossMidnightAndAGap) {
  StartServer();
  const double minuteBeforeMidnight = kMarch1 + kDay - 60;
  SetServerTime(minuteBeforeMidnight);
  GameRun first = Enter();
  ASSERT_EQ(first.status, 0) << first.output;
  EXPECT_EQ(Counters(), (std::map<int, int>{{2, 1}, {3, 1}}));
  ASSERT_TRUE(Pref("SaveEnteredInGameDay"));
  // The server's clock runs on from the moment set; the moment is kept
  // exactly, still on the day before midnight (a float would say 00:00).
  const double stored = std::stod(*Pref("SaveEnteredInGameDay"));
  EXPECT_GE(stored, minuteBeforeMidnight);
  EXPECT_LT(stored, kMarch1 + kDay);
  EXPECT_DOUBLE_EQ(std::stod(ServerValue("SELECT entered_in_game_day FROM progress")), stored);

  SetServerTime(kMarch1 + kDay + 30);  // 00:30 past midnight: the next day
  GameRun second = Enter();
  ASSERT_EQ(second.status, 0) << second.output;
  EXPECT_EQ(Counters(), (std::map<int, int>{{2, 2}, {3, 2}}));

  SetServerTime(kMarch1 + 4 * kDay + 10 * 3600);  // three days later
  GameRun third = Enter();
  ASSERT_EQ(third.status, 0) << third.output;
  EXPECT_EQ(Counters(), (std::map<int, int>{{2, 3}, {3, 1}}));
  EXPECT_EQ(ServerValue("SELECT days_in_row FROM progress"), "1");
}

}  // namespace
}  // namespace online_test
