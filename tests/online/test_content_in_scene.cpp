// The photo clients in the real main scene, in process, against a scripted
// backend where a test needs an exact answer: the counts a catalogue
// request asks for, the background check that replaces a pending one, a
// full disk, a daily answer with one empty address and daily pictures
// that are not whole.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <thread>
#include <unordered_map>

#include "engine/ui/event_system.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text.h"
#include "game/backend/auth_manager.h"
#include "game/config.h"
#include "game/content/updates_manager.h"
#include "game/content/updates_reciever.h"
#include "game/content/words_data_manager.h"
#include "game/core/indicator_handler.h"
#include "game/localization/text_localization.h"
#include "platform/data_folder.h"
#include "tests/game/test_gameplay_fixture.h"
#include "tests/online/online_fixture.h"
#include "tests/online/scripted_server.h"

#ifndef PICTORA_TEST_CONTENT_DIR
#define PICTORA_TEST_CONTENT_DIR ""
#endif

namespace game {
namespace {

namespace fs = std::filesystem;
using online_test::ScriptedServer;

const fs::path kPictures = fs::path(PICTORA_TEST_CONTENT_DIR) / "images" / "en";

// Reads in binary mode so that bytes and sizes match the file. A file that cannot be opened yields
// an empty string and no test failure here.
std::string PictureBytes(const std::string& name) {
  std::ifstream in(kPictures / name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Runs the game scene in the test's own process against a backend that answers from rules set by
// the test. GameConfig::BackendBaseUrl is global, so SetUp swaps it and TearDown puts the old
// value back. Tests add their rules and seed the preferences before OpenLobby, because opening the
// lobby can already send requests.
class PhotosInSceneTest : public testing::GameplayTest {
 protected:
  void SetUp() override {
    GameplayTest::SetUp();
    if (!resourcesLoaded) GTEST_SKIP() << "built resources missing";
    platform::Device::SetNetworkOverride(true);
    savedUrl_ = GameConfig::BackendBaseUrl;
    GameConfig::BackendBaseUrl = backend.Url();
  }
  void TearDown() override {
    // The full-disk test installs a hook that holds a reference to a counter local to its body.
    // That local is gone by now, so the hook goes before the base teardown runs.
    platform::SetWriteFaultForTesting(nullptr);
    GameConfig::BackendBaseUrl = savedUrl_;
    GameplayTest::TearDown();
  }
  // A sign-in manager that holds `token` and does nothing by itself.
  static void SignedIn(const std::string& token) {
    auto* object = engine::GameObject::Create("AuthManager");
    // Tests call this before OpenLobby, so the object has to outlive the scene load.
    engine::DontDestroyOnLoad(object);
    auto* auth = object->AddComponent<AuthManager>();
    // Disabled so that the component starts no sign-in of its own; the token set by hand on the
    // next line is all the requests need.
    auth->SetEnabled(false);
    auth->BackToken = token;
  }
  // Steps frames until `holds`; false after `limit` real seconds.
  static bool FramesUntil(const std::function<bool()>& holds, double limit = 20) {
    // The limit is real time, not a frame count, because the backend answers from its own threads.
    // The condition is tested before the deadline, so one that already holds returns without
    // stepping a frame, and one that came true in the last frame still counts.
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(limit);
    while (!holds()) {
      if (std::chrono::steady_clock::now() > until) return false;
      Frame();
      // Gives the server threads time to run between frames.
      std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    return true;
  }
  static UpdatesReciever* Reciever() { return UpdatesReciever::Existing(); }
  static UpdatesManager* Updates() { return UpdatesManager::Existing(); }
  // The address carries a query, while ServePicture registers the bare path: a rule is keyed by
  // the path alone.
  std::string ServedUrl(const std::string& name) const { return backend.Url() + "/pictures/en/" + name + "?v=1"; }
  void ServePicture(const std::string& name) {
    backend.On("/pictures/en/" + name, ScriptedServer::Reply(200, PictureBytes(name), "image/jpeg"));
  }

  // Runs a daily download to its end; how often it reported a failure.
  static int DailyFailures() {
    int failed = 0;
    // The event is static and the handler refers to the local counter, so it must be unsubscribed
    // before this method returns. The wait below is an EXPECT for that reason too: a timeout is
    // recorded and the cleanup still runs.
    const auto subscription = UpdatesReciever::DailyImagesFailed.Subscribe([&failed] { ++failed; });
    Reciever()->GetDailyPackInfo(Language::EN);
    EXPECT_TRUE(FramesUntil([&] { return failed > 0 || Reciever()->IsDailyImagesDownloaded; }));
    UpdatesReciever::DailyImagesFailed.Unsubscribe(subscription);
    return failed;
  }
  // A daily answer of the built pictures named (empty: no address), each
  // with its size.
  std::string DailyAnswer(const std::vector<std::string>& names) const {
    std::string images;
    for (size_t i = 0; i < names.size(); ++i) {
      // The key comes from the position in the list, not from the level: "image_102_0.jpg" in
      // second place becomes "image_1". An empty name gives an empty url and size 0, and no file
      // size is asked for.
      const bool none = names[i].empty();
      images += std::string(i ? "," : "") + "\"image_" + std::to_string(i) + "\":{\"url\":\"" +
                (none ? "" : ServedUrl(names[i])) +
                "\",\"size\":" + std::to_string(none ? 0 : fs::file_size(kPictures / names[i])) + "}";
    }
    return "{\"images\":{" + images + "}}";
  }

  // A member, so it is already listening when SetUp asks for its address. Each test gets a new
  // fixture object, so rules and request counts do not carry over from one test to the next.
  ScriptedServer backend;
  std::string savedUrl_;
};

TEST_F(PhotosInSceneTest, APackRequestAsksForTheRestOfThePackAndARepeatingPlayerForOneLevel) {
  backend.On("/pictoraQuest/update/get-list",
             ScriptedServer::Reply(200, R"({"totalCount":0,"pageSize":0,"page":0,"updates":[],"language":"en"})"));
  // Packs end at a multiple of 50, and the count includes the saved level: from 157 to 200 is 200
  // - 157 + 1 = 44 levels, from 101 to 150 is 50. With a repeated level set, the saved 5000 is
  // ignored and the request is for level 150 alone.
  struct Case {
    int saved, repeating;
    const char* form;
  } cases[] = {
      {157, 0, "countLevelsToDownload=44&language=en&stage=prod&startLevelToDownload=157"},
      {101, 0, "countLevelsToDownload=50&language=en&stage=prod&startLevelToDownload=101"},
      {5000, 150, "countLevelsToDownload=1&language=en&stage=prod&startLevelToDownload=150"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.saved);
    Restart();
    // Without this a case would start with the preferences the previous one left behind.
    platform::PlayerPrefs::DeleteAll();
    ReturningPlayer(c.saved);
    // The value 0 marks the background information window as already seen, so it does not open
    // over the lobby.
    platform::PlayerPrefs::SetInt("IsInfoWindowShown", 0);
    if (c.repeating) platform::PlayerPrefs::SetInt("RepeatingCurrentLevel", c.repeating);
    SignedIn("token");
    OpenLobby();
    // The backend lives through all three cases, and opening the lobby may have sent a catalogue
    // request too. Counting from here makes the wait below end on a later request.
    const int before = backend.Count("/pictoraQuest/update/get-list");
    Panels()->StartGame(false);
    ASSERT_TRUE(FramesUntil([&] { return backend.Count("/pictoraQuest/update/get-list") > before; }));
    std::string form;
    // Each match overwrites the one before, so the form kept is that of the latest catalogue
    // request.
    for (const auto& seen : backend.Requests())
      if (seen.path == "/pictoraQuest/update/get-list") form = seen.body;
    EXPECT_EQ(form, c.form);
    // An answer without pictures opens no dialog; the busy indicator stops.
    ASSERT_TRUE(FramesUntil([] { return !IndicatorHandler::Instance()->IsShowning; }));
    // A dialog would need some frames to open; checking at once could pass too early.
    Frames(30);
    EXPECT_FALSE(Active("Canvas/Windows/DialogDownload"));
  }
}

TEST_F(PhotosInSceneTest, ALanguageChangeOffersThatLanguagesPackAndATapDuringItsDownloadShowsItAgain) {
  // Level 149 in English with its pictures on the device; the catalogue
  // has the Russian pictures of 149 and 150 and nothing in English.
  ReturningPlayer(149);
  platform::PlayerPrefs::SetInt("IsInfoWindowShown", 0);
  // fs::copy_file does not create missing folders, so this one has to exist first.
  ASSERT_TRUE(platform::DataFolder::CreateFolder("en"));
  for (int i = 0; i < 4; ++i)
    fs::copy_file(kPictures / ("image_149_" + std::to_string(i) + ".jpg"),
                  dataDir_ / "en" / ("image_149_" + std::to_string(i) + ".jpg"));
  const fs::path russian = kPictures.parent_path() / "ru";
  std::string updates;
  // Kept in catalogue order: entries 0 to 3 are level 149, entries 4 and 5 are image_150_0 and
  // image_150_1. The expected share on the progress bar is summed from these.
  std::vector<std::uintmax_t> sizes;
  for (int level : {149, 150}) {
    std::string images;
    for (int i = 0; i < 4; ++i) {
      const std::string name = "image_" + std::to_string(level) + "_" + std::to_string(i) + ".jpg";
      sizes.push_back(fs::file_size(russian / name));
      images += std::string(i ? "," : "") + "\"image_" + std::to_string(i) + "\":{\"url\":\"" + backend.Url() +
                "/pictures/ru/" + name + "\",\"size\":" + std::to_string(sizes.back()) + ",\"updatedAt\":\"v1\"}";
      // This one picture gets its own rule below, which holds the answer back.
      if (name != "image_150_1.jpg")
        backend.On("/pictures/ru/" + name,
                   ScriptedServer::Reply(200, online_test::ReadFile(russian / name), "image/jpeg"));
    }
    updates += std::string(level == 149 ? "" : ",") + "{\"levelNumber\":" + std::to_string(level) + ",\"images\":{" +
               images + "}}";
  }
  const std::string catalogue =
      R"({"totalCount":2,"pageSize":50,"page":0,"updates":[)" + updates + R"(],"language":"ru"})";
  // One rule serves both languages by looking into the request's form. The catalogue is captured
  // by value, as the handler runs on a server thread.
  backend.On("/pictoraQuest/update/get-list",
             [catalogue](const httplib::Request& request, httplib::Response& response, const std::atomic<bool>&) {
               response.set_content(request.body.find("language=ru") != std::string::npos
                                        ? catalogue
                                        : R"({"totalCount":0,"pageSize":0,"page":0,"updates":[],"language":"en"})",
                                    "application/json");
             });
  // The sixth picture is held until the test lets it go.
  std::atomic<bool> release{false};
  // The loop also watches `stopping`, so a test that fails before the release does not keep the
  // server from shutting down.
  backend.On("/pictures/ru/image_150_1.jpg", [&release, russian](const httplib::Request&, httplib::Response& response,
                                                                 const std::atomic<bool>& stopping) {
    while (!release && !stopping) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    response.set_content(online_test::ReadFile(russian / "image_150_1.jpg"), "image/jpeg");
  });
  SignedIn("token");
  OpenLobby();
  // Lets the lobby's own request get through first, so that it is not taken for the Russian one
  // when the last request is read below.
  ASSERT_TRUE(FramesUntil([&] { return backend.Count("/pictoraQuest/update/get-list") > 0; }));  // English stock

  // The picker keeps the new language, then asks for its pictures.
  Players()->SaveCurrentLanguage(Language::RU);
  // False means that pictures for this language are missing and have to be offered; the switch
  // back to English at the end of the test returns true.
  EXPECT_FALSE(Updates()->CheckDataOnLanguageChanging(Language::RU));
  const std::string download = "Canvas/Windows/DialogDownload/Card/DownloadButton";
  ASSERT_TRUE(FramesUntil([&] { return Active(download); }));
  Frames(30);
  // From the current level 149 to the end of its pack at 150 there are two levels.
  EXPECT_EQ(backend.Last("/pictoraQuest/update/get-list").body,
            "countLevelsToDownload=2&language=ru&stage=prod&startLevelToDownload=149");
  EXPECT_EQ(Find("Canvas/Windows/DialogDownload/Card/Message")->GetComponent<TextLocalization>()->Key(),
            "download_language");
  double total = 0;
  for (auto size : sizes) total += static_cast<double>(size);
  const std::string message = Find("Canvas/Windows/DialogDownload/Card/Message")->GetComponent<engine::Text>()->text;
  // The expected size is built with the game's own formatter and locale, so the check does not
  // depend on the decimal sign of the machine.
  EXPECT_NE(message.find(UpdatesManager::FormatMebibytes(total, platform::Device::SystemLocale())), std::string::npos)
      << message;

  // Two taps in one frame start one download.
  engine::ui::Tap(Find(download));
  // No frame runs between the taps, so the second one arrives before the dialog has had a frame to
  // hide its button.
  engine::ui::Tap(Find(download));
  Frame();
  EXPECT_EQ(CountLogs("Start download"), 1u);
  EXPECT_TRUE(Updates()->IsDownloadInProcess);

  // Five pictures in, the bar shows their share of the bytes.
  auto stored = [&] { return Updates()->ImagesData->RecievedImages.size(); };
  // Relies on pictures being fetched one after another in catalogue order: the sixth is held, so
  // the count stays at five and the bar stands still for the checks below.
  ASSERT_TRUE(FramesUntil([&] { return stored() == 5; }));
  double five = 0;
  for (size_t i = 0; i < 5; ++i) five += static_cast<double>(sizes[i]);
  const auto* slider = Find("Canvas/Windows/DialogDownload/Card/ProgressBar/Slider")->GetComponent<engine::Slider>();
  EXPECT_NEAR(slider->value(), five / total, 1e-4);
  // The percentage is cut, not rounded: a share of 0.629 reads "62%".
  EXPECT_EQ(Find("Canvas/Windows/DialogDownload/Card/ProgressBar/Percent")->GetComponent<engine::Text>()->text,
            std::to_string(static_cast<int>(five / total * 100)) + "%");

  // The player closes the dialog and taps a language: a background check
  // has emptied the offered list, yet the dialog opens again on the
  // running download, its size and its bar.
  Panels()->HideWindow(Find("Canvas/Windows/DialogDownload"));
  ASSERT_TRUE(FramesUntil([&] { return !Active("Canvas/Windows/DialogDownload"); }));
  // Stands in for the background check: it starts a new English request while the Russian download
  // is still running.
  Reciever()->GetCurrentLevelPackInfo(Language::EN, true, false);
  Updates()->ShowPackData(Reciever()->ImagesNeededToDownload, true);
  ASSERT_TRUE(FramesUntil([&] { return Active("Canvas/Windows/DialogDownload"); }));
  Frames(30);
  EXPECT_FALSE(Active(download));
  EXPECT_TRUE(Active("Canvas/Windows/DialogDownload/Card/ProgressBar"));
  // Compared with the text read before the dialog was closed: the size must still be that of the
  // running download, not of the emptied list passed above.
  EXPECT_EQ(Find("Canvas/Windows/DialogDownload/Card/Message")->GetComponent<engine::Text>()->text, message);
  // The slider was looked up before the dialog closed, so this relies on the window being hidden
  // and shown again, not rebuilt.
  EXPECT_NEAR(slider->value(), five / total, 1e-4);
  Shot("download_language_progress.png");

  release = true;
  ASSERT_TRUE(FramesUntil([&] { return !Updates()->IsDownloadInProcess; }));
  ASSERT_TRUE(FramesUntil([&] { return !Active("Canvas/Windows/DialogDownload"); }));
  for (int level : {149, 150})
    for (int i = 0; i < 4; ++i) {
      const std::string name = "image_" + std::to_string(level) + "_" + std::to_string(i) + ".jpg";
      EXPECT_EQ(online_test::ReadFile(dataDir_ / "ru" / name), online_test::ReadFile(russian / name)) << name;
    }
  RecievedImagesData saved;
  ASSERT_TRUE(FromJson(platform::PlayerPrefs::GetString("RecievedImagesData"), saved));
  // Two levels of four pictures. The English files were copied in by hand and have no entries in
  // the record.
  ASSERT_EQ(saved.RecievedImages.size(), 8u);
  for (const auto& e : saved.RecievedImages) EXPECT_EQ(e.Language, "ru");
  EXPECT_TRUE(Updates()->CheckIfImagesDataExistsOnEnterLevel());

  // Back to a language whose pictures are there: no dialog, only the
  // background check in that language.
  Players()->SaveCurrentLanguage(Language::EN);
  // Counted before the call, so that the wait sees a request made by this language change and not
  // an earlier one.
  const int asked = backend.Count("/pictoraQuest/update/get-list");
  EXPECT_TRUE(Updates()->CheckDataOnLanguageChanging(Language::EN));
  ASSERT_TRUE(FramesUntil([&] { return backend.Count("/pictoraQuest/update/get-list") > asked; }));
  EXPECT_NE(backend.Last("/pictoraQuest/update/get-list").body.find("language=en"), std::string::npos);
  Frames(30);
  EXPECT_FALSE(Active("Canvas/Windows/DialogDownload"));
}

TEST_F(PhotosInSceneTest, ASecondBackgroundCheckReplacesTheFirstWhilePending) {
  ReturningPlayer(60);
  OpenLobby();  // signed out: looping requests wait for a token
  auto* reciever = Reciever();
  ASSERT_EQ(reciever->AllLoopingRequests.size(), 1u);
  // A copy, not a reference, because the next call changes the list.
  const auto first = reciever->AllLoopingRequests.front();
  reciever->GetCurrentLevelPackInfo(Language::EN, true, false);
  EXPECT_EQ(CountLogs("Repeat same request"), 1u);
  ASSERT_EQ(reciever->AllLoopingRequests.size(), 1u);
  // The size alone would also be 1 if the second check had been dropped; a different entry shows
  // that the newer request took the place of the older.
  EXPECT_NE(reciever->AllLoopingRequests.front(), first);
}

TEST_F(PhotosInSceneTest, AFullDiskShowsTheAlertAndRecordsOnlyWholePictures) {
  ReturningPlayer(101);
  platform::PlayerPrefs::SetInt("IsInfoWindowShown", 0);
  OpenLobby();
  std::vector<ImageEntity> pack;
  for (int i = 0; i < 4; ++i) {
    ImageEntity e;
    e.LevelNumber = 101;
    e.ImageNumber = i;
    e.Language = "en";
    e.Name = "image_101_" + std::to_string(i) + ".jpg";
    e.URL = ServedUrl(e.Name);
    // The true size of the file, since a picture that does not match its announced size would be
    // refused before the disk comes into play.
    e.Size = static_cast<double>(PictureBytes(e.Name).size());
    ServePicture(e.Name);
    pack.push_back(e);
  }
  // The disk fills up at the third picture.
  std::atomic<int> writes{0};
  // The hook returns the error a write should fail with, or 0 to let it through. The name test
  // comes first, so other files, such as preferences, neither fail nor advance the counter:
  // pictures one and two pass, and from the third on each write gets ENOSPC.
  platform::SetWriteFaultForTesting([&writes](const fs::path& path, std::size_t) {
    return path.filename().string().rfind("image_", 0) == 0 && ++writes >= 3 ? ENOSPC : 0;
  });
  // The pack is handed over directly, so this test needs neither a token nor a catalogue answer.
  Reciever()->ImagesNeededToDownload = pack;
  Updates()->ShowPackData(pack, false);
  Frames(30);
  Updates()->StartDownload();
  ASSERT_TRUE(FramesUntil([] { return !Reciever()->loadingInProcess; }));
  Frames(30);
  EXPECT_TRUE(Active("Canvas/Windows/NotEnoughSpaceProblem"));
  EXPECT_FALSE(Updates()->IsDownloadInProcess);
  Shot("download_no_space.png");
  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator(dataDir_ / "en")) files.push_back(entry.path().filename().string());
  // A directory iterator gives no fixed order.
  std::sort(files.begin(), files.end());
  // Exact equality also rules out a partial or temporary file left by the failed third write.
  EXPECT_EQ(files, (std::vector<std::string>{"image_101_0.jpg", "image_101_1.jpg"}));
  RecievedImagesData saved;
  ASSERT_TRUE(FromJson(platform::PlayerPrefs::GetString("RecievedImagesData"), saved));
  // An ASSERT, because the next line reads index 1.
  ASSERT_EQ(saved.RecievedImages.size(), 2u);
  EXPECT_EQ(saved.RecievedImages[1].Name, "image_101_1.jpg");
}

TEST_F(PhotosInSceneTest, ADailyAnswerWithOneEmptyAddressEndsWithThreePicturesAndNoDailyLevel) {
  ReturningPlayer(12);
  SignedIn("token");
  OpenLobby();
  for (int level : {101, 102, 104}) ServePicture("image_" + std::to_string(level) + "_0.jpg");
  backend.On("/pictoraQuest/daily/get",
             ScriptedServer::Reply(200, DailyAnswer({"image_101_0.jpg", "image_102_0.jpg", "", "image_104_0.jpg"})));
  // The empty address does not end the run early: the fourth picture is still loaded, which makes
  // three textures, and the failure is reported once for the whole answer.
  EXPECT_EQ(DailyFailures(), 1);
  EXPECT_FALSE(Reciever()->IsDailyImagesDownloaded);
  EXPECT_EQ(Reciever()->texturesDaily.size(), 3u);
  Frames(30);
  EXPECT_TRUE(Active("Canvas/Windows/AlertDialogServerProblem"));
  EXPECT_FALSE(platform::DataFolder::Exists("en"));  // daily pictures stay in memory
}

TEST_F(PhotosInSceneTest, ADailyPictureCutShortOrNotAJpegIsNotShown) {
  ReturningPlayer(12);
  SignedIn("token");
  OpenLobby();
  for (int level : {101, 102}) ServePicture("image_" + std::to_string(level) + "_0.jpg");
  // DailyAnswer announces the size of the whole file, while the body served is the first half of
  // it, which still begins like a proper JPEG.
  const std::string whole = PictureBytes("image_103_0.jpg");
  backend.On("/pictures/en/image_103_0.jpg",
             ScriptedServer::Reply(200, whole.substr(0, whole.size() / 2), "image/jpeg"));
  // As long as the real picture, so the size matches the announced one and only the content can
  // give it away.
  const std::string noise(PictureBytes("image_104_0.jpg").size(), '\x5a');
  backend.On("/pictures/en/image_104_0.jpg", ScriptedServer::Reply(200, noise, "image/jpeg"));
  backend.On("/pictoraQuest/daily/get",
             ScriptedServer::Reply(
                 200, DailyAnswer({"image_101_0.jpg", "image_102_0.jpg", "image_103_0.jpg", "image_104_0.jpg"})));
  // Two bad pictures make one failure event but two log lines, one for each picture.
  EXPECT_EQ(DailyFailures(), 1);
  EXPECT_EQ(Reciever()->texturesDaily.size(), 2u);
  EXPECT_EQ(CountLogs("Error load image"), 2u);
}

TEST_F(PhotosInSceneTest, TheWordTableAnswerIsTakenOnlyWholeAndWithItsDate) {
  const std::string builtIn = *engine::Resources::LoadText("Localization/WordsLocalization");
  std::unordered_map<std::string, std::string> words;
  // Reads the English column of the built-in table, so the expected word follows the shipped data
  // and is not written into the test.
  ASSERT_TRUE(WordsDataManager::PutWords(words, "English", builtIn, false));
  const std::string shipped = words["101"];
  ASSERT_FALSE(shipped.empty());
  std::string changed = builtIn;
  // The leading line break ties the match to the start of a row, so "101," inside another cell or
  // number is not found.
  const size_t row = changed.find("\n101,");
  ASSERT_NE(row, std::string::npos);
  // The search starts at the row of level 101, so the same word in an earlier row is left alone.
  // Both commas belong to the match, hence size + 2: a five-letter word replaces seven characters.
  changed.replace(changed.find("," + shipped + ",", row), shipped.size() + 2, ",jacket,");
  const std::string date = "Wed, 01 Jan 2031 00:00:00 GMT";
  // The date is stored in the two cases that leave the game with a current table: a whole new one,
  // or an empty answer with a date. In the other three the shipped word stays and no date is kept,
  // so a later request does not claim a table that was never taken.
  struct Case {
    const char* what;
    std::string body;
    bool withDate;
    bool dateStored;
    std::string word101;
  } cases[] = {
      {"a new table with its date", changed, true, true, "jacket"},
      {"not modified: a date and no body", "", true, true, shipped},
      {"a table without a date", changed, false, false, shipped},
      {"an error page with a date", "<html>502 Bad Gateway</html>", true, false, shipped},
      {"a table cut short", changed.substr(0, changed.size() / 3), true, false, shipped},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Restart();
    // With the stored date and the downloaded table both removed, each case starts from the
    // built-in table. That is why the same If-Modified-Since value is expected every time.
    platform::PlayerPrefs::DeleteAll();
    ASSERT_TRUE(platform::DataFolder::Delete("WordsLocalization.csv"));
    std::string ifModifiedSince;
    // Registered anew for each case, since the handler refers to the current case and its local
    // string.
    backend.On("/localization/get-list",
               [&](const httplib::Request& request, httplib::Response& response, const std::atomic<bool>&) {
                 ifModifiedSince = request.get_header_value("If-Modified-Since");
                 if (c.withDate) response.set_header("Last-Modified", date);
                 response.set_content(c.body, "application/csv");
               });
    ReturningPlayer(12);
    SignedIn("token");
    const int before = backend.Count("/localization/get-list");
    OpenLobby();
    ASSERT_TRUE(FramesUntil([&] { return backend.Count("/localization/get-list") > before; }));
    Frames(30);
    EXPECT_EQ(ifModifiedSince, "Tue, 18 Sep 2018 14:42:45 GMT");
    EXPECT_EQ(platform::PlayerPrefs::HasKey("LastModDate_WordsLocalization"), c.dateStored);
    const std::string* word = WordsDataManager::Instance()->GetWord(101);
    ASSERT_NE(word, nullptr);
    EXPECT_EQ(*word, c.word101);
    Frames(120);
    // The 120 extra frames give a repeated request time to show up; the count is relative, as the
    // backend keeps counting through the cases.
    EXPECT_EQ(backend.Count("/localization/get-list"), before + 1) << "once per run";
  }
  // The log is counted over all the cases: three of the five answers are not taken, but two of
  // them are logged as refused.
  EXPECT_EQ(CountLogs("the downloaded word table is refused"), 2u);
}

}  // namespace
}  // namespace game
