// Content from the backend end to end: the real program against a real
// pictora-server: the pack offer after level 100 with its download, a
// language picked in the settings with its own pictures, the background
// stock, the conditional word-table fetch, changed pictures, and
// the faults (a server killed mid-pack, bad addresses, a picture that is
// not a JPEG or cut short, broken pictures and a broken word table on the
// device).
#include <SDL.h>
#include <SDL_image.h>

#include <httplib.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/online/online_fixture.h"
#include "tests/online/scripted_server.h"

#ifndef PICTORA_TEST_CONTENT_DIR
#define PICTORA_TEST_CONTENT_DIR ""
#endif
#ifndef PICTORA_TEST_ASSETS_DIR
#define PICTORA_TEST_ASSETS_DIR ""
#endif

namespace online_test {
namespace {

namespace fs = std::filesystem;

const fs::path kContent = PICTORA_TEST_CONTENT_DIR;
constexpr const char* kDialog = "Canvas/Windows/DialogDownload";

// The English word of level 100 in the built table.
std::string WordOfLevel(int level) {
  std::ifstream in(kContent / "WordsLocalization.csv");
  std::string line, header;
  std::getline(in, header);
  int column = 0, c = 0;
  for (size_t at = 0, next; (next = header.find(',', at)), true; at = next + 1, ++c) {
    if (header.substr(at, next == std::string::npos ? std::string::npos : next - at) == "English") column = c;
    if (next == std::string::npos) break;
  }
  const std::string prefix = std::to_string(level) + ",";
  while (std::getline(in, line)) {
    if (line.rfind(prefix, 0) != 0) continue;
    size_t at = 0;
    for (int i = 0; i < column; ++i) at = line.find(',', at) + 1;
    return line.substr(at, line.find(',', at) - at);
  }
  return {};
}

// A received-photos record that holds levels from..to in Russian: the
// background stock counts them as there (in any language), so no
// background download runs in English.
std::string RecordInRussian(int from, int to) {
  std::string json = R"({"RecievedImages":[)";
  for (int level = from; level <= to; ++level)
    for (int i = 0; i < 4; ++i) {
      if (level != from || i != 0) json += ",";
      const std::string name = "image_" + std::to_string(level) + "_" + std::to_string(i) + ".jpg";
      json += R"({"IsExist":false,"URL":"","LevelNumber":)" + std::to_string(level) + R"(,"ImageNumber":)" +
              std::to_string(i) + R"(,"Language":"ru","UpdatedAt":"x","Name":")" + name + R"(","Size":1})";
    }
  return json + "]}";
}

// A decoded image, RGB.
struct Pixels {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;
  bool ok() const { return width > 0; }
  // The mean colour of a rectangle.
  std::array<double, 3> Mean(int x0, int y0, int x1, int y1) const {
    std::array<double, 3> sum{0, 0, 0};
    long n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x, ++n)
        for (int k = 0; k < 3; ++k) sum[k] += rgb[(static_cast<size_t>(y) * width + x) * 3 + k];
    for (auto& v : sum) v /= static_cast<double>(n);
    return sum;
  }
};

Pixels Decode(const fs::path& file) {
  Pixels p;
  SDL_Surface* loaded = IMG_Load(file.string().c_str());
  if (!loaded) return p;
  SDL_Surface* rgb = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGB24, 0);
  SDL_FreeSurface(loaded);
  p.width = rgb->w;
  p.height = rgb->h;
  p.rgb.resize(static_cast<size_t>(p.width) * p.height * 3);
  for (int y = 0; y < p.height; ++y)
    std::memcpy(&p.rgb[static_cast<size_t>(y) * p.width * 3], static_cast<unsigned char*>(rgb->pixels) + y * rgb->pitch,
                static_cast<size_t>(p.width) * 3);
  SDL_FreeSurface(rgb);
  return p;
}

// How far the middle of the first tile in a screenshot of a level is from
// the middle of `picture`: the largest difference of a channel's mean.
double FirstTileOffFrom(const fs::path& screenshot, const fs::path& picture) {
  const Pixels screen = Decode(screenshot), file = Decode(picture);
  if (!screen.ok() || !file.ok()) return 255;
  const auto onScreen = screen.Mean(105, 190, 205, 290);  // the middle of the first tile's picture
  const auto inFile = file.Mean(file.width / 4, file.height / 4, file.width * 3 / 4, file.height * 3 / 4);
  double off = 0;
  for (int k = 0; k < 3; ++k) off = std::max(off, std::abs(onScreen[k] - inFile[k]));
  return off;
}

// Script lines: once the download dialog has closed, Play opens the level
// whose number reads `label`, and a screenshot of it is taken.
std::string PlayOnceDownloaded(const std::string& label, const fs::path& screenshot) {
  return std::string("wait-until inactive ") + kDialog +
         " 60\n"
         "wait 1\n"
         "tap Canvas/Lobby/PlayButton\n"
         "wait-until active Canvas/PanelGamePlay/Letters 20\n"
         "wait 2\n"
         "expect-text Canvas/PanelGamePlay/TopBar/LevelNumber " +
         label + "\nscreenshot " + screenshot.string() + "\n";
}

// Holds a picture until the test releases it (or the server shuts down),
// then passes it on to the backend at `upstream`.
struct HeldPicture {
  std::shared_ptr<std::atomic<bool>> released = std::make_shared<std::atomic<bool>>(false);
  void Release() { *released = true; }
  ScriptedServer::Rule Rule(std::string upstream) const {
    return [upstream, released = released](const httplib::Request& request, httplib::Response& response,
                                           const std::atomic<bool>& stopping) {
      while (!*released && !stopping) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      httplib::Client client(upstream);
      auto answer = client.Get(request.target);
      response.status = answer ? answer->status : 502;
      if (answer) response.set_content(answer->body, "image/jpeg");
    };
  }
};

double PictureBytes(int fromLevel, int toLevel) {
  double bytes = 0;
  for (int level = fromLevel; level <= toLevel; ++level)
    for (int i = 0; i < 4; ++i)
      bytes += static_cast<double>(fs::file_size(
          kContent / "images" / "en" / ("image_" + std::to_string(level) + "_" + std::to_string(i) + ".jpg")));
  return bytes;
}

