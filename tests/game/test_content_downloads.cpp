// The pack download flow in the real main scene, without a backend: the
// photo checks, the dialog's states and size, the progress bar, the
// background information window and the broken-file rule.
#include <filesystem>
#include <fstream>
#include <random>

#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text.h"
#include "game/content/photo_store.h"
#include "game/content/updates_manager.h"
#include "game/content/updates_reciever.h"
#include "game/core/seams.h"
#include "game/localization/text_localization.h"
#include "platform/device.h"
#include "test_gameplay_fixture.h"

namespace game {
namespace {

using testing::GameplayTest;

constexpr const char* kDialog = "Canvas/Windows/DialogDownload";

class DownloadFlowTest : public GameplayTest {
 protected:
  // A JPEG photo of the built assets.
  static std::vector<std::uint8_t> AJpeg() {
    const std::filesystem::path folder = std::filesystem::path(testing::AssetsDir()) / "pictures";
    for (const auto& entry : std::filesystem::directory_iterator(folder))
      if (entry.path().extension() == ".jpg") {
        std::ifstream in(entry.path(), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
      }
    return {};
  }
  void SetUp() override {
    GameplayTest::SetUp();
    if (!resourcesLoaded) GTEST_SKIP() << "built resources missing";
  }
  static UpdatesManager* Updates() { return UpdatesManager::Existing(); }
  static std::string MessageText() {
    return Find(std::string(kDialog) + "/Card/Message")->GetComponent<engine::Text>()->text;
  }
  static std::string MessageKey() {
    return Find(std::string(kDialog) + "/Card/Message")->GetComponent<TextLocalization>()->Key();
  }
  static std::string IconName() {
    const auto& sprite = Find(std::string(kDialog) + "/Card/Icon")->GetComponent<engine::Image>()->sprite;
    return sprite ? sprite->name : std::string();
  }
  static float SliderValue() {
    return Find(std::string(kDialog) + "/Card/ProgressBar/Slider")->GetComponent<engine::Slider>()->value();
  }
  // `count` photos of levels from 101 on, adding up to `bytes`.
  static std::vector<ImageEntity> Pack(int count, double bytes) {
    std::vector<ImageEntity> list;
    for (int i = 0; i < count; ++i) {
      ImageEntity e;
      e.LevelNumber = 101 + i / 4;
      e.ImageNumber = i % 4;
      e.Language = "en";
      e.Name = PhotoStore::PhotoFileName(e.LevelNumber, e.ImageNumber);
      e.URL = "http://127.0.0.1:9/pictures/en/" + e.Name;
      e.Size = bytes / count;
      list.push_back(e);
    }
    return list;
  }
};

TEST_F(DownloadFlowTest, LevelOneHundredOpensAndLevelOneHundredOneWithoutPhotosAsksForThem) {
  ReturningPlayer(100);
  OpenLevel();
  EXPECT_EQ(Game()->CurrentLevelNumber(), 100);
  EXPECT_FALSE(Active(kDialog));

  // Offline at 101: the no-connection state, with its OK control only.
  Restart();
  ReturningPlayer(101);
  OpenLevel();
  EXPECT_TRUE(Active(kDialog));
  EXPECT_FALSE(Active("Canvas/PanelGamePlay") && Game()->CurrentLevelNumber() == 101);
  EXPECT_EQ(MessageKey(), "download_description_nointernet");
  EXPECT_TRUE(Active(std::string(kDialog) + "/Card/OkButton"));
  EXPECT_FALSE(Active(std::string(kDialog) + "/Card/DownloadButton"));
  EXPECT_FALSE(Active(std::string(kDialog) + "/Card/ProgressBar"));
  EXPECT_EQ(CountLogs("ShowMessageWithNoInternet"), 1u);
  EXPECT_EQ(IconName(), "Sprites/UI/no-network");
  Shot("download_no_connection.png");

  // A language change to a language without the photos, offline.
  Updates()->CheckDataOnLanguageChanging(Language::RU);
  Frames(30);
  EXPECT_EQ(MessageKey(), "download_language_no_internet");

  // Opened through the reminder at 101 without the photos: the level does
  // not start and nothing is shown (Play then offers the pack).
  Restart();
  ReturningPlayer(101);
  OpenLobby();
  seams::AppLaunchedFromNotification.Invoke();
  Frames(30);
  EXPECT_TRUE(Active("Canvas/Lobby"));
  EXPECT_FALSE(Active("Canvas/PanelGamePlay"));
  EXPECT_FALSE(Active(kDialog));
}

TEST_F(DownloadFlowTest, TheOfferShowsTheSizeInMebibytesAndTheBarMovesPhotoByPhoto) {
  ReturningPlayer(101);
  OpenLobby();
  auto* updates = Updates();
  ASSERT_NE(updates, nullptr);
  updates->ShowPackData(Pack(8, 3.5 * 1048576), false);
  Frames(70);
  // The background information window waits while the dialog is open.
  EXPECT_FALSE(platform::PlayerPrefs::HasKey("IsInfoWindowShown"));
  EXPECT_TRUE(Active(kDialog));
  EXPECT_EQ(MessageKey(), "download_levels");
  EXPECT_NE(MessageText().find("3.5"), std::string::npos) << MessageText();
  EXPECT_EQ(IconName(), "Sprites/UI/lock");
  EXPECT_TRUE(Active(std::string(kDialog) + "/Card/DownloadButton"));
  EXPECT_FALSE(Active(std::string(kDialog) + "/Card/ProgressBar"));
  Shot("download_offer.png");

  // Progress as photos are stored: 3 of 8 equal photos (the bar of a real
  // download is in the in-scene tests of the photo clients).
  for (int i = 0; i < 3; ++i) updates->ChangeProgressBar(3.5 * 1048576 / 8);
  EXPECT_FLOAT_EQ(SliderValue(), 3.f / 8);
  EXPECT_EQ(Find(std::string(kDialog) + "/Card/ProgressBar/Percent")->GetComponent<engine::Text>()->text, "37%");

  // A failure goes back to the offer; an empty list opens nothing.
  updates->IsDownloadInProcess = true;
  updates->OnErrorDownload();
  EXPECT_FALSE(updates->IsDownloadInProcess);
  EXPECT_TRUE(Active(std::string(kDialog) + "/Card/DownloadButton"));
  EXPECT_FALSE(Active(std::string(kDialog) + "/Card/ProgressBar"));
  EXPECT_EQ(updates->_downloadedInCurrentProcess, 0);
  Panels()->HideWindow(Find(kDialog));
  Frames(30);
  updates->ShowPackData({}, false);
  Frames(30);
  EXPECT_FALSE(Active(kDialog));
  EXPECT_TRUE(Active("Canvas/Windows/DownloadInBackroundInfoWindow"));

  EXPECT_EQ(UpdatesManager::FormatMebibytes(3.5 * 1048576, "en_US"), "3.5");
  EXPECT_EQ(UpdatesManager::FormatMebibytes(3.5 * 1048576, "sv_SE.UTF-8"), "3,5");
  EXPECT_EQ(UpdatesManager::FormatMebibytes(104858, "en_US"), "0.1");
}

TEST_F(DownloadFlowTest, TwoTapsOnDownloadStartOneDownload) {
  platform::Device::SetNetworkOverride(true);
  ReturningPlayer(101);
  OpenLobby();
  auto* reciever = UpdatesReciever::Instance();
  reciever->ImagesNeededToDownload = Pack(4, 4000);
  Updates()->ShowPackData(reciever->ImagesNeededToDownload, false);
  Frames(30);
  const std::string button = std::string(kDialog) + "/Card/DownloadButton";
  Updates()->StartDownload();
  Updates()->StartDownload();
  EXPECT_EQ(CountLogs("Start download"), 1u);
  EXPECT_EQ(CountLogs("DownLoadImages"), 1u);
  EXPECT_TRUE(Updates()->IsDownloadInProcess);
  EXPECT_FALSE(Active(button));
}

TEST_F(DownloadFlowTest, TheBackgroundInformationWindowIsShownOnceFromLevelSixty) {
  struct Case {
    int level;
    bool rated;
    bool shown;
  } cases[] = {
      {59, false, false},
      {60, false, true},
      {70, false, false},  // the rate dialog is due on level 70
      {70, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.level);
    Restart();
    platform::PlayerPrefs::DeleteAll();
    ReturningPlayer(c.level);
    platform::PlayerPrefs::SetInt("UserRatedGame", c.rated ? 1 : 0);
    OpenLobby();
    Frames(50);  // start-up + 50 frames: less than a second after the check
    EXPECT_FALSE(Active("Canvas/Windows/DownloadInBackroundInfoWindow"));
    Frames(20);
    EXPECT_EQ(Active("Canvas/Windows/DownloadInBackroundInfoWindow"), c.shown);
    EXPECT_EQ(platform::PlayerPrefs::HasKey("IsInfoWindowShown"), c.shown);
  }
  Shot("download_background_info.png");

  // At app start it waits until the splash has faded out.
  Restart();
  platform::PlayerPrefs::DeleteKey("IsInfoWindowShown");
  RunIntoLobby();
  int framesUnderSplash = 0;
  for (; Find("Canvas/SplashFadeOut") && framesUnderSplash < 600; ++framesUnderSplash) {
    EXPECT_FALSE(Active("Canvas/Windows/DownloadInBackroundInfoWindow"));
    Frame();
  }
  EXPECT_GT(framesUnderSplash, 60);  // the check ran more than a second before
  Frames(30);
  EXPECT_TRUE(Active("Canvas/Windows/DownloadInBackroundInfoWindow"));

  // Never again: the next start and the next level start show nothing.
  Restart();
  OpenLobby();
  Panels()->StartGame(false);
  Frames(120);
  EXPECT_FALSE(Active("Canvas/Windows/DownloadInBackroundInfoWindow"));
}

TEST_F(DownloadFlowTest, ABrokenPhotoOfTheCurrentLevelIsDeletedAndCountsAsMissing) {
  ReturningPlayer(120);
  OpenLobby();
  const auto jpeg = AJpeg();
  ASSERT_GT(jpeg.size(), 100u);
  const std::vector<std::uint8_t> cut(jpeg.begin(), jpeg.begin() + static_cast<long>(jpeg.size() / 2));
  std::vector<std::uint8_t> noise(jpeg.size());
  std::mt19937 random(7);
  for (auto& b : noise) b = static_cast<std::uint8_t>(random());
  const std::vector<std::uint8_t> empty;
  // One photo of level 120 each.
  struct Case {
    const char* what;
    const std::vector<std::uint8_t>& bytes;
    bool whole;
  } cases[] = {
      {"whole", jpeg, true}, {"empty", empty, false}, {"cut short", cut, false}, {"random bytes", noise, false}};
  for (int i = 0; i < 4; ++i)
    ASSERT_TRUE(platform::DataFolder::WriteBytes(PhotoStore::PhotoPath("en", 120, i), cases[i].bytes));
  EXPECT_FALSE(Updates()->CheckIfCurrentLevelPhotosExist(Language::EN));
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(platform::DataFolder::Exists(PhotoStore::PhotoPath("en", 120, i)), cases[i].whole) << cases[i].what;
  EXPECT_EQ(CountLogs("File exists Length 0"), 1u);
  EXPECT_EQ(CountLogs("File exists Length " + std::to_string(jpeg.size())), 2u);
  const auto missing = Updates()->GetCurrentPackMissingImages(Language::EN);
  ASSERT_EQ(missing.size(), 31u * 4 - 1);  // 120 to 150 but the whole one
  EXPECT_EQ(missing[0].LevelNumber, 120);
  EXPECT_EQ(missing[0].ImageNumber, 1);

  // Whole again, the level opens; a photo changed after its check is
  // checked again.
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(platform::DataFolder::WriteBytes(PhotoStore::PhotoPath("en", 120, i), jpeg));
  EXPECT_TRUE(Updates()->CheckIfCurrentLevelPhotosExist(Language::EN));
  ASSERT_TRUE(platform::DataFolder::WriteBytes(PhotoStore::PhotoPath("en", 120, 3), noise));
  EXPECT_FALSE(Updates()->CheckIfCurrentLevelPhotosExist(Language::EN));
  EXPECT_FALSE(platform::DataFolder::Exists("en/image_120_3.jpg"));
  // A catalogue that gives another size: not on the disk, and deleted.
  EXPECT_TRUE(Updates()->CheckIfImageOnDisk("en", 120, 2, static_cast<double>(jpeg.size())));
  EXPECT_FALSE(Updates()->CheckIfImageOnDisk("en", 120, 2, static_cast<double>(jpeg.size() + 1)));
  EXPECT_FALSE(platform::DataFolder::Exists("en/image_120_2.jpg"));
}

}  // namespace
}  // namespace game
