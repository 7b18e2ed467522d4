// The program's wiring: every link installed at set-up, a missing one named,
// and a test's replacement undone when its scope ends.
#include <gtest/gtest.h>

#include <algorithm>

#include "game/core/seams.h"
#include "game/gameplay/game_play_manager.h"
#include "game/scenes/links.h"

namespace game {
namespace {

// Asks for the list afresh on each call, so it reflects the links replaced at that moment. Names
// have the form "group.link".
bool Missing(const std::string& name) {
  const auto missing = seams::MissingLinks();
  return std::find(missing.begin(), missing.end(), name) != missing.end();
}

TEST(LinksTest, TheSetUpInstallsEveryLinkAndAgainWithoutChange) {
  EXPECT_EQ(InstallLinks(), std::vector<std::string>{});
  EXPECT_EQ(InstallLinks(), std::vector<std::string>{});
  // Compares the address, which shows that the link leads to this very function and isn't merely
  // filled.
  EXPECT_EQ(seams::gameplay.RegularLevelStarted, &GamePlayManager::RegularLevelStarted);
}

TEST(LinksTest, AnEmptyLinkIsNamedWithItsGroup) {
  {
    const seams::ScopedLink answer(seams::daily.DailyAnswer, nullptr);
    const seams::ScopedLink started(seams::gameplay.RegularLevelStarted, nullptr);
    EXPECT_TRUE(Missing("daily.DailyAnswer"));
    EXPECT_TRUE(Missing("gameplay.RegularLevelStarted"));
    // Exactly 2 also means that all other links are installed at this point; the test doesn't
    // install them itself.
    EXPECT_EQ(seams::MissingLinks().size(), 2u);
  }
  EXPECT_TRUE(seams::MissingLinks().empty());
}

TEST(LinksTest, AScopedLinkAnswersUntilItsScopeEndsThenThePreviousAnswerIsBack) {
  // Taken from the installed link, so the test doesn't depend on the actual day.
  const int before = seams::daily.DailyCurrentDayNumber();
  {
    const seams::ScopedLink day(seams::daily.DailyCurrentDayNumber, [] { return 7; });
    EXPECT_EQ(seams::daily.DailyCurrentDayNumber(), 7);
    {
      // The inner link puts back the answer it found, which is the outer 7 and not the installed
      // one. The scopes therefore unwind from 8 to 7 to the first value.
      const seams::ScopedLink inner(seams::daily.DailyCurrentDayNumber, [] { return 8; });
      EXPECT_EQ(seams::daily.DailyCurrentDayNumber(), 8);
    }
    EXPECT_EQ(seams::daily.DailyCurrentDayNumber(), 7);
  }
  EXPECT_EQ(seams::daily.DailyCurrentDayNumber(), before);
}

}  // namespace
}  // namespace game