class ContentOnlineTest : public OnlineTest {
 protected:
  // The server, with its pictures served through `pictures` (a scripted
  // server passing everything on to it but what the test holds).
  void StartServerWithPicturesThrough(ScriptedServer& pictures) {
    ServerOptions options;
    options.extraArgs = {"--public-url", pictures.Url()};
    StartServer(options);
    pictures.SetUpstream(BackendUrl());
  }
  // A returning English player on `level` whose pool is the word's letters
  // first, then decoys, so that a script can type it.
  // The background information window counts as seen unless told.
  void PlayerOn(int level, const std::map<std::string, std::string>& texts = {}, bool infoWindowSeen = true,
                std::string word = {}) {
    if (word.empty()) word = WordOfLevel(level);
    ASSERT_FALSE(word.empty());
    std::string pool = word;
    for (char c = 'q'; pool.size() < 12; ++c) pool += c;
    std::map<std::string, std::string> all = texts;
    all["CurrentAnswerFalse"] = word;
    all["current_guess_letters"] = pool;
    std::map<std::string, long long> numbers = {{"TutorialSteps", 4},          {"current_level", level},
                                                {"current_coins_amount", 100}, {"StartButtonClicked", 1},
                                                {"current_language", 10},      {"UserRatedGame", 1}};
    if (infoWindowSeen) numbers["IsInfoWindowShown"] = 0;
    SetPrefs(all, numbers);
    wordLength = word.size();
  }
  // Script lines that type the seeded word (pool positions 0..n-1).
  std::string TypeWord() const {
    std::string lines;
    for (size_t p = 0; p < wordLength; ++p)
      lines +=
          "tap Canvas/PanelGamePlay/Letters/Row" + std::to_string(p % 2 + 1) + "/Letter" + std::to_string(p) + "\n";
    return lines;
  }
  // A script: once signed in, Play opens the saved level, the seeded word
  // is typed and the win screen opens.
  std::string PlayTheSeededWord() const {
    return "wait-until pref ExpiresIn 900 30\n"
           "wait-until active Canvas/Lobby/PlayButton 30\n"
           "wait 4\n"
           "tap Canvas/Lobby/PlayButton\n"
           "wait-until active Canvas/PanelGamePlay/Letters 20\n"
           "wait 1\n" +
           TypeWord() +
           "wait-until active Canvas/Windows/WinScreen/Card/ContinueButton 20\n"
           "quit\n";
  }
  // A first run to the lobby, which stores the word table with its date:
  // the date ("" when none came).
  std::string FirstRunStoresTheWordTable() {
    GameRun first = RunGame(
        "wait-until pref ExpiresIn 900 30\n"
        "wait-until active Canvas/Lobby/PlayButton 30\n"
        "wait 2\n"
        "quit\n");
    EXPECT_EQ(first.status, 0) << first.output;
    return Pref("LastModDate_WordsLocalization").value_or("");
  }
  size_t PhotosOnDevice(const std::string& code) const {
    size_t n = 0;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(gameDataDir() / code, ec)) n += e.is_regular_file() ? 1 : 0;
    return n;
  }
  std::string Received() const { return Pref("RecievedImagesData").value_or(""); }
  static size_t CountOf(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  }
  // A copy of the built content the test may change, for the server.
  fs::path ContentCopy() {
    const fs::path copy = root() / "content";
    if (!fs::exists(copy)) fs::copy(kContent, copy, fs::copy_options::recursive);
    return copy;
  }
  void CopyPicturesToTheDevice(int level) {
    fs::create_directories(gameDataDir() / "en");
    for (int i = 0; i < 4; ++i) {
      const std::string name = "image_" + std::to_string(level) + "_" + std::to_string(i) + ".jpg";
      fs::copy_file(kContent / "images" / "en" / name, gameDataDir() / "en" / name,
                    fs::copy_options::overwrite_existing);
    }
  }
  size_t wordLength = 0;
};

TEST_F(ContentOnlineTest, AfterLevelOneHundredThePackIsOfferedWithItsSizeAndLevelOneHundredOnePlaysWithItsPictures) {
  // The first picture of level 126 is held, so the download stops half-way
  // until the bar's screenshot is taken: the bar then shows exactly the
  // first 25 levels' share.
  ScriptedServer pictures;
  StartServerWithPicturesThrough(pictures);
  HeldPicture held;
  pictures.On("/pictures/en/image_126_0.jpg", held.Rule(BackendUrl()));
  PlayerOn(100, {{"RecievedImagesData", RecordInRussian(101, 150)}});
  const double packBytes = PictureBytes(101, 150);
  char size[32];
  std::snprintf(size, sizeof size, "%.1f", packBytes / 1048576);
  const int halfWay = static_cast<int>(PictureBytes(101, 125) / packBytes * 100);
  const fs::path midway = ScreenshotFile("online_download_midway.png");
  const fs::path level101 = ScreenshotFile("online_level_101.png");
  fs::remove(midway);
  const std::string percent = std::string(kDialog) + "/Card/ProgressBar/Percent";

  StartGame(
      "wait-until pref ExpiresIn 900 30\n"
      "wait 4\n"
      "tap Canvas/Lobby/PlayButton\n"
      "wait-until active Canvas/PanelGamePlay/Letters 20\n"
      "wait 1\n" +
      TypeWord() +
      "wait-until active Canvas/Windows/WinScreen/Card/ContinueButton 20\n"
      "wait 1.5\n"
      "tap Canvas/Windows/WinScreen/Card/ContinueButton\n"
      "wait-until active " +
      kDialog +
      "/Card/DownloadButton 30\n"
      "wait 0.5\n"
      "screenshot " +
      ScreenshotFile("online_download_offer.png").string() +
      "\n"
      "expect-text " +
      kDialog + "/Card/Message New levels are ready! Download " + size +
      "\u00a0MB of pictures to keep playing.\n"
      "tap " +
      kDialog +
      "/Card/DownloadButton\n"
      "wait-until active " +
      kDialog +
      "/Card/ProgressBar 10\n"
      "wait-until text " +
      percent + " " + std::to_string(halfWay) +
      "% 30\n"
      "screenshot " +
      midway.string() + "\n" + PlayOnceDownloaded("Level 101", level101) + "quit\n");
  // The held picture is let go once the bar's screenshot is taken.
  EXPECT_TRUE(Eventually([&] { return fs::exists(midway); }, 90));
  held.Release();
  GameRun run = WaitGame(120);
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(PrefInt("current_level"), 101);
  EXPECT_EQ(CountOf(run.output, "Start download"), 1u);

  // All 200 pictures are stored byte for byte, and recorded.
  EXPECT_EQ(PhotosOnDevice("en"), 200u);
  for (int i = 0; i < 4; ++i) {
    const std::string name = "image_150_" + std::to_string(i) + ".jpg";
    EXPECT_EQ(ReadFile(gameDataDir() / "en" / name), ReadFile(kContent / "images" / "en" / name));
  }
  EXPECT_EQ(CountOf(Received(), R"("Language":"en")"), 200u);

  // Mid-download the bar is part-way: its left end is orange, its right
  // end still the track's pale colour.
  const Pixels mid = Decode(midway);
  ASSERT_TRUE(mid.ok());
  const int filledTo = 95 + 350 * halfWay / 100;  // the bar spans x 95 to 445
  const auto left = mid.Mean(filledTo - 20, 590, filledTo - 10, 596),
             right = mid.Mean(filledTo + 10, 590, filledTo + 20, 596);
  EXPECT_GT(left[0], 200);
  EXPECT_LT(left[2], 90) << "orange up to " << filledTo;
  EXPECT_GT(right[2], 200) << "the track after " << filledTo;

  // Level 101's first tile shows the server's picture: the mean colour of
  // the tile's middle matches the picture's middle.
  EXPECT_LT(FirstTileOffFrom(level101, kContent / "images/en/image_101_0.jpg"), 12);
}

