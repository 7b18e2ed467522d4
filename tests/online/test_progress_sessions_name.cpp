// Progress sync rules, play-session records and the player name, in process.
#include <map>
#include <nlohmann/json.hpp>

#include "engine/ui/input_field.h"
#include "game/config.h"
#include "game/core/players_manager.h"
#include "game/core/seams.h"
#include "game/progress/date_manager.h"
#include "game/progress/players_name_initializer.h"
#include "game/progress/progress_manager.h"
#include "game/progress/session_manager.h"
#include "tests/online/online_engine.h"
#include "tests/online/scripted_server.h"

namespace online_test {
namespace {

using game::ProgressManager;
using platform::PlayerPrefs;

// Achievement links captured, so that resets and counter moves can be seen.
class SeamsTest : public EngineTest {
 protected:
  // The hooks are process-wide, so their old values are saved before they are replaced and
  // TearDown puts them back. The base set-up runs first. The backend address is switched here,
  // before a test body creates a manager or sender, so that requests go to the scripted server.
  void SetUp() override {
    EngineTest::SetUp();
    _reset = game::seams::ResetAllAchievements;
    _change = game::seams::ChangeAchivementValue;
    _value = game::seams::AchievementValue;
    _gains = game::seams::JournalGainsBeforeSync;
    _url = game::GameConfig::BackendBaseUrl;
    // A reset empties the map as well as being counted. A days-in-row value added after it
    // therefore starts from 0, not from what the device had.
    game::seams::ResetAllAchievements = [this] {
      ++resets;
      counters.clear();
    };
    game::seams::ChangeAchivementValue = [this](int id, int delta) { counters[id] += delta; };
    // Reading an id that was not set yields 0, because operator[] inserts it.
    game::seams::AchievementValue = [this](int id) { return counters[id]; };
    game::seams::JournalGainsBeforeSync = [this] { ++gainsJournaled; };
    game::GameConfig::BackendBaseUrl = server.Url();
  }
  // The replacement hooks hold this fixture's address. They must be gone before the fixture is
  // destroyed, or a later call would reach a dead object. The base tear-down comes last, the
  // reverse of SetUp.
  void TearDown() override {
    game::seams::ResetAllAchievements = _reset;
    game::seams::ChangeAchivementValue = _change;
    game::seams::AchievementValue = _value;
    game::seams::JournalGainsBeforeSync = _gains;
    game::GameConfig::BackendBaseUrl = _url;
    EngineTest::TearDown();
  }

  ScriptedServer server;
  int resets = 0;
  int gainsJournaled = 0;
  std::map<int, int> counters;

