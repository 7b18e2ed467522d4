/*
 * Exercises DataFolder against real folders on disk: which relative names it accepts, what its
 * file operations return, and how it picks and checks its root. The root is process-wide state
 * behind static calls, so a test puts a temporary one in place first, and the paths given
 * afterwards are resolved under it. Failures come back as false or an empty optional, with a
 * reason in the optional error string. Only the last test leaves the root unset, to let the
 * environment decide.
 */
#include "platform/data_folder.h"

#include <gtest/gtest.h>

#include "tests/platform/test_support.h"

namespace platform {
namespace {

using testing::ScopedDataFolder;
using testing::ScopedEnv;
using testing::TempDir;
namespace fs = std::filesystem;

TEST(DataFolder, PathsThatLeaveTheRootAreRefused) {
  ScopedDataFolder folder;
  // What counts is where a path ends up, not whether it contains "..": "a/../../outside.txt" goes
  // down one level and up two, so it lands beside the root, while "en/../de" further down stays
  // inside and is accepted.
  for (const char* path : {"/etc/passwd", "../outside.txt", "a/../../outside.txt", "..", "en/../../../x"}) {
    SCOPED_TRACE(path);
    std::string error;
    EXPECT_FALSE(DataFolder::FullPath(path, &error).has_value());
    EXPECT_FALSE(error.empty());
    error.clear();
    EXPECT_FALSE(DataFolder::WriteText(path, "x", &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(DataFolder::ReadText(path).has_value());
    EXPECT_FALSE(DataFolder::Delete(path));
  }
  // The explicit length 3 keeps the null byte in the name; built from the plain literal, the
  // string would stop at "a" and be a valid file name.
  EXPECT_FALSE(DataFolder::WriteText(std::string("a\0b", 3), "x"));
  EXPECT_FALSE(fs::exists(folder.Path().parent_path() / "outside.txt"));
  // Steps that stay inside are fine.
  EXPECT_EQ(DataFolder::FullPath("en/../de/./image_1_0.jpg"), folder.Path() / "de" / "image_1_0.jpg");
  EXPECT_FALSE(DataFolder::Delete(""));  // the root itself is not a file to delete
}

TEST(DataFolder, FileOperations) {
  ScopedDataFolder folder;
  EXPECT_FALSE(DataFolder::Exists("WordsLocalization.csv"));
  EXPECT_FALSE(DataFolder::ReadText("WordsLocalization.csv").has_value());
  ASSERT_TRUE(DataFolder::WriteText("WordsLocalization.csv", "key,English\n"));
  EXPECT_TRUE(DataFolder::Exists("WordsLocalization.csv"));
  // The length counts bytes, line break included: "key," is 4, "English" 7 and the newline 1,
  // which makes 12.
  EXPECT_EQ(DataFolder::Length("WordsLocalization.csv"), 12u);
  EXPECT_EQ(DataFolder::ReadText("WordsLocalization.csv"), "key,English\n");

  ASSERT_TRUE(DataFolder::CreateFolder("en"));
  ASSERT_TRUE(DataFolder::CreateFolder("en"));  // already there
  std::vector<std::uint8_t> bytes = {0xff, 0xd8, 0x00, 0x10};
  ASSERT_TRUE(DataFolder::WriteBytes("en/image_101_0.jpg", bytes));
  EXPECT_EQ(DataFolder::ReadBytes("en/image_101_0.jpg"), bytes);
  ASSERT_TRUE(DataFolder::WriteBytes("de/sub/image_1_0.jpg", bytes));  // parents are made

  ASSERT_TRUE(DataFolder::Delete("en/image_101_0.jpg"));
  EXPECT_FALSE(DataFolder::Exists("en/image_101_0.jpg"));
  EXPECT_TRUE(DataFolder::Delete("en/image_101_0.jpg"));  // nothing left to delete
  EXPECT_FALSE(DataFolder::Length("en/image_101_0.jpg").has_value());
}

TEST(DataFolder, WritesReplaceAtomically) {
  ScopedDataFolder folder;
  // The long text comes first so that an overwrite in place without truncation would show up as
  // "short" followed by 99995 leftover letters.
  ASSERT_TRUE(DataFolder::WriteText("state.json", std::string(100000, 'a')));
  ASSERT_TRUE(DataFolder::WriteText("state.json", "short"));
  EXPECT_EQ(DataFolder::ReadText("state.json"), "short");
  // No temporary files are left beside it.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder.Path())) names.push_back(entry.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{"state.json"});

  // A failed write keeps what was there and reports why.
  ASSERT_TRUE(DataFolder::CreateFolder("taken"));
  ASSERT_TRUE(DataFolder::WriteText("taken/keep.txt", "kept"));
  std::string error;
  // The target is a folder with a file in it, which a file cannot replace. The write must
  // therefore fail without removing the folder or its contents.
  EXPECT_FALSE(DataFolder::WriteText("taken", "over a folder", &error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(DataFolder::ReadText("taken/keep.txt"), "kept");
  EXPECT_FALSE(DataFolder::ReadText("taken").has_value());
}

TEST(DataFolder, UnwritableRootGetsAClearMessage) {
  TempDir dir;
  ASSERT_TRUE(WriteFileAtomically(dir.Path() / "file", {}, 0644));
  // The root's parent is a regular file, so creating the folder fails even for a privileged user,
  // whom permission bits would not stop.
  DataFolder::SetRoot(dir.Path() / "file" / "pictora-quest");
  std::string error;
  EXPECT_FALSE(DataFolder::EnsureWritable(&error));
  EXPECT_NE(error.find("The data folder"), std::string::npos) << error;
  EXPECT_NE(error.find((dir.Path() / "file" / "pictora-quest").string()), std::string::npos) << error;

  DataFolder::SetRoot(dir.Path() / "fresh");
  EXPECT_TRUE(DataFolder::EnsureWritable(&error)) << error;
  EXPECT_TRUE(fs::is_directory(dir.Path() / "fresh"));
  EXPECT_TRUE(fs::is_empty(dir.Path() / "fresh"));
  // An empty root brings back the default. Without this the process would keep pointing at a
  // temporary folder, and DefaultRootFollowsXdg would not see the environment's choice.
  DataFolder::SetRoot({});
}

TEST(DataFolder, DefaultRootFollowsXdg) {
  {
    ScopedEnv xdg("XDG_DATA_HOME", "/srv/data");
    EXPECT_EQ(DataFolder::Root(), fs::path("/srv/data/pictora-quest"));
  }
  // The XDG rules accept absolute paths only, so a relative value counts as unset and the root
  // falls back to .local/share under HOME.
  ScopedEnv xdg("XDG_DATA_HOME", "relative/is/ignored");
  ScopedEnv home("HOME", "/home/ava");
  EXPECT_EQ(DataFolder::Root(), fs::path("/home/ava/.local/share/pictora-quest"));
}

}  // namespace
}  // namespace platform