// A script that starts the game on the current level once signed in, and
// lets the pack's offer open.
std::string OpenThePackOffer() {
  return std::string(
             "wait-until pref ExpiresIn 900 30\n"
             "wait-until active Canvas/Lobby/PlayButton 30\n"
             "wait 4\n"
             "tap Canvas/Lobby/PlayButton\n"
             "wait-until active ") +
         kDialog + "/Card/DownloadButton 30\nwait 0.5\n";
}

TEST_F(ContentOnlineTest, AfterTheHardBandLevelTwoHundredTwentyFourFollowsWithPicturesFetchedInTheBackground) {
  // A player at the end of the first published band, with no pictures yet:
  // the background stock fetches the levels from 223 on, 223 plays, and the
  // level after it follows with its own pictures.
  ServerOptions options;
  StartServer(options);
  PlayerOn(223);
  const fs::path level224 = ScreenshotFile("online_level_224.png");
  StartGame(std::string("wait-until pref ExpiresIn 900 30\n"
                        "wait-until active Canvas/Lobby/PlayButton 30\n"
                        "wait 4\n"
                        "wait-until network-idle 60\n"
                        "tap Canvas/Lobby/PlayButton\n"
                        "wait-until active Canvas/PanelGamePlay/Letters 20\n"
                        "wait 2\n"
                        "expect-text Canvas/PanelGamePlay/TopBar/LevelNumber Level 223\n") +
            TypeWord() +
            "wait-until active Canvas/Windows/WinScreen/Card/ContinueButton 20\n"
            "wait 1.5\n"
            "tap Canvas/Windows/WinScreen/Card/ContinueButton\n"
            "wait-until active Canvas/PanelGamePlay/Letters 30\n"
            "wait 2\n"
            "expect-text Canvas/PanelGamePlay/TopBar/LevelNumber Level 224\n"
            "screenshot " +
            level224.string() + "\nquit\n");
  GameRun run = WaitGame(180);
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(PrefInt("current_level"), 224);
  for (int i = 0; i < 4; ++i) {
    const std::string name = "image_224_" + std::to_string(i) + ".jpg";
    EXPECT_EQ(ReadFile(gameDataDir() / "en" / name), ReadFile(kContent / "images" / "en" / name));
  }
  EXPECT_LT(FirstTileOffFrom(level224, kContent / "images/en/image_224_0.jpg"), 12);
}

TEST_F(ContentOnlineTest, AServerKilledMidPackLeavesNoPartPictureAndTheNextOfferHoldsOnlyWhatIsMissing) {
  ScriptedServer pictures;
  StartServerWithPicturesThrough(pictures);
  HeldPicture held;
  pictures.On("/pictures/en/image_126_0.jpg", held.Rule(BackendUrl()));
  PlayerOn(101, {{"RecievedImagesData", RecordInRussian(101, 150)}});
  StartGame(OpenThePackOffer() + "tap " + kDialog +
            "/Card/DownloadButton\n"
            "wait-until active Canvas/Windows/AlertDialogServerProblem 60\n"
            "quit\n");
  // The backend dies while the game waits for the held picture.
  EXPECT_TRUE(Eventually([&] { return pictures.Count("/pictures/en/image_126_0.jpg") > 0; }, 60));
  KillServer();
  held.Release();
  GameRun first = WaitGame(60);
  ASSERT_EQ(first.status, 0) << first.output;

  // What was stored is whole and recorded; nothing else lies in the folder.
  EXPECT_EQ(PhotosOnDevice("en"), 100u);
  for (const auto& entry : fs::directory_iterator(gameDataDir() / "en"))
    EXPECT_EQ(ReadFile(entry.path()), ReadFile(kContent / "images" / "en" / entry.path().filename())) << entry.path();
  EXPECT_EQ(CountOf(Received(), R"("Language":"en")"), 100u);

  // Back up, with one picture of level 101 lost, the offer is that picture
  // and levels 126 to 150, nothing more.
  RestartServer();
  fs::remove(gameDataDir() / "en" / "image_101_0.jpg");
  char size[32];
  std::snprintf(
      size, sizeof size, "%.1f",
      (PictureBytes(126, 150) + static_cast<double>(fs::file_size(kContent / "images/en/image_101_0.jpg"))) / 1048576);
  pictures.Clear("/pictures/en/image_126_0.jpg");
  GameRun second =
      RunGame(OpenThePackOffer() + "expect-text " + kDialog + "/Card/Message New levels are ready! Download " + size +
              "\u00a0MB of pictures to keep playing.\n"
              "tap " +
              kDialog +
              "/Card/DownloadButton\n"
              "wait-until inactive " +
              kDialog +
              " 60\n"
              "quit\n");
  ASSERT_EQ(second.status, 0) << second.output;
  EXPECT_EQ(PhotosOnDevice("en"), 200u);
  EXPECT_EQ(CountOf(Received(), R"("Language":"en")"), 200u);
}