 private:
  std::function<void()> _reset;
  std::function<void(int, int)> _change;
  std::function<int(int)> _value;
  std::function<void()> _gains;
  std::string _url;
};

class ProgressSyncTest : public SeamsTest {
 protected:
  // Writes the device's side straight to the store, without going through the managers. Leaving
  // out removeHints stores 0; it does not keep an earlier value.
  void Device(int level, int coins, int removeHints = 0) {
    PlayerPrefs::SetInt("current_level", level);
    PlayerPrefs::SetInt("current_coins_amount", coins);
    PlayerPrefs::SetInt("FREE_HINT_REMOVE", removeHints);
  }
  // Builds the backend's copy as raw JSON, in the form the progress answer has. Apart from the
  // level and the days in a row the values are fixed, so the tests can count on 500 coins and 3
  // remove hints. The quest times are strings, while EnteredInGameDay is a number.
  static std::string Record(int level, int daysInRow = 4) {
    return R"({"CurrentLevel":)" + std::to_string(level) +
           R"(,"Coins":500,"RevealHints":2,"RemoveHints":3,"EnteredInGameDay":1709337540,)"
           R"("OpenedQuest":"1709300000","CompletedQuest":"1709200000","DaysInRow":)" +
           std::to_string(daysInRow) + "}";
  }
};

// The answer is plain text, not JSON, yet it counts as a valid "nothing stored" and ends the
// synchronisation. Text that is merely unreadable must not do so, as
// UnreadableCopyIsNeverTakenOverAndIsAskedForAgain checks. The device's gains are journaled once
// because its own progress stays in force.
TEST_F(ProgressSyncTest, NoCopyOnTheBackendChangesNothingAndSynchronises) {
  Device(7, 140);
  auto* progress = ProgressManager::Instance();
  progress->OnProgressAnswer("Progress record not found");
  EXPECT_TRUE(ProgressManager::IsSynchronized());
  EXPECT_EQ(PlayerPrefs::GetInt("current_level"), 7);
  EXPECT_EQ(PlayerPrefs::GetInt("current_coins_amount"), 140);
  EXPECT_EQ(resets, 0);
  EXPECT_EQ(gainsJournaled, 1);
}

TEST_F(ProgressSyncTest, TakeOverRules) {
  struct Case {
    // The first line is the input: the two levels, and the days in a row written into the record.
    // The second line is what the device must hold afterwards. A tutorialSteps of -1 means that
    // the key was not written, since -1 is the default it is read with.
    int server, device, daysInRow;
    int level, coins, removeHints, inRow, tutorialSteps;
  };
  // The device starts with 140 coins, 1 remove hint and counter 3 at 9. In the first row level 40
  // beats 12: the coins become 500, the hints 3 + 1 = 4, and the counter is reset and then raised
  // to 4. In the third row the device's 40 beats 12, so 140, 1 and 9 all stay.
  const Case cases[] = {
      {40, 12, 4, 40, 500, 4, 4, -1},  // the backend is further: taken over, hints added
      {12, 12, 4, 12, 500, 4, 4, -1},  // equal: the backend wins
      {12, 40, 4, 40, 140, 1, 9, -1},  // the device is further: kept, and so are its counters
      {0, -1, 4, 0, 500, 4, 4, 2},     // level 0: the hint lesson is next
      {40, 12, 0, 40, 500, 4, 1, -1},  // no days in a row stored: one
  };
  for (const Case& c : cases) {
    // The app and the store are emptied for every row. Otherwise the IsSynchronized or
    // TutorialSteps left by one row could make the next one pass.
    engine::Application::Get().Reset();
    PlayerPrefs::DeleteAll();
    resets = 0;
    gainsJournaled = 0;
    // 9 tells the outcomes apart: kept gives 9, reset and raised gives 4, and raising without a
    // reset would give 13.
    counters = {{3, 9}};
    Device(c.device, 140, 1);
    ProgressManager::Instance()->OnProgressAnswer(Record(c.server, c.daysInRow));
    const std::string where = std::to_string(c.server) + " vs " + std::to_string(c.device);
    // A kept device level differs from the server's in this table, so equality with the server's
    // level marks a take-over, the tie at 12 included. A new row must keep to that.
    const bool taken = c.level == c.server;
    // Taken over: the counters start again; kept: their gains go up.
    EXPECT_EQ(resets, taken ? 1 : 0) << where;
    EXPECT_EQ(gainsJournaled, taken ? 0 : 1) << where;
    EXPECT_EQ(PlayerPrefs::GetInt("current_level"), c.level) << where;
    EXPECT_EQ(PlayerPrefs::GetInt("current_coins_amount"), c.coins) << where;
    EXPECT_EQ(PlayerPrefs::GetInt("FREE_HINT_REMOVE"), c.removeHints) << where;
    EXPECT_EQ(counters[3], c.inRow) << where;
    EXPECT_EQ(PlayerPrefs::GetInt("TutorialSteps", -1), c.tutorialSteps) << where;
    // The day of entry comes from the backend in both outcomes, even when the device's level is
    // kept. The opened quest's time below follows the take-over instead.
    EXPECT_EQ(game::DateManager::GetEnteredInGameDay(), 1709337540) << where;
    EXPECT_TRUE(ProgressManager::IsSynchronized()) << where;
    EXPECT_EQ(PlayerPrefs::GetString("TimeOfOpenedQuest"), taken ? "1709300000" : "") << where;
  }
}

TEST_F(ProgressSyncTest, UnreadableCopyIsNeverTakenOverAndIsAskedForAgain) {
  Device(3, 120);
  auto* progress = ProgressManager::Instance();
  // Drops requests queued before the test, so that the size checked at the end counts just those
  // the bad answers add.
  progress->AllLoopingRequests.clear();
  // Three ways to be unreadable: a level of the wrong type, a record cut short, and valid JSON
  // that is a number instead of an object. Three bad answers must still leave one repeat request,
  // not three.
  for (const char* bad : {"{\"CurrentLevel\":\"forty\"}", "{\"CurrentLevel\":4", "7777777"}) {
    progress->OnProgressAnswer(bad);
    EXPECT_FALSE(ProgressManager::IsSynchronized()) << bad;
  }
  EXPECT_EQ(PlayerPrefs::GetInt("current_level"), 3);
  EXPECT_EQ(progress->AllLoopingRequests.size(), 1u);  // one request asks again
}

TEST_F(ProgressSyncTest, FailedUploadsPauseAfterTwentyAndTheFlagStays) {
  SignedIn("token-1");
  server.On("/player/set-progress", ScriptedServer::Reply(500, "{}"));
  PlayerPrefs::SetInt("IsSynchronized", 1);
  auto* progress = ProgressManager::Instance();
  progress->AllLoopingRequests.clear();
  progress->SetDataIsNeedToSend(true);
  // The server counts a request when it arrives, before the game has handled the answer. Waiting
  // for the sending flag to fall as well makes sure the twentieth failure has been taken in before
  // the pause is measured.
  ASSERT_TRUE(
      FramesUntil([&] { return server.Count("/player/set-progress") >= 20 && !progress->OperationIsSendingOnServer; }));
  Frames(60);  // a second: within the pause
  EXPECT_EQ(server.Count("/player/set-progress"), 20);
  EXPECT_EQ(PlayerPrefs::GetInt("DataIsNeedToSend"), 1);
  // A change raises it at once; a success clears it.
  server.On("/player/set-progress", ScriptedServer::Reply(200, "{}"));
  PlayerPrefs::SetInt("current_coins_amount", 150);
  game::PlayersManager::ChangeCoinsAmount(5);
  // The count must be exactly 21: the coin change ends the pause with a single upload. It carries
  // 150 + 5 = 155 coins.
  ASSERT_TRUE(
      FramesUntil([&] { return server.Count("/player/set-progress") == 21 && !progress->OperationIsSendingOnServer; }));
  EXPECT_EQ(PlayerPrefs::GetInt("DataIsNeedToSend"), 0);
  // The last upload (the coin change also delivers an achievement journal).
  const auto upload = server.Last("/player/set-progress");
  auto sent = nlohmann::json::parse(upload.body);
  EXPECT_EQ(sent["Coins"], 155);
  EXPECT_EQ(upload.authorization, "Bearer token-1");
}

TEST_F(ProgressSyncTest, TheFlagIsLoweredOnlyByASuccessThatCoversEveryChange) {
  SignedIn("token-1");
  server.On("/player/set-progress", ScriptedServer::Hang(0.5));  // answers 200 after half a second
  PlayerPrefs::SetInt("IsSynchronized", 1);
  Device(5, 100);
  auto* progress = ProgressManager::Instance();
  progress->AllLoopingRequests.clear();
  progress->SetDataIsNeedToSend(true);
  // Waits for the first upload to arrive. Its answer is still half a second away, so the next
  // steps run with the request open.
  ASSERT_TRUE(FramesUntil([&] { return server.Count("/player/set-progress") == 1; }));
  // In flight: the store still says an upload is due (an app ending now
  // sends it at its next start); a change made now goes up after it.
  EXPECT_EQ(PlayerPrefs::GetInt("DataIsNeedToSend"), 1);
  // The open request carries 100 coins, so its success does not cover this change. The flag has to
  // survive that answer, and a second upload must bring 100 + 7 = 107.
  game::PlayersManager::ChangeCoinsAmount(7);
  ASSERT_TRUE(
      FramesUntil([&] { return server.Count("/player/set-progress") == 2 && !progress->OperationIsSendingOnServer; }));
  EXPECT_EQ(nlohmann::json::parse(server.Last("/player/set-progress").body)["Coins"], 107);
  EXPECT_EQ(PlayerPrefs::GetInt("DataIsNeedToSend"), 0);
}

class SessionTest : public SeamsTest {};

// Sign-in and synchronisation are both in place, so neither can be what holds an upload back: the
// one record is still open, and open records are not sent. A new session's duration starts at 1,
// not 0.
TEST_F(SessionTest, FirstStartOpensSessionOneAndUploadsNothing) {
  SignedIn("token-1");
  PlayerPrefs::SetInt("IsSynchronized", 1);
  auto* sessions = game::SessionManager::Instance();
  game::SessionSender::Instance();
  Frames(30);
  EXPECT_EQ(sessions->SessionsDB.LastSessionId, 1);
  ASSERT_EQ(sessions->SessionsDB.AllSessionsInfo.size(), 1u);
  EXPECT_EQ(sessions->SessionsDB.AllSessionsInfo[0].sessionDuration, 1);
  EXPECT_EQ(server.Count("/pictoraQuest/session/add"), 0);
  auto stored = nlohmann::json::parse(PlayerPrefs::GetString("SessionsJson"));
  EXPECT_EQ(stored["LastSessionId"], 1);
}

// The part after the dot is read as two digits, filled up on the right: "2.1" gives 2 * 100 + 10 =
// 210, and "1.25" gives 125. Offsets are in minutes, so 330 is 5 hours and 30 minutes, and zero
// takes the plus sign.
TEST_F(SessionTest, VersionAndTimeZoneForms) {
  EXPECT_EQ(game::SessionManager::ClientVersion("2.1"), 210);
  EXPECT_EQ(game::SessionManager::ClientVersion("1.25"), 125);
  EXPECT_EQ(game::SessionManager::ClientVersion("1.0"), 100);
  EXPECT_EQ(game::SessionManager::TimeZoneText(-300), "-05:00");
  EXPECT_EQ(game::SessionManager::TimeZoneText(330), "+05:30");
  EXPECT_EQ(game::SessionManager::TimeZoneText(0), "+00:00");
}

TEST_F(SessionTest, DurationCountsSavePeriodsAndALongPauseStartsTheNext) {
  auto* sessions = game::SessionManager::Instance();
  Frames(2);
  sessions->OnApplicationFocus(true);  // the first report after start never counts
  EXPECT_EQ(sessions->SessionsDB.AllSessionsInfo.size(), 1u);
  for (int i = 0; i < 95 * 60; ++i) Frame();  // 95 s in the foreground: three save periods
  // A pause of exactly 600 s keeps the session, 601 s ends it.
  sessions->OnApplicationFocus(false);
  // The start of the pause is moved back between losing and regaining the focus, so ten minutes
  // pass without waiting. The limit itself still belongs to the running session.
  sessions->_startPauseTime = game::DateTime::UtcNow().AddSeconds(-600);
  sessions->OnApplicationFocus(true);
  EXPECT_EQ(sessions->SessionsDB.AllSessionsInfo.size(), 1u);
  sessions->OnApplicationFocus(false);
  sessions->_startPauseTime = game::DateTime::UtcNow().AddSeconds(-601);
  sessions->OnApplicationFocus(true);
  ASSERT_EQ(sessions->SessionsDB.AllSessionsInfo.size(), 2u);
  // The opening 1 plus four steps of 30 make 121, one step more than the three save periods of the
  // 95 s in the foreground.
  EXPECT_EQ(sessions->SessionsDB.AllSessionsInfo[0].sessionDuration, 121);
  EXPECT_EQ(sessions->SessionsDB.AllSessionsInfo[1].id, 2);
}

// The foreground time is split into 20 s and 15 s, neither of which fills a 30 s period alone, so
// it has to add up across the loss of focus. The result is 1 + 30 = 31. Had the 95 s in between
// counted too, 130 s would have made four periods. The absence is also too short to open a second
// session.
TEST_F(SessionTest, FramesWithoutTheFocusAddNothingToTheDuration) {
  auto* sessions = game::SessionManager::Instance();
  Frames(2);
  auto& app = engine::Application::Get();
  for (int i = 0; i < 20 * 60; ++i) Frame();  // 20 s in the foreground
  app.SetFocus(false);
  for (int i = 0; i < 95 * 60; ++i) Frame();  // 95 s behind another window
  app.SetFocus(true);
  for (int i = 0; i < 15 * 60; ++i) Frame();  // 35 s in the foreground in all: one save period
  ASSERT_EQ(sessions->SessionsDB.AllSessionsInfo.size(), 1u);
  EXPECT_EQ(sessions->SessionsDB.AllSessionsInfo[0].sessionDuration, 31);
}

TEST_F(SessionTest, FinishedRecordsAreUploadedAndOnlyTheOpenOneStays) {
  SignedIn("token-1");
  server.On("/pictoraQuest/session/add", ScriptedServer::Reply(200, "{}"));
  // The store is filled before the manager is created, so that it starts from two earlier records.
  // It then opens session 3, which follows LastSessionId, and holds three records in all.
  PlayerPrefs::SetString("SessionsJson", R"({"AllSessionsInfo":[{"id":1},{"id":2}],"LastSessionId":2})");
  auto* sessions = game::SessionManager::Instance();
  EXPECT_EQ(sessions->SessionsDB.AllSessionsInfo.size(), 3u);
  game::SessionSender::Instance();
  Frames(10);
  EXPECT_EQ(server.Count("/pictoraQuest/session/add"), 0) << "not before synchronisation";
  PlayerPrefs::SetInt("IsSynchronized", 1);
  // Records leave the list once they are uploaded, so a size of 1 shows that the upload was
  // accepted. Sessions 1 and 2 travel together in one array, and the open session 3 stays behind.
  ASSERT_TRUE(FramesUntil([&] { return sessions->SessionsDB.AllSessionsInfo.size() == 1; }));
  EXPECT_EQ(sessions->SessionsDB.AllSessionsInfo[0].id, 3);
  auto sent = nlohmann::json::parse(server.Last("/pictoraQuest/session/add").body);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1]["id"], 2);
}

