// The photo catalogue's rules and the photo store on the device.
#include <algorithm>
#include <cerrno>
#include <fstream>

#include "game/content/image_catalogue.h"
#include "game/content/photo_store.h"
#include "platform/data_folder.h"
#include "test_scenes_fixture.h"

namespace game {
namespace {

// Tests which photos are requested, offered and recorded, and how a downloaded photo is checked
// and stored. RecordOf makes the record of photos already received, four for each level from the
// first to the last inclusive, and CatalogueOf makes a backend answer. Both stamp photos "v1"
// unless told otherwise, so a photo counts as changed just where a test alters its stamp. The
// catalogue tests work in memory, while the write tests put real bytes into a data folder and list
// it afterwards, so that leftovers of a failed write are seen.
RecievedImagesData RecordOf(int fromLevel, int toLevel, const std::string& language = "en") {
  RecievedImagesData record;
  for (int level = fromLevel; level <= toLevel; ++level)
    for (int i = 0; i < 4; ++i) {
      ImageEntity e;
      e.LevelNumber = level;
      e.ImageNumber = i;
      e.Language = language;
      e.Name = PhotoStore::PhotoFileName(level, i);
      e.UpdatedAt = "v1";
      record.RecievedImages.push_back(e);
    }
  return record;
}

TEST(ImageCatalogueTest, LevelCountsOfARequest) {
  const RecievedImagesData none;
  const int total = 608;
  struct Case {
    bool background;
    int current, saved;
    // Held by reference, so the record has to outlive the table of cases.
    const RecievedImagesData& record;
    int expectedCount, expectedStart;
  } cases[] = {
      {false, 157, 157, none, 44, 157},  // 157 to 200
      {false, 101, 101, none, 50, 101}, {false, 150, 150, none, 1, 150},
      {false, 151, 151, none, 50, 151}, {true, 60, 60, none, 10, 101},  // 101 to 110
      {true, 157, 157, none, 44, 157},                                  // 157 to 200
      {true, 69, 69, none, 10, 101},    {true, 70, 70, none, 20, 101},  // 101 to 120
      {false, 300, 609, none, 1, 300},                                  // repeating levels: one level only
      {true, 300, 700, none, 1, 300},
  };
  // A pack runs to the end of its block of 50 levels: from 157 to 200 is 200 - 157 + 1 = 44, and
  // 150 is the last of its block, so 1. Before level 101 the background stock starts at 101, with
  // 10 levels from 60 on and 20 at 70. A saved level above the total of 608 means that levels
  // repeat, so one level is requested.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.current) + (c.background ? " background" : " pack"));
    EXPECT_EQ(ImageCatalogue::CountLevelsToRequest(c.background, c.current, c.saved, total, c.record), c.expectedCount);
    EXPECT_EQ(ImageCatalogue::StartLevelToDownload(c.current), c.expectedStart);
  }
}

TEST(ImageCatalogueTest, TheBackgroundStockIsDoneOnceEveryPhotoIsRecordedInAnyLanguage) {
  // The record is Russian while the function takes no language at all: a photo in any language
  // counts towards the stock.
  RecievedImagesData record = RecordOf(101, 110, "ru");
  for (int level = 60; level <= 69; ++level)
    EXPECT_EQ(ImageCatalogue::GetCountLevelsToDownloadMinPackInbackground(level, record), 0) << level;
  // At level 70 the stock grows to 101 to 120. Ten of those levels are recorded, yet the answer is
  // the full 20 and not the 10 that are lacking.
  EXPECT_EQ(ImageCatalogue::GetCountLevelsToDownloadMinPackInbackground(70, record), 20);
  // One absent photo makes the whole stock count as unfinished, so the result goes from 0 back to
  // 10 and not to 1.
  record.RecievedImages.pop_back();  // level 110, photo 3 missing
  EXPECT_EQ(ImageCatalogue::GetCountLevelsToDownloadMinPackInbackground(60, record), 10);
}

image_json::Catalogue CatalogueOf(std::initializer_list<int> levels, const std::string& stamp = "v1") {
  image_json::Catalogue answer;
  answer.language = "en";
  for (int level : levels) {
    image_json::Update u;
    u.levelNumber = level;
    // The answer has four named fields and no array, so pointers to them allow a loop. They point
    // into the local update and have to be used before it is copied into the list.
    image_json::Image* images[4] = {&u.images.image_0, &u.images.image_1, &u.images.image_2, &u.images.image_3};
    for (int i = 0; i < 4; ++i) {
      images[i]->url =
          "http://127.0.0.1/pictures/en/image_" + std::to_string(level) + "_" + std::to_string(i) + ".jpg?v=" + stamp;
      images[i]->size = 1000 + i;
      images[i]->updatedAt = stamp;
    }
    answer.updates.push_back(u);
  }
  return answer;
}

TEST(ImageCatalogueTest, AnswerEntitiesAndWhatIsOffered) {
  const auto answer = ImageCatalogue::ReadCatalogue(
      R"({"totalCount":1,"pageSize":2,"page":0,"updates":[{"levelNumber":120,"images":{)"
      R"("image_0":{"url":"u0","size":10,"updatedAt":"a"},"image_1":{"url":"u1","size":11,"updatedAt":"b"},)"
      R"("image_2":{"url":"u2","size":12,"updatedAt":"c"},"image_3":{"url":"u3","size":13,"updatedAt":"d"}}}],)"
      R"("language":"en"})");
  ASSERT_TRUE(answer);
  // The name comes from the level and index, as the address "u2" contains neither. The language
  // stands once at the top of the answer and is copied to each photo.
  const auto entities = ImageCatalogue::FillEntitiesData(*answer);
  ASSERT_EQ(entities.size(), 4u);
  EXPECT_EQ(entities[2].Name, "image_120_2.jpg");
  EXPECT_EQ(entities[2].URL, "u2");
  EXPECT_EQ(entities[2].Size, 12);
  EXPECT_EQ(entities[3].Language, "en");
  // Text that is not JSON and JSON of the wrong shape both give an empty result instead of an
  // exception, so callers just test it.
  EXPECT_FALSE(ImageCatalogue::ReadCatalogue("<html>"));
  EXPECT_FALSE(ImageCatalogue::ReadCatalogue(R"({"updates":"none"})"));

  // Level 120 is on the device, its photo 1 changed on the backend; levels
  // 121 and 122 are missing. The changed photo is offered first, then the
  // missing ones in answer order, and nothing else.
  RecievedImagesData record = RecordOf(120, 120);
  auto fresh = CatalogueOf({120, 121, 122});
  // Just the stamp changes, while the address and size stay the same, so the stamp alone has to
  // mark the photo as outdated.
  fresh.updates[0].images.image_1.updatedAt = "v2";
  const auto fromResponse = ImageCatalogue::FillEntitiesData(fresh);
  std::vector<ImageEntity> missing;
  for (int level : {121, 122})
    for (int i = 0; i < 4; ++i) {
      ImageEntity m;
      m.LevelNumber = level;
      m.ImageNumber = i;
      m.Language = "en";
      missing.push_back(m);
    }
  // Stands for the check on the device: level 120 is there, 121 and 122 are not.
  auto onDisk = [](const ImageEntity& e) { return e.LevelNumber == 120; };
  int outdated = 0;
  const auto offered = ImageCatalogue::SelectForPack(fromResponse, missing, record, onDisk, &outdated);
  EXPECT_EQ(outdated, 1);
  // One changed photo plus two levels of four missing ones: 1 + 2 * 4 = 9. The other three photos
  // of level 120 are on the device with the same stamp and are left out.
  ASSERT_EQ(offered.size(), 9u);
  EXPECT_EQ(offered[0].LevelNumber, 120);
  EXPECT_EQ(offered[0].ImageNumber, 1);
  EXPECT_EQ(offered[1].LevelNumber, 121);
  EXPECT_EQ(offered[8].LevelNumber, 122);

  // No list of missing photos is passed here. The choice is made while walking through the answer,
  // so the result follows the answer's order and the changed photo leads just because level 120
  // comes first.
  const auto background = ImageCatalogue::SelectMissingOrOutdated(fromResponse, record, onDisk);
  ASSERT_EQ(background.size(), 9u);
  EXPECT_EQ(background[0].ImageNumber, 1);  // answer order: the changed photo of 120 first

  // Recording replaces the entry of the same level, index and language.
  ImageCatalogue::RecordReceived(record, fromResponse[1]);
  EXPECT_EQ(record.RecievedImages.size(), 4u);
  EXPECT_EQ(record.RecievedImages[1].UpdatedAt, "v2");
  ImageEntity ru = fromResponse[1];
  ru.Language = "ru";
  // The same level and index in another language is a separate entry, so this one is added and the
  // English one stays.
  ImageCatalogue::RecordReceived(record, ru);
  EXPECT_EQ(record.RecievedImages.size(), 5u);
}

TEST(ImageCatalogueTest, TheRecordKeepsItsPreferenceForm) {
  RecievedImagesData record = RecordOf(101, 101);
  record.RecievedImages.resize(1);
  record.RecievedImages[0].URL = "http://h/p/image_101_0.jpg?v=1";
  record.RecievedImages[0].Size = 3;
  // The exact text matters because this is the form kept in the preferences: names and order of
  // the fields are fixed, and the size is written as a floating-point 3.0.
  EXPECT_EQ(ToJson(record),
            R"({"RecievedImages":[{"IsExist":false,"URL":"http://h/p/image_101_0.jpg?v=1","LevelNumber":101,)"
            R"("ImageNumber":0,"Language":"en","UpdatedAt":"v1","Name":"image_101_0.jpg","Size":3.0}]})");
}

TEST(PhotoStoreTest, NamesFromAddressesAndWhichAreRefused) {
  EXPECT_EQ(PhotoStore::NameFromUrl("http://h/pictures/en/image_120_3.jpg?x=1"), "image_120_3.jpg");
  // The query has to be cut off before the last slash is searched for, or the name would come out
  // as "c".
  EXPECT_EQ(PhotoStore::NameFromUrl("http://h/a/image_120_3.jpg?x=/b/c"), "image_120_3.jpg");
  EXPECT_EQ(PhotoStore::PhotoPath("IND", 157, 2), "ind/image_157_2.jpg");
  // The name has to be exactly the one expected for that level and index. A path such as
  // ../../prefs.sqlite is reduced to prefs.sqlite and refused for not matching. Index 4 is refused
  // although name and index agree, because photos are numbered 0 to 3.
  struct Case {
    std::string url;
    int level, index;
    bool accepted;
  } cases[] = {
      {"http://h/pictures/en/image_120_3.jpg?v=1", 120, 3, true},
      {"http://h/pictures/../../prefs.sqlite", 120, 3, false},
      {"../../prefs.sqlite", 120, 3, false},
      {"http://h/pictures/en/..", 120, 3, false},
      {"http://h/pictures/en/image_121_3.jpg", 120, 3, false},  // another level
      {"http://h/pictures/en/image_120_2.jpg", 120, 3, false},  // another index
      {"http://h/pictures/en/image_120_3.jpg\\..\\x", 120, 3, false},
      {"http://other.example/etc/passwd", 120, 3, false},
      {"http://h/pictures/en/", 120, 3, false},
      {"http://h/pictures/en/image_120_4.jpg", 120, 4, false},
  };
  // RefuseName returns a reason or nothing, so an empty result means that the name is accepted.
  for (const auto& c : cases)
    EXPECT_EQ(!PhotoStore::RefuseName(PhotoStore::NameFromUrl(c.url), c.level, c.index), c.accepted) << c.url;
}

class PhotoWriteTest : public testing::CoreTest {
 protected:
  std::vector<std::uint8_t> Jpeg() const {
    std::ifstream in(std::filesystem::path(testing::AssetsDir()) / "pictures" / JpegName(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // Takes whichever photo the folder lists first. That order is not fixed, so the tests may not
  // rely on a particular picture or size.
  static std::string JpegName() {
    for (const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::path(testing::AssetsDir()) / "pictures"))
      if (entry.path().extension() == ".jpg") return entry.path().filename().string();
    return {};
  }
  // The files of a folder, temporary ones included.
  std::vector<std::string> FilesIn(const std::string& folder) const {
    std::vector<std::string> names;
    std::error_code ec;
    // With the error code, a folder that does not exist gives an empty list instead of an
    // exception.
    for (const auto& entry : std::filesystem::directory_iterator(dataDir_ / folder, ec))
      names.push_back(entry.path().filename().string());
    return names;
  }
};

TEST_F(PhotoWriteTest, OnlyAWholeJpegOfTheGivenSizeReachesItsPlace) {
  using Status = PhotoWriteResult::Status;
  const auto jpeg = Jpeg();
  // Guards the cases below, which need a real photo whose first half is clearly incomplete.
  ASSERT_GT(jpeg.size(), 100u);
  std::vector<std::uint8_t> truncated(jpeg.begin(), jpeg.begin() + static_cast<long>(jpeg.size() / 2));
  std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0};
  std::vector<std::uint8_t> jpegHeaderOnly = {0xFF, 0xD8, 0xFF, 0xE0, 0, 0x10, 'J', 'F', 'I', 'F', 0};
  struct Case {
    const char* what;
    const std::vector<std::uint8_t>& bytes;
    // Zero means that the size is not known, and then the content alone decides. The size is
    // checked first: the shortened photo is WrongSize when a size is given and NotJpeg when it is
    // not.
    std::uint64_t expectedSize;
    Status status;
  } cases[] = {
      {"whole", jpeg, jpeg.size(), Status::Stored},
      {"no size given", jpeg, 0, Status::Stored},
      {"cut short", truncated, jpeg.size(), Status::WrongSize},
      {"cut short, no size given", truncated, 0, Status::NotJpeg},
      {"a PNG", png, png.size(), Status::NotJpeg},
      {"a JPEG header only", jpegHeaderOnly, 0, Status::NotJpeg},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The photo of the previous case has to go, or a refused write would seem to have stored
    // something. Deleting a file that is not there counts as success.
    ASSERT_TRUE(platform::DataFolder::Delete("en/image_101_0.jpg"));
    // The job works in the background, so its result is read after IsDone has turned true.
    PhotoWriteJob job("en/image_101_0.jpg", c.bytes, c.expectedSize);
    while (!job.IsDone()) std::this_thread::yield();
    EXPECT_EQ(job.Result().status, c.status) << job.Result().error;
    EXPECT_EQ(platform::DataFolder::Exists("en/image_101_0.jpg"), c.status == Status::Stored);
    for (const auto& name : FilesIn("en")) EXPECT_EQ(name, "image_101_0.jpg");  // no temporary file left
  }
}

TEST_F(PhotoWriteTest, AFullDiskIsToldApartAndKeepsTheOldPhoto) {
  const auto jpeg = Jpeg();
  ASSERT_TRUE(platform::DataFolder::WriteBytes("en/image_101_0.jpg", jpeg));
  // The hook makes writes fail with the error number it returns. A full disk has its own status,
  // and the second hook shows that another error ends up as the general WriteFailed.
  platform::SetWriteFaultForTesting([](const std::filesystem::path&, std::size_t) { return ENOSPC; });
  auto result = PhotoWriteJob::CheckAndWrite("en/image_101_0.jpg", jpeg, jpeg.size());
  EXPECT_EQ(result.status, PhotoWriteResult::Status::NoSpace);
  platform::SetWriteFaultForTesting([](const std::filesystem::path&, std::size_t) { return EACCES; });
  result = PhotoWriteJob::CheckAndWrite("en/image_101_1.jpg", jpeg, jpeg.size());
  EXPECT_EQ(result.status, PhotoWriteResult::Status::WriteFailed);
  // The hook is global and would make the writes of later tests fail if it stayed set.
  platform::SetWriteFaultForTesting(nullptr);
  EXPECT_EQ(platform::DataFolder::Length("en/image_101_0.jpg"), jpeg.size());
  // Neither failed write left anything behind: no temporary file, and no photo 1.
  EXPECT_EQ(FilesIn("en"), std::vector<std::string>{"image_101_0.jpg"});
}

TEST_F(PhotoWriteTest, WritesAKilledRunLeftUnfinishedAreRemovedAndPhotosStay) {
  const auto jpeg = Jpeg();
  ASSERT_TRUE(platform::DataFolder::WriteBytes("en/image_101_0.jpg", jpeg));
  // An unfinished write is named with a leading dot, the photo's name, and .tmp- with a random
  // ending. The file for notes has the same form but no photo name, so it must survive.
  ASSERT_TRUE(platform::DataFolder::WriteText("ru/.image_150_2.jpg.tmp-a1B2c3", "half a pict"));
  ASSERT_TRUE(platform::DataFolder::WriteText("en/.image_101_1.jpg.tmp-zz9Y8x", "half"));
  ASSERT_TRUE(platform::DataFolder::WriteText("en/.notes.tmp-abcdef", "not a photo's"));
  EXPECT_EQ(PhotoStore::RemoveUnfinishedWrites(), 2);
  std::vector<std::string> en = FilesIn("en");
  // Folder listings come in no fixed order, so the names are sorted before they are compared.
  std::sort(en.begin(), en.end());
  EXPECT_EQ(en, (std::vector<std::string>{".notes.tmp-abcdef", "image_101_0.jpg"}));
  EXPECT_TRUE(FilesIn("ru").empty());
}

}  // namespace
}  // namespace game