// A catalogue of level 101 whose four addresses are the given ones, with
// the sizes of the built pictures.
std::string CatalogueOf101(const std::vector<std::string>& urls) {
  std::string images;
  for (int i = 0; i < 4; ++i) {
    if (i) images += ",";
    const auto size = fs::file_size(kContent / "images" / "en" / ("image_101_" + std::to_string(i) + ".jpg"));
    images += "\"image_" + std::to_string(i) + "\":{\"url\":\"" + urls[static_cast<size_t>(i)] +
              "\",\"size\":" + std::to_string(size) + ",\"updatedAt\":\"v1\"}";
  }
  return R"({"totalCount":1,"pageSize":50,"page":0,"updates":[{"levelNumber":101,"images":{)" + images +
         R"(}}],"language":"en"})";
}

TEST_F(ContentOnlineTest, BadAddressesAndAPictureThatIsNoJpegAreRefusedAndNothingIsWritten) {
  StartServer();
  ScriptedServer backend;
  backend.SetUpstream(BackendUrl());
  GameOptions game;
  game.backendUrl = backend.Url();
  const std::string here = backend.Url() + "/pictures/en/";
  struct Case {
    const char* what;
    std::vector<std::string> urls;
    size_t stored;  // pictures of 101 that reach the folder (those before the bad one)
    std::string thirdPicture = "<html>not a picture</html>";
  } cases[] = {
      {"a path out of the folder",
       {here + "image_101_0.jpg", backend.Url() + "/pictures/../../prefs.sqlite", here + "image_101_2.jpg",
        here + "image_101_3.jpg"},
       1},
      {"a foreign host's path",
       {"http://other.example/etc/passwd", here + "image_101_1.jpg", here + "image_101_2.jpg",
        here + "image_101_3.jpg"},
       0},
      {"a picture that is not a JPEG",
       {here + "image_101_0.jpg", here + "image_101_1.jpg", here + "image_101_2.jpg", here + "image_101_3.jpg"},
       2},
      {"a picture cut short of the catalogue's size",
       {here + "image_101_0.jpg", here + "image_101_1.jpg", here + "image_101_2.jpg", here + "image_101_3.jpg"},
       2,
       ReadFile(kContent / "images" / "en" / "image_101_2.jpg").substr(0, 3000)},
  };
  for (const auto& picture : {"image_101_0.jpg", "image_101_1.jpg", "image_101_3.jpg"})
    backend.On(std::string("/pictures/en/") + picture,
               ScriptedServer::Reply(200, ReadFile(kContent / "images" / "en" / picture), "image/jpeg"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    backend.On("/pictures/en/image_101_2.jpg", ScriptedServer::Reply(200, c.thirdPicture, "image/jpeg"));
    fs::remove_all(gameDataDir() / "en");
    PlayerOn(101, {{"RecievedImagesData", RecordInRussian(101, 150)}});
    backend.On("/pictoraQuest/update/get-list", ScriptedServer::Reply(200, CatalogueOf101(c.urls)));
    GameRun run = RunGame(OpenThePackOffer() + "tap " + kDialog +
                              "/Card/DownloadButton\n"
                              "wait-until active Canvas/Windows/AlertDialogServerProblem 30\n"
                              "quit\n",
                          90, game);
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("Error load image"), std::string::npos);
    EXPECT_EQ(PhotosOnDevice("en"), c.stored);
    EXPECT_EQ(CountOf(Received(), R"("Language":"en")"), c.stored);
    EXPECT_TRUE(fs::exists(gameDataDir() / "prefs.sqlite"));
    EXPECT_FALSE(fs::exists(root() / "prefs.sqlite"));
    EXPECT_EQ(PrefInt("current_level"), 101) << "the preference file is whole";
  }
}