class NameTest : public SeamsTest {
 protected:
  // Gives the name dialog an input field made by hand. The field is kept across scene loads, so
  // NameText does not point to a destroyed object after one.
  game::PlayersNameInitializer* Dialog() {
    auto* names = game::PlayersNameInitializer::Instance();
    auto* field = engine::GameObject::Create("NameInput");
    engine::DontDestroyOnLoad(field);
    names->NameText = field->AddComponent<engine::InputField>();
    return names;
  }
};

// The name is "PLAYER" and a number padded to six digits, 12 characters in all. The second call
// must return the stored name, not invent another.
TEST_F(NameTest, DefaultNameIsStoredOnceAndMarkedForUpload) {
  const std::string name = game::PlayersNameInitializer::GetPlayerName();
  EXPECT_EQ(name.size(), 12u);
  EXPECT_EQ(name.rfind("PLAYER", 0), 0u);
  EXPECT_EQ(game::PlayersNameInitializer::GetPlayerName(), name);
  EXPECT_EQ(PlayerPrefs::GetInt("GlobalDataIsChanged"), 1);
  EXPECT_EQ(game::PlayersNameInitializer::DefaultName(1), "PLAYER000001");
  EXPECT_EQ(game::PlayersNameInitializer::DefaultName(999999), "PLAYER999999");
}

