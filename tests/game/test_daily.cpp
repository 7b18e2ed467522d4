// The daily features' rules: today's chest day, the look of each day cell,
// the countdown, the day's word from the word list, the word after a hint
// amount and the new-day check of the quest.
#include <gtest/gtest.h>

#include "game/core/players_manager.h"
#include "game/daily/chest_claim.h"
#include "game/daily/daily_rules.h"
#include "platform/preferences.h"
#include "test_scenes_fixture.h"

namespace game::daily {
namespace {

DateTime Day(int year, int month, int day) { return DateTime(year, month, day, 0, 0, 0, DateTimeKind::Utc); }

TEST(DailyRules, CurrentChestDayFollowsTheLastClaim) {
  struct Case {
    const char* name;
    DateTime last;
    int lastNumber;
    int expected;
  };
  const DateTime today = Day(2024, 3, 5);
  const Case cases[] = {
      {"never claimed", DateTime(), 0, 1},
      {"claimed today on day 4", today, 4, 4},
      {"yesterday on day 3", Day(2024, 3, 4), 3, 4},
      {"yesterday on day 7", Day(2024, 3, 4), 7, 1},
      {"three days ago on day 5", Day(2024, 3, 2), 5, 1},
      {"a claim dated after today", Day(2024, 3, 6), 2, 1},
      {"yesterday across a month end", Day(2024, 2, 29), 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DefineCurrentDay(c.last, today, c.lastNumber), c.expected);
  }
  EXPECT_EQ(DefineCurrentDay(Day(2024, 2, 29), Day(2024, 3, 1), 2), 3) << "leap day to March 1st is one day";
}

TEST(DailyRules, DayCellsOfTheThreeStatesOfARow) {
  // None claimed: day 1 open, the rest coming, day 7 the best reward.
  DayCellLook first = DayCell(1, 1, false);
  EXPECT_TRUE(first.collectButton && first.armature && first.decor);
  EXPECT_FALSE(first.chest || first.bottom || first.claimedMark);
  EXPECT_FLOAT_EQ(first.headerAlpha, 1.f);
  EXPECT_EQ(DayCell(3, 1, false).bottomKey, "comming_soon_button");
  EXPECT_EQ(DayCell(7, 1, false).bottomKey, "best_reward_button");
  EXPECT_FALSE(DayCell(7, 1, false).armature);

  // Claimed today on day 4: marks on 1 to 4, the countdown in cell 5.
  for (int day = 1; day <= 7; ++day) {
    SCOPED_TRACE(day);
    const DayCellLook look = DayCell(day, 4, true);
    EXPECT_EQ(look.claimedMark, day <= 4);
    EXPECT_EQ(look.bottomCountdown, day == 5);
    EXPECT_FALSE(look.collectButton);
    EXPECT_TRUE(look.chest && look.bottom);
    if (day < 4) {
      EXPECT_EQ(look.bottomKey, "completed_button");
    }
  }
  EXPECT_EQ(CountdownCell(4), 5);

  // Day 7 today: open, its still chest shown (day 7 has no animated one);
  // claimed, the countdown moves to cell 1.
  const DayCellLook seventh = DayCell(7, 7, false);
  EXPECT_TRUE(seventh.chest && seventh.collectButton);
  EXPECT_FALSE(seventh.armature);
  EXPECT_EQ(CountdownCell(7), 1);
  EXPECT_TRUE(DayCell(1, 7, true).bottomCountdown);
  EXPECT_TRUE(DayCell(1, 7, true).claimedMark);
  EXPECT_EQ(DayCell(7, 7, true).bottomKey, "completed_button");
}

TEST(DailyRules, CountdownToUtcMidnight) {
  // 2024-03-05 23:59:50 UTC.
  const long long late = 1709683190;
  EXPECT_DOUBLE_EQ(SecondsToNextUtcMidnight(late), 10);
  EXPECT_DOUBLE_EQ(SecondsToNextUtcMidnight(late + 10), 86400) << "midnight itself starts a whole day";
  EXPECT_EQ(FormatCountdown(10), "00:00:10");
  EXPECT_EQ(FormatCountdown(5 * 3600 + 3 * 60 + 7.9), "05:03:07");
  EXPECT_EQ(FormatCountdown(-0.5), "00:00:00");
  EXPECT_EQ(UtcDateOf(late), Day(2024, 3, 5));
  EXPECT_EQ(UtcDateOf(late + 10), Day(2024, 3, 6));
  EXPECT_EQ(UtcDateOf(0), DateTime()) << "no claim reads as the earliest date";
}

TEST(DailyRules, TheDaysWordComesFromItsOwnRow) {
  const std::string day = DailyDayText("1709683190.25");
  ASSERT_EQ(day, "05.03.2024");
  // A header naming the day, blank lines, the rows before and after.
  const std::string csv =
      "05.03.2024,header\n"
      "04.03.2024,yesterday\n"
      "   \n"
      "\n"
      "05.03.2024,today\r\n"
      "06.03.2024,tomorrow\n"
      "\t\n";
  EXPECT_EQ(DailyAnswerForDay(csv, day).value_or("none"), "today");
  EXPECT_EQ(DailyAnswerForDay("date,word\n05.03.2024,first\n05.03.2024,last\n", day).value_or(""), "last");
  EXPECT_FALSE(DailyAnswerForDay("date,word\n04.03.2024,yesterday\n", day));
  EXPECT_FALSE(DailyAnswerForDay("", day));
  EXPECT_EQ(DailyDayText("not a time"), "");
  EXPECT_FALSE(ParseUnixSeconds("12abc"));
  EXPECT_FALSE(ParseUnixSeconds(""));
}

TEST(DailyRules, TheWordAfterAHintAmountFollowsTheLanguagesPlurals) {
  struct Case {
    Language language;
    int amount;
    const char* key;
  };
  const Case cases[] = {
      {Language::EN, 1, "hint_button"}, {Language::EN, 2, "hints"},        {Language::EN, 21, "hints"},
      {Language::RU, 1, "hint_button"}, {Language::RU, 3, "hints_2"},      {Language::RU, 5, "hints"},
      {Language::RU, 7, "hints"},       {Language::RU, 21, "hint_button"}, {Language::RU, 22, "hints_2"},
      {Language::RU, 12, "hints"},      {Language::PL, 22, "hints_2"},     {Language::PL, 25, "hints"},
      {Language::FR, 1, "hint_button"}, {Language::TR, 2, "hints"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.language)) + " " + std::to_string(c.amount));
    EXPECT_EQ(HintAmountKey(c.amount, c.language), c.key);
  }
}