TEST_F(ContentOnlineTest, BrokenPicturesOnTheDeviceAreFetchedAgainAndTheLevelPlaysWithWholeOnes) {
  StartServer();
  PlayerOn(101, {{"RecievedImagesData", RecordInRussian(101, 150)}});
  for (int level = 101; level <= 150; ++level) CopyPicturesToTheDevice(level);
  // The first picture cut in half (the decoder would draw its lower half
  // grey), the third overwritten with random bytes of its length.
  const fs::path cut = gameDataDir() / "en" / "image_101_0.jpg";
  const fs::path noise = gameDataDir() / "en" / "image_101_2.jpg";
  fs::resize_file(cut, fs::file_size(cut) / 2);
  std::string random(fs::file_size(noise), '\0');
  unsigned seed = 11;
  for (char& c : random) c = static_cast<char>((seed = seed * 1103515245u + 12345u) >> 16);
  WriteFile(noise, random);
  char size[32];
  std::snprintf(size, sizeof size, "%.1f",
                static_cast<double>(fs::file_size(kContent / "images/en/image_101_0.jpg") +
                                    fs::file_size(kContent / "images/en/image_101_2.jpg")) /
                    1048576);
  const fs::path level101 = ScreenshotFile("online_level_101_refetched.png");
  GameRun run =
      RunGame(OpenThePackOffer() + "expect-text " + kDialog + "/Card/Message New levels are ready! Download " + size +
              "\u00a0MB of pictures to keep playing.\n"
              "tap " +
              kDialog + "/Card/DownloadButton\n" + PlayOnceDownloaded("Level 101", level101) + "quit\n");
  ASSERT_EQ(run.status, 0) << run.output;
  // Only the two broken ones were fetched, and they are whole now.
  EXPECT_EQ(CountOf(ServerOutput(), R"("path":"/pictures/)"), 2u);
  for (const auto& name : {"image_101_0.jpg", "image_101_2.jpg"})
    EXPECT_EQ(ReadFile(gameDataDir() / "en" / name), ReadFile(kContent / "images" / "en" / name)) << name;
  EXPECT_LT(FirstTileOffFrom(level101, kContent / "images/en/image_101_0.jpg"), 12);
}

TEST_F(ContentOnlineTest, AStoredWordTableThatCannotBeReadIsDroppedAndFetchedWholeAndLevel102Plays) {
  StartServer();
  PlayerOn(12);
  const std::string date = FirstRunStoresTheWordTable();
  ASSERT_FALSE(date.empty());
  const std::string stored = ReadFile(gameDataDir() / "WordsLocalization.csv");
  ASSERT_NE(stored.find("\n102,"), std::string::npos);

  struct Case {
    const char* what;
    std::string garbage;
  } cases[] = {
      {"random bytes", std::string("\x13\x8f,\"\xfe\n\x00\x01", 8)},
      {"a table cut short", stored.substr(0, stored.find("\n50,"))},  // inside the built-in levels
  };
  size_t fetched = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(gameDataDir() / "WordsLocalization.csv", c.garbage);
    CopyPicturesToTheDevice(102);
    PlayerOn(102, {{"RecievedImagesData", RecordInRussian(101, 150)}});
    GameRun run = RunGame(PlayTheSeededWord());
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(PrefInt("current_level"), 103);
    // The request went without the stale date: the whole table came back.
    EXPECT_EQ(CountOf(ServerOutput(), R"("path":"/localization/get-list","status":200)"), ++fetched);
    EXPECT_EQ(CountOf(ServerOutput(), R"("path":"/localization/get-list","status":304)"), 0u);
    EXPECT_EQ(ReadFile(gameDataDir() / "WordsLocalization.csv"), stored);
    EXPECT_EQ(Pref("LastModDate_WordsLocalization").value_or(""), date);
  }
}

TEST_F(ContentOnlineTest, TheWordTableIsFetchedWhenItChangedAndTheChangedWordPlays) {
  StartServer();
  PlayerOn(12);
  const std::string date = FirstRunStoresTheWordTable();
  ASSERT_FALSE(date.empty());
  EXPECT_NE(date, "Tue, 18 Sep 2018 14:42:45 GMT");
  EXPECT_EQ(CountOf(ServerOutput(), R"("path":"/localization/get-list","status":200)"), 1u);

  // Second run: the stored date is sent and the answer is 304.
  StartGame("wait-until pref NeverSet 1 60\n");
  EXPECT_TRUE(
      Eventually([&] { return CountOf(ServerOutput(), R"("path":"/localization/get-list","status":304)") == 1; }));
  KillGame();
  EXPECT_EQ(Pref("LastModDate_WordsLocalization").value_or(""), date);

  // A server with a changed table: the next run fetches it and level 101
  // plays the changed word.
  const fs::path content = ContentCopy();
  std::string table = ReadFile(content / "WordsLocalization.csv");
  const std::string shirt = "," + WordOfLevel(101) + ",";
  const size_t row = table.find("\n101,");
  ASSERT_NE(row, std::string::npos);
  table.replace(table.find(shirt, row), shirt.size(), ",jacket,");
  WriteFile(content / "WordsLocalization.csv", table);
  fs::last_write_time(content / "WordsLocalization.csv", fs::file_time_type::clock::now() + std::chrono::hours(1));
  StopServer();
  ServerOptions changed;
  changed.contentDir = content.string();
  StartServer(changed);
  CopyPicturesToTheDevice(101);
  PlayerOn(101, {}, true, "jacket");
  GameRun third = RunGame(PlayTheSeededWord());
  ASSERT_EQ(third.status, 0) << third.output;
  EXPECT_EQ(PrefInt("current_level"), 102);
  EXPECT_NE(Pref("LastModDate_WordsLocalization").value_or(""), date);
  EXPECT_NE(ReadFile(gameDataDir() / "WordsLocalization.csv").find(",jacket,"), std::string::npos);
}

TEST_F(ContentOnlineTest, ALanguagePickedInTheSettingsOffersItsPicturesAndTheLevelPlaysWithThem) {
  StartServer();
  // Level 150 in English with its pictures; the stock up to 200 counts as
  // there, so nothing comes in the background.
  PlayerOn(150, {{"RecievedImagesData", RecordInRussian(150, 200)}});
  CopyPicturesToTheDevice(150);
  const fs::path russian = kContent / "images" / "ru";
  double bytes = 0;
  for (int i = 0; i < 4; ++i)
    bytes += static_cast<double>(fs::file_size(russian / ("image_150_" + std::to_string(i) + ".jpg")));
  char size[32];
  std::snprintf(size, sizeof size, "%.1f", bytes / 1048576);
  const std::string settings = "Canvas/Windows/Settings/Card/";
  const fs::path level150 = ScreenshotFile("online_level_150_ru.png");
  GameRun run = RunGame(
      "wait-until pref ExpiresIn 900 30\n"
      "wait 4\n"
      "tap Canvas/Lobby/SettingsButton\n"
      "wait-until active " +
      settings +
      "ButtonLanguages 10\n"
      "wait 0.5\n"
      "tap " +
      settings +
      "ButtonLanguages\n"
      "wait-until active " +
      settings +
      "DropDown/Content/LanguageRU 5\n"
      "wait 0.3\n"
      "tap " +
      settings +
      "DropDown/Content/LanguageRU\n"
      "wait-until active " +
      kDialog +
      "/Card/DownloadButton 30\n"
      "wait 0.5\n"
      "screenshot " +
      ScreenshotFile("online_download_language.png").string() +
      "\n"
      "expect-text " +
      kDialog + "/Card/Message Для этого языка нужны свои картинки. Скачать " + size +
      "\u00a0МБ?\n"
      "tap " +
      kDialog + "/Card/DownloadButton\n" + PlayOnceDownloaded("Уровень 150", level150) + "quit\n");
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(PrefInt("current_language"), 30);
  EXPECT_EQ(CountOf(run.output, "Start download"), 1u);

  // The Russian pictures are in their own folder, byte for byte, and
  // recorded in Russian; the English ones stay.
  EXPECT_EQ(PhotosOnDevice("ru"), 4u);
  EXPECT_EQ(PhotosOnDevice("en"), 4u);
  for (int i = 0; i < 4; ++i) {
    const std::string name = "image_150_" + std::to_string(i) + ".jpg";
    EXPECT_EQ(ReadFile(gameDataDir() / "ru" / name), ReadFile(russian / name)) << name;
  }
  const auto record = nlohmann::json::parse(Received());
  size_t fetched = 0;
  for (const auto& e : record["RecievedImages"])
    if (e["LevelNumber"] == 150 && e["Language"] == "ru" && !e["URL"].get<std::string>().empty()) ++fetched;
  EXPECT_EQ(fetched, 4u);

  // The level's first tile shows the Russian picture, not the English one.
  EXPECT_LT(FirstTileOffFrom(level150, russian / "image_150_0.jpg"), 12);
  EXPECT_GT(FirstTileOffFrom(level150, kContent / "images/en/image_150_0.jpg"), 30);
}