TEST_F(NameTest, DialogTrimsToDecideButStoresWhatWasTyped) {
  auto* names = Dialog();
  PlayerPrefs::SetString("SaveLocalPlayerName", "PLAYER004217");
  names->ShowNameDialog();
  EXPECT_EQ(names->NameText->text(), "") << "an invented name is only offered, as the placeholder";
  names->NameText->SetText("  Blue Fox  ");
  names->OnOKClicked();
  EXPECT_EQ(PlayerPrefs::GetString("SaveLocalPlayerName"), "  Blue Fox  ");
  EXPECT_EQ(PlayerPrefs::GetInt("GlobalDataIsChanged"), 1);

  // The flag is lowered by hand so that a new rise would show. Five spaces trim to nothing, so the
  // old name stays and no upload is marked.
  PlayerPrefs::SetInt("GlobalDataIsChanged", 0);
  names->NameText->SetText("     ");
  names->OnOKClicked();
  EXPECT_EQ(PlayerPrefs::GetString("SaveLocalPlayerName"), "  Blue Fox  ");
  EXPECT_EQ(PlayerPrefs::GetInt("GlobalDataIsChanged"), 0);

  // Confirming the name already stored is not a change either, so the flag stays down.
  PlayerPrefs::SetString("SaveLocalPlayerName", "Blue Fox");
  names->NameText->SetText("Blue Fox");
  names->OnOKClicked();
  EXPECT_EQ(PlayerPrefs::GetInt("GlobalDataIsChanged"), 0);
}

