/*
 * Exercises the secret store through its file on disk. Secrets must be readable by a second store
 * object, the folder and file must end up open to the owner alone, and a damaged file must cost
 * its contents but not the ability to save again. Both tests capture the log as well and search it
 * for pieces of the secrets, so a message that quotes a value fails them.
 */
#include "platform/secret_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/platform/test_support.h"

namespace platform {
namespace {

using testing::LogCapture;
using testing::ScopedDataFolder;
namespace fs = std::filesystem;

unsigned ModeOf(const fs::path& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  // The mask keeps the nine permission bits and drops the file type, so results compare directly
  // with values such as 0600.
  return info.st_mode & 0777;
}

TEST(SecretStore, KeepsSecretsOwnerOnlyAndOutOfTheLog) {
  ScopedDataFolder folder;
  LogCapture log;
  const std::string token = "eyJhbGciOi.secret-token-value";
  {
    SecretStore store;
    EXPECT_FALSE(store.Get("BackToken").has_value());
    ASSERT_TRUE(store.Set("BackToken", token));
    ASSERT_TRUE(store.Set("identity", "{\"refresh\":\"r-123\"}"));
    EXPECT_EQ(store.Get("BackToken"), token);
  }
  fs::path dir = folder.Path() / SecretStore::kFolderName;
  fs::path file = dir / SecretStore::kFileName;
  EXPECT_EQ(ModeOf(dir), 0700u);
  EXPECT_EQ(ModeOf(file), 0600u);

  SecretStore reopened;
  EXPECT_EQ(reopened.Get("BackToken"), token);
  EXPECT_EQ(reopened.Get("identity"), "{\"refresh\":\"r-123\"}");
  ASSERT_TRUE(reopened.Delete("BackToken"));
  EXPECT_FALSE(reopened.Get("BackToken").has_value());
  reopened.Reload();
  EXPECT_FALSE(reopened.Get("BackToken").has_value());
  EXPECT_EQ(ModeOf(file), 0600u);
  // The bytes 0xff 0xfe can't occur in valid UTF-8, so Set has to refuse the value.
  EXPECT_FALSE(reopened.Set("bad", "\xff\xfe"));

  EXPECT_EQ(log.All().find("secret-token"), std::string::npos) << log.All();
  EXPECT_EQ(log.All().find("r-123"), std::string::npos) << log.All();
}

TEST(SecretStore, LoosePermissionsAreNarrowedAndDamageIsSurvived) {
  ScopedDataFolder folder;
  fs::path dir = folder.Path() / SecretStore::kFolderName;
  fs::path file = dir / SecretStore::kFileName;
  {
    SecretStore store;
    ASSERT_TRUE(store.Set("BackToken", "t-1"));
  }
  ::chmod(dir.c_str(), 0755);
  ::chmod(file.c_str(), 0644);
  {
    LogCapture log;
    SecretStore store;
    EXPECT_EQ(store.Get("BackToken"), "t-1");
    EXPECT_TRUE(log.Contains("permissions narrowed")) << log.All();
    EXPECT_EQ(ModeOf(dir), 0700u);
    EXPECT_EQ(ModeOf(file), 0600u);
  }
  // The JSON stops inside the string value, as a half-written file would. The fragment t-2 must
  // not be returned, nor quoted in the log message about the damage.
  std::string damaged = "{\"BackToken\": \"t-2";
  ASSERT_TRUE(WriteFileAtomically(
      file, std::span(reinterpret_cast<const std::uint8_t*>(damaged.data()), damaged.size()), 0600));
  LogCapture log;
  SecretStore store;
  EXPECT_FALSE(store.Get("BackToken").has_value());
  EXPECT_TRUE(log.Contains("damaged")) << log.All();
  EXPECT_EQ(log.All().find("t-2"), std::string::npos);
  ASSERT_TRUE(store.Set("BackToken", "t-3"));
  store.Reload();
  EXPECT_EQ(store.Get("BackToken"), "t-3");
}

}  // namespace
}  // namespace platform