// A pending chest claim is paid from a daily state only when that state was
// asked for after the claim's transfer ended and shows a claim newer than the
// one the claim was made from, and only once.
class ChestClaimTest : public testing::CoreTest {};

TEST_F(ChestClaimTest, AStateAskedForAfterTheClaimSettlesItOnce) {
  constexpr long long kBefore = 1899000000, kClaim = 1899028800;  // yesterday's claim, today's
  using platform::PlayerPrefs;
  daily_json::State recorded;
  recorded.lastRewardReceivedAt = kClaim;
  recorded.lastReward = {kClaim, "COINS", 25};
  daily_json::State notRecorded = recorded;
  notRecorded.lastReward.createdAt = kBefore;
  struct Case {
    const char* name;
    bool askWhileInFlight;  // the state was asked for before the claim's transfer ended
    const daily_json::State* state;
    int coinsPaid;
    bool stillPending;
  };
  const Case cases[] = {
      {"the claim was recorded", false, &recorded, 25, false},
      {"the claim never arrived", false, &notRecorded, 0, false},
      {"a state asked for while the claim was on its way", true, &recorded, 0, true},
  };
  auto* players = PlayersManager::Instance();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlayerPrefs::DeleteKey(chest_claim::LAST_PAID_CLAIM_KEY);
    const int coins = players->GetCoinsAmount();
    chest_claim::NoteSent(kBefore);
    const auto early = chest_claim::TicketForStateRequest();
    chest_claim::NoteEnded();
    const auto ticket = c.askWhileInFlight ? early : chest_claim::TicketForStateRequest();
    chest_claim::Settle(*c.state, ticket, false);
    chest_claim::Settle(*c.state, ticket, false);  // a second state pays nothing more
    EXPECT_EQ(players->GetCoinsAmount() - coins, c.coinsPaid);
    EXPECT_EQ(PlayerPrefs::HasKey(chest_claim::PENDING_KEY), c.stillPending);
    PlayerPrefs::DeleteKey(chest_claim::PENDING_KEY);
  }
  // A ticket taken before a later claim was sent settles nothing either.
  const auto stale = chest_claim::TicketForStateRequest();
  chest_claim::NoteSent(kBefore);
  chest_claim::NoteEnded();
  EXPECT_FALSE(chest_claim::Settle(recorded, stale, false));
  EXPECT_TRUE(chest_claim::Settle(recorded, chest_claim::TicketForStateRequest(), false));
}

}  // namespace
}  // namespace game::daily