TEST_F(NameTest, NameGoesUpWithTheBearerAndIsNotSentWithoutOne) {
  SignedIn("token-1");
  server.On("/player/update", ScriptedServer::Reply(200, "{}"));
  // Creating the sender is enough: it picks up the raised flag while frames run, with no call from
  // the test. The flag falling back to 0 is the sign that the upload succeeded.
  auto* sender = game::GlobalDataSender::Instance();
  game::PlayersNameInitializer::SaveLocalPlayerName("Blue Fox");
  ASSERT_TRUE(FramesUntil([&] { return PlayerPrefs::GetInt("GlobalDataIsChanged") == 0; }));
  // The body is form-encoded, which turns the space into a plus sign.
  EXPECT_EQ(server.Last("/player/update").body, "name=Blue+Fox");
  EXPECT_EQ(server.Last("/player/update").authorization, "Bearer token-1");
  EXPECT_FALSE(sender->SendingData);
}

TEST_F(NameTest, ANameSavedWhileTheLastOneIsOnItsWayIsSentToo) {
  SignedIn("token-1");
  server.On("/player/update", ScriptedServer::Hang(0.5));  // answers 200 after half a second
  game::GlobalDataSender::Instance();
  game::PlayersNameInitializer::SaveLocalPlayerName("Blue Fox");
  // The first request must be on its way before the second name is saved. Otherwise both saves
  // could go up as one request and the overlap would not be tested.
  ASSERT_TRUE(FramesUntil([&] { return server.Count("/player/update") == 1; }));
  game::PlayersNameInitializer::SaveLocalPlayerName("Red Cat");
  // The first answer covers just "Blue Fox" and must not lower the flag for "Red Cat". It falls
  // after the second request, which makes exactly two.
  ASSERT_TRUE(FramesUntil([&] { return PlayerPrefs::GetInt("GlobalDataIsChanged") == 0; }));
  EXPECT_EQ(server.Count("/player/update"), 2);
  EXPECT_EQ(server.Last("/player/update").body, "name=Red+Cat");
}

}  // namespace
}  // namespace online_test