TEST_F(ContentOnlineTest, FromLevelSixtyTheNextPicturesArriveInTheBackgroundAndAChangedOneIsFetchedAgain) {
  StartServer();
  PlayerOn(60, {}, false);
  const std::string info = "Canvas/Windows/DownloadInBackroundInfoWindow";
  const fs::path shot = ScreenshotFile("online_background_info.png");
  fs::remove(shot);
  // The first start: the stock of levels 101 to 110 arrives without a word
  // but the information window (which waits for the splash to fade: the
  // pictures may come first).
  StartGame(
      "wait-until pref ExpiresIn 900 30\n"
      "wait-until active " +
      info +
      " 30\n"
      "wait 0.5\n"
      "screenshot " +
      shot.string() +
      "\n"
      "tap " +
      info +
      "/Card/OkButton\n"
      "wait-until pref NeverSet 1 60\n");
  EXPECT_TRUE(Eventually([&] { return CountOf(Received(), R"("Language":"en")") == 40 && fs::exists(shot); }));
  KillGame();
  EXPECT_EQ(PhotosOnDevice("en"), 40u);
  EXPECT_TRUE(fs::exists(gameDataDir() / "en" / "image_110_3.jpg"));
  EXPECT_EQ(PrefInt("IsInfoWindowShown", -1), 0);
  const size_t fetched = CountOf(ServerOutput(), R"("path":"/pictures/)");
  EXPECT_EQ(fetched, 40u);

  // A picture changes on the backend, and the record lost its last entry
  // (as when a run was killed before saving it), so the next start asks
  // for the stock again: it fetches the changed picture (and the one cut
  // short below) and only them, with no window at all.
  auto record = nlohmann::ordered_json::parse(Received());
  auto& images = record["RecievedImages"];
  for (auto it = images.begin(); it != images.end(); ++it)
    if ((*it)["LevelNumber"] == 110 && (*it)["ImageNumber"] == 3) {
      images.erase(it);
      break;
    }
  SetPrefs({{"RecievedImagesData", record.dump()}});
  const fs::path content = ContentCopy();
  fs::copy_file(kContent / "images" / "en" / "image_111_0.jpg", content / "images" / "en" / "image_105_2.jpg",
                fs::copy_options::overwrite_existing);
  // And a picture on the device was cut short: it is fetched again too.
  const fs::path cut = gameDataDir() / "en" / "image_104_1.jpg";
  fs::resize_file(cut, fs::file_size(cut) / 2);
  StopServer();
  ServerOptions changed;
  changed.contentDir = content.string();
  StartServer(changed);
  const std::string oldStamp = Received();
  StartGame(
      "wait-until pref ExpiresIn 900 30\n"
      "wait-until active Canvas/Lobby/PlayButton 30\n"
      "wait 3\n"
      "expect-inactive " +
      info +
      "\n"
      "expect-inactive " +
      std::string(kDialog) +
      "\n"
      "wait-until pref NeverSet 1 60\n");
  EXPECT_TRUE(Eventually([&] {
    return ReadFile(gameDataDir() / "en" / "image_105_2.jpg") == ReadFile(kContent / "images/en/image_111_0.jpg");
  }));
  EXPECT_TRUE(Eventually([&] { return Received() != oldStamp; }));
  EXPECT_TRUE(Eventually([&] { return ReadFile(cut) == ReadFile(kContent / "images/en/image_104_1.jpg"); }));
  KillGame();
  EXPECT_EQ(CountOf(ServerOutput(), R"("path":"/pictures/)"), fetched + 2) << "only the changed and the cut one";
  EXPECT_EQ(PhotosOnDevice("en"), 40u);
}

// The built first English picture of a level: the backend's above 100,
// the game's own (named in its manifest) up to 100.
fs::path FirstPictureOf(int level) {
  const std::string name = "image_" + std::to_string(level) + "_0";
  if (level > 100) return kContent / "images" / "en" / (name + ".jpg");
  const fs::path assets = PICTORA_TEST_ASSETS_DIR;
  auto manifest = nlohmann::json::parse(ReadFile(assets / "manifest.json"), nullptr, false);
  const std::string key = "Localization/Images/English/" + name;
  return manifest.is_object() && manifest.contains(key) ? assets / manifest[key].get<std::string>() : fs::path();
}

// A player past the last level of the table replays levels above 100: the
// top bar hides the number as for any repeated level (never "Level 0"), and
// the pictures are those of the repeated level, from the device or through
// the pack offer when they are missing.
TEST_F(ContentOnlineTest, ARepeatedLevelAboveOneHundredHidesItsNumberAndShowsItsOwnPictures) {
  constexpr int kRepeated = 150;
  int beyond = kRepeated;  // the first level past the table's last English one
  while (!WordOfLevel(beyond).empty()) ++beyond;
  ScriptedServer pictures;
  StartServerWithPicturesThrough(pictures);
  const std::string header = "Canvas/PanelGamePlay/TopBar/LevelNumber";
  const std::string play =
      "wait-until pref ExpiresIn 900 30\n"
      "wait-until active Canvas/Lobby/PlayButton 30\n"
      "wait 4\n";
  const std::string inLevel =
      "wait-until active Canvas/PanelGamePlay/Letters 20\n"
      "wait 2\n"
      "expect-inactive " +
      header + "\n";

  // Pictures on the device: the level opens at once; solved, the next
  // repeated level opens the same way.
  for (int level = 101; level < beyond; ++level) CopyPicturesToTheDevice(level);
  PlayerOn(beyond, {}, true, WordOfLevel(kRepeated));
  SetPrefs({}, {{"RepeatingCurrentLevel", kRepeated}});
  const fs::path withPictures = ScreenshotFile("online_repeated_150_with_pictures.png");
  const fs::path next = ScreenshotFile("online_repeated_next.png");
  GameRun run = RunGame(play + "tap Canvas/Lobby/PlayButton\n" + inLevel + "screenshot " + withPictures.string() +
                        "\n" + TypeWord() +
                        "wait-until active Canvas/Windows/WinScreen/Card/ContinueButton 20\n"
                        "wait 1.5\n"
                        "tap Canvas/Windows/WinScreen/Card/ContinueButton\n" +
                        inLevel + "screenshot " + next.string() + "\nquit\n");
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(CountOf(run.output, "cannot load the photo"), 0u) << run.output;
  EXPECT_EQ(CountOf(run.output, "Level 0"), 0u);
  EXPECT_EQ(PrefInt("current_level"), beyond);
  const int nextLevel = PrefInt("RepeatingCurrentLevel");
  EXPECT_NE(nextLevel, kRepeated);
  EXPECT_GT(nextLevel, 0);
  EXPECT_LT(FirstTileOffFrom(withPictures, FirstPictureOf(kRepeated)), 12) << "level " << kRepeated;
  EXPECT_LT(FirstTileOffFrom(next, FirstPictureOf(nextLevel)), 12) << "level " << nextLevel;

  // Without them: the game starts fetching that level's pictures in the
  // background at once; the first one is held, so Play finds them missing
  // and offers them instead of opening a level without pictures. Once they
  // are downloaded the level plays with them.
  HeldPicture held;
  pictures.On("/pictures/en/image_150_0.jpg", held.Rule(BackendUrl()));
  fs::remove_all(gameDataDir() / "en");
  SetPrefs({{"RecievedImagesData", RecordInRussian(101, beyond - 1)}}, {{"RepeatingCurrentLevel", kRepeated}});
  const fs::path waiting = ScreenshotFile("online_repeated_150_offer.png");
  const fs::path downloaded = ScreenshotFile("online_repeated_150_downloaded.png");
  fs::remove(waiting);
  StartGame(play + "tap Canvas/Lobby/PlayButton\n" + "wait-until active " + kDialog +
            "/Card/DownloadButton 30\n"
            "expect-inactive Canvas/PanelGamePlay\n"
            "wait 0.5\n"
            "screenshot " +
            waiting.string() + "\ntap " + kDialog +
            "/Card/DownloadButton\n"
            "wait-until inactive " +
            kDialog +
            " 60\n"
            "wait 1\n"
            "tap Canvas/Lobby/PlayButton\n" +
            inLevel + "screenshot " + downloaded.string() + "\nquit\n");
  EXPECT_TRUE(Eventually([&] { return fs::exists(waiting); }, 90));
  held.Release();
  run = WaitGame(120);
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(CountOf(run.output, "cannot load the photo"), 0u) << run.output;
  EXPECT_EQ(PrefInt("RepeatingCurrentLevel"), kRepeated);
  for (int i = 0; i < 4; ++i) {
    const std::string name = "image_150_" + std::to_string(i) + ".jpg";
    EXPECT_EQ(ReadFile(gameDataDir() / "en" / name), ReadFile(kContent / "images" / "en" / name));
  }
  EXPECT_LT(FirstTileOffFrom(downloaded, FirstPictureOf(kRepeated)), 12) << "level " << kRepeated;
}

// The cells of a small CSV file of the content (no quoted cells).
std::vector<std::vector<std::string>> ContentCells(const std::string& file) {
  std::vector<std::vector<std::string>> rows;
  std::ifstream in(kContent / file);
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> cells;
    for (size_t at = 0;;) {
      const size_t comma = line.find(',', at);
      cells.push_back(line.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
      if (comma == std::string::npos) break;
      at = comma + 1;
    }
    rows.push_back(std::move(cells));
  }
  return rows;
}

// The maker's console of the fixture's server, for an operator made with
// the server's own command.
class MakersConsole {
 public:
  explicit MakersConsole(int port) : _client("127.0.0.1", port) { _client.set_read_timeout(30); }

  bool SignIn(const std::string& password) {
    const auto r = _client.Post("/sign-in", httplib::Params{{"name", "alice"}, {"password", password}});
    if (!r || r->status != 303) return false;
    const std::string cookie = r->get_header_value("Set-Cookie");
    _cookie = cookie.substr(0, cookie.find(';'));
    _csrf = Hidden(Page("/levels"), "csrf");
    return !_csrf.empty();
  }
  // Saves a draft: a new level (no `level`) or new pictures of `level` in
  // `language`; the status.
  int SaveDraft(const std::map<std::string, std::string>& words, const std::array<fs::path, 4>& pictures, int level = 0,
                const std::string& language = "") {
    httplib::MultipartFormDataItems form{{"csrf", _csrf, "", ""}};
    if (level > 0) {
      form.push_back({"level", std::to_string(level), "", ""});
      form.push_back({"language", language, "", ""});
    }
    for (const auto& [code, word] : words) form.push_back({"word_" + code, word, "", ""});
    for (size_t i = 0; i < 4; ++i)
      form.push_back({"picture_" + std::to_string(i), ReadFile(pictures[i]), pictures[i].filename(), "image/jpeg"});
    const auto r = _client.Post("/levels/edit", {{"Cookie", _cookie}}, form);
    return r ? r->status : 0;
  }
  int Publish() {
    const std::string revision = Hidden(Page("/levels"), "revision");
    const auto r = _client.Post("/levels/publish", {{"Cookie", _cookie}},
                                httplib::Params{{"csrf", _csrf}, {"revision", revision}});
    return r ? r->status : 0;
  }

 private:
  std::string Page(const std::string& path) {
    const auto r = _client.Get(path, {{"Cookie", _cookie}});
    return r ? r->body : std::string();
  }
  static std::string Hidden(const std::string& html, const std::string& name) {
    const std::string key = "name=\"" + name + "\" value=\"";
    const size_t at = html.find(key);
    if (at == std::string::npos) return {};
    const size_t from = at + key.size();
    return html.substr(from, html.find('"', from) - from);
  }
  httplib::Client _client;
  std::string _cookie, _csrf;
};

// A level made in the console after the table's last one reaches a player
// who is already past that last level: the game's conditional request gets
// the new word table, the level opens with the pack offer, its pictures come
// from the server and it plays. Then the level gets new pictures in the
// console, and the device that holds the old ones fetches the new ones.
TEST_F(ContentOnlineTest, ALevelPublishedInTheConsolePlaysPastTheOldLastLevelAndItsNewPicturesReachTheDevice) {
  const std::string password = "correct horse battery";
  const std::string add = std::string(PICTORA_SERVER_EXE) + " console-user add alice --data-dir '" +
                          serverDataDir().string() + "' >/dev/null 2>&1";
  FILE* command = popen(add.c_str(), "w");
  ASSERT_NE(command, nullptr);
  fputs((password + "\n").c_str(), command);
  ASSERT_EQ(pclose(command), 0);
  const int consolePort = FreePort();
  ServerOptions options;
  options.extraArgs = {"--console-listen", "127.0.0.1:" + std::to_string(consolePort)};
  StartServer(options);

  // A word no level has in each language, from its pool's letters.
  const auto table = ContentCells("WordsLocalization.csv");
  const auto alphabets = ContentCells("alphabets.csv");
  const auto languages = ContentCells("languages.csv");
  int last = 0;
  for (size_t r = 1; r < table.size(); ++r) last = std::max(last, std::stoi(table[r][0]));
  const int level = last + 1;
  std::map<std::string, std::string> words;
  for (size_t l = 1; l < languages.size(); ++l) {
    const std::string& name = languages[l][1];
    const size_t column = static_cast<size_t>(std::find(table[0].begin(), table[0].end(), name) - table[0].begin());
    const size_t letters =
        static_cast<size_t>(std::find(alphabets[0].begin(), alphabets[0].end(), name) - alphabets[0].begin());
    ASSERT_LT(column, table[0].size()) << name;
    ASSERT_LT(letters, alphabets[0].size()) << name;
    std::vector<std::string> distinct;
    const std::string& alphabet = alphabets[1][letters];
    for (size_t at = 0; at < alphabet.size();) {
      const auto lead = static_cast<unsigned char>(alphabet[at]);
      const size_t n = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
      const std::string letter = alphabet.substr(at, n);
      if (std::find(distinct.begin(), distinct.end(), letter) == distinct.end()) distinct.push_back(letter);
      at += n;
    }
    for (size_t start = 0; words[languages[l][0]].empty(); ++start) {
      std::string word;
      for (size_t i = start; i < start + 5 && i < distinct.size(); ++i) word += distinct[i];
      const bool used = std::any_of(table.begin() + 1, table.end(),
                                    [&](const auto& row) { return column < row.size() && row[column] == word; });
      if (!used) words[languages[l][0]] = word;
    }
  }
  const std::string english = words["en"];
  ASSERT_EQ(english.size(), 5u);

  // A first run past the last level stores the word table of before.
  PlayerOn(level, {}, true, english);
  const std::string before = FirstRunStoresTheWordTable();
  ASSERT_FALSE(before.empty());

  MakersConsole console(consolePort);
  ASSERT_TRUE(console.SignIn(password));
  const auto picturesOf = [](int from) {
    std::array<fs::path, 4> p;
    for (int i = 0; i < 4; ++i)
      p[static_cast<size_t>(i)] =
          kContent / "images" / "en" / ("image_" + std::to_string(from) + "_" + std::to_string(i) + ".jpg");
    return p;
  };
  ASSERT_EQ(console.SaveDraft(words, picturesOf(150)), 303);
  ASSERT_EQ(console.Publish(), 303);

  PlayerOn(level, {}, true, english);
  const fs::path played = ScreenshotFile("online_console_level.png");
  GameRun run = RunGame(OpenThePackOffer() + "tap " + kDialog + "/Card/DownloadButton\n" +
                            PlayOnceDownloaded("Level " + std::to_string(level), played) + TypeWord() +
                            "wait-until active Canvas/Windows/WinScreen/Card/ContinueButton 20\nquit\n",
                        120);
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_NE(Pref("LastModDate_WordsLocalization").value_or(""), before) << "the new table was fetched";
  EXPECT_EQ(PrefInt("current_level"), level + 1);
  const std::string name = "image_" + std::to_string(level) + "_0.jpg";
  const auto served = [&] {
    httplib::Client server("127.0.0.1", ServerPort());
    const auto answer = server.Get("/pictures/en/" + name);
    return answer && answer->status == 200 ? answer->body : std::string();
  };
  const std::string first = served();
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(ReadFile(gameDataDir() / "en" / name), first);
  // The first tile shows the uploaded picture (made 512x512 again).
  EXPECT_LT(FirstTileOffFrom(played, kContent / "images/en/image_150_0.jpg"), 12);

  // New pictures for the level in English; the device still has the old ones.
  ASSERT_EQ(console.SaveDraft({{"en", english}}, picturesOf(160), level, "en"), 303);
  ASSERT_EQ(console.Publish(), 303);
  ASSERT_NE(served(), first);
  PlayerOn(level, {}, true, english);
  StartGame(
      "wait-until pref ExpiresIn 900 30\n"
      "wait-until active Canvas/Lobby/PlayButton 30\n"
      "wait-until pref NeverSet 1 60\n");
  EXPECT_TRUE(Eventually([&] { return ReadFile(gameDataDir() / "en" / name) == served(); }, 60));
  KillGame();
}

}  // namespace
}  // namespace online_test
