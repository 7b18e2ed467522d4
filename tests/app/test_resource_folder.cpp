// Where the program looks for its resources: beside an installed
// executable under any prefix, in the build tree only from its own place.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "game/app/resource_folder.h"

namespace fs = std::filesystem;

namespace {

class ResourceFolderTest : public ::testing::Test {
 protected:
  fs::path dir;
  // Builds a build tree and an installed prefix next to each other, both without a manifest, so a
  // test decides which of them counts as filled.
  void SetUp() override {
    dir = fs::temp_directory_path() / ("pictora-resources-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "build" / "game");
    fs::create_directories(dir / "build" / "assets");
    fs::create_directories(dir / "prefix" / "bin");
    fs::create_directories(dir / "prefix" / "share" / "pictora-quest");
  }
  void TearDown() override { fs::remove_all(dir); }
  void Manifest(const fs::path& folder) { std::ofstream(folder / "manifest.json") << "{}"; }
};

}  // namespace

TEST_F(ResourceFolderTest, InstalledLayoutFirstBuildTreeOnlyFromItsOwnPlace) {
  const fs::path buildExe = dir / "build" / "game", buildAssets = dir / "build" / "assets";
  const fs::path installed = dir / "prefix" / "share" / "pictora-quest";
  // The wanted folders are listed in search order, the installed place first. The path through
  // ".." names the build folder in another spelling and must still match it, a moved folder gets
  // only the installed place beside it, and an empty path gives no folders.
  struct Case {
    fs::path exeFolder;
    std::vector<fs::path> want;
  } cases[] = {
      {dir / "prefix" / "bin", {installed}},
      {buildExe, {dir / "build" / "share" / "pictora-quest", buildAssets}},
      {dir / "build" / "game" / ".." / "game", {dir / "build" / "share" / "pictora-quest", buildAssets}},
      {dir / "moved" / "game", {dir / "moved" / "share" / "pictora-quest"}},
      {fs::path(), {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(app::ResourceFolders(c.exeFolder, buildExe, buildAssets), c.want) << c.exeFolder;

  // A build tree that moved away no longer matches: only the installed place.
  fs::remove_all(buildExe);
  // The executable folder and the build folder are the same path here, yet it no longer exists on
  // disk, so equal text alone is not enough for a match.
  EXPECT_EQ(app::ResourceFolders(buildExe, buildExe, buildAssets).size(), 1u);
}

TEST_F(ResourceFolderTest, FirstFolderWithAManifestWins) {
  const fs::path installed = dir / "prefix" / "share" / "pictora-quest", build = dir / "build" / "assets";
  // Both folders exist but neither holds a manifest, so the answer is an empty path.
  EXPECT_EQ(app::FirstResourceFolder({installed, build}), fs::path());
  Manifest(build);
  EXPECT_EQ(app::FirstResourceFolder({installed, build}), build);
  // Now both have a manifest, and the order of the list decides, not which was written first.
  Manifest(installed);
  EXPECT_EQ(app::FirstResourceFolder({installed, build}), installed);
}

TEST(ExecutableFolder, IsTheFolderOfTheRunningTest) { EXPECT_TRUE(fs::exists(app::ExecutableFolder() / "app_tests")); }
