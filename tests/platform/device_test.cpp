/*
 * Checks what Device reports about the installation and the machine, and the two things it does to
 * the outside: opening addresses and recording a request to quit. Much of this is process-wide
 * state, such as the network override, the URL opener and the quit flag, so the tests that set it
 * put it back before they end. Environment variables are changed through scoped helpers, and the
 * identifier test switches data folders to play two installs in one process.
 */
#include "platform/device.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <chrono>
#include <thread>

#include "tests/platform/test_support.h"

namespace platform {
namespace {

using testing::ScopedDataFolder;
using testing::ScopedEnv;
using testing::TempDir;
namespace fs = std::filesystem;

TEST(Device, IdentifierIsMadeOnceAndKept) {
  std::string first;
  {
    ScopedDataFolder folder;
    first = Device::UniqueIdentifier();
    // A UUID in text form is 32 hex digits and 4 hyphens.
    EXPECT_EQ(first.size(), 36u);
    // Groups of 8 and 4 digits, each followed by a hyphen, come first, so the version digit opens
    // the third group at index 14.
    EXPECT_EQ(first[14], '4');  // random (version 4) UUID
    EXPECT_EQ(Device::UniqueIdentifier(), first);
    EXPECT_EQ(DataFolder::ReadText("device_id"), first + "\n");

    // Another install (another data folder) gets its own.
    ScopedDataFolder other;
    std::string second = Device::UniqueIdentifier();
    EXPECT_NE(second, first);
    // The first install reads its identifier back.
    DataFolder::SetRoot(folder.Path());
    // This fails if the identifier is cached for the whole process without regard to the root: the
    // second install's value would come back here.
    EXPECT_EQ(Device::UniqueIdentifier(), first);
  }
}

TEST(Device, FixedFacts) {
  EXPECT_EQ(Device::AppVersion(), "1.0");
  EXPECT_EQ(Device::PackageIdentifier(), "quest.pictora.game");
  EXPECT_FALSE(Device::Model().empty());
  EXPECT_EQ(Device::OperatingSystem().rfind("Linux", 0), 0u) << Device::OperatingSystem();
  // POSIX writes the offset as what must be added to local time to reach UTC, so "EET-2" lies two
  // hours east and gives +120 minutes.
  ScopedEnv zone("TZ", "EET-2");
  // The C library picks up a changed TZ for sure only after tzset.
  tzset();
  EXPECT_EQ(Device::TimeZoneOffsetMinutes(), 120);
  {
    ScopedEnv utc("TZ", "UTC0");
    tzset();
    EXPECT_EQ(Device::TimeZoneOffsetMinutes(), 0);
  }
}

TEST(Device, SystemLocaleFromTheEnvironment) {
  struct Case {
    std::optional<std::string> all, messages, lang;
    const char* expected;
  };
  // LC_ALL wins over LC_MESSAGES, which wins over LANG, and an empty value counts as unset, as the
  // "pt_BR" case shows. Encoding and modifier are cut off: "uk_UA.UTF-8" and "de_DE@euro" become
  // "uk_UA" and "de_DE". The C locale names no language and gives an empty string.
  for (const Case& c :
       {Case{std::nullopt, std::nullopt, "uk_UA.UTF-8", "uk_UA"},
        Case{"tr_TR.UTF-8", "de_DE.UTF-8", "en_US.UTF-8", "tr_TR"}, Case{"", "pt_BR", "en_US.UTF-8", "pt_BR"},
        Case{std::nullopt, std::nullopt, "de_DE@euro", "de_DE"}, Case{std::nullopt, std::nullopt, "C.UTF-8", ""},
        Case{std::nullopt, std::nullopt, std::nullopt, ""}}) {
    ScopedEnv all("LC_ALL", c.all);
    ScopedEnv messages("LC_MESSAGES", c.messages);
    ScopedEnv lang("LANG", c.lang);
    EXPECT_EQ(Device::SystemLocale(), c.expected);
  }
}

TEST(Device, NetworkOverride) {
  Device::SetNetworkOverride(false);
  EXPECT_FALSE(Device::NetworkReachable());
  Device::SetNetworkOverride(true);
  EXPECT_TRUE(Device::NetworkReachable());
  Device::SetNetworkOverride(std::nullopt);
  Device::NetworkReachable();  // the real probe answers without failing
}

TEST(Device, OpenUrlOnlyForWebAndStoreAddresses) {
  std::vector<std::string> opened;
  Device::SetUrlOpener([&](const std::string& url) {
    opened.push_back(url);
    return true;
  });
  // Besides foreign schemes, the list has addresses with nothing after the scheme, ones with a
  // space or line break, and "-h", which a command line program could take for an option.
  for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "", "-h", "https://", "http://a b",
                          "https://x\n--help", "xdg-open://x", "market://"}) {
    std::string error;
    EXPECT_FALSE(Device::OpenUrl(url, &error)) << url;
    EXPECT_FALSE(error.empty());
  }
  EXPECT_TRUE(opened.empty());
  EXPECT_TRUE(Device::OpenUrl("https://pictora.quest/privacy"));
  EXPECT_TRUE(Device::OpenUrl("HTTP://example.com"));
  EXPECT_TRUE(Device::OpenUrl("market://details?id=quest.pictora.game"));
  // The store address is rewritten to its web form before it reaches the opener; web addresses
  // pass through unchanged, even with the scheme in capitals.
  EXPECT_EQ(opened, (std::vector<std::string>{"https://pictora.quest/privacy", "HTTP://example.com",
                                              "https://play.google.com/store/apps/details?id=quest.pictora.game"}));
  // The opener holds a reference to the local vector, so it must be removed before the vector goes
  // out of scope.
  Device::SetUrlOpener(nullptr);
}

TEST(Device, OpenUrlPassesTheAddressAsOneArgumentWithoutAShell) {
  TempDir dir;
  fs::path stub = dir.Path() / "xdg-open";
  fs::path record = dir.Path() / "arguments";
  // The stub records its argument count and then each argument, with "|" after each. It writes to
  // a temporary name and renames it, so the waiting loop below cannot read a half-written record.
  std::string script = "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > '" + record.string() + ".tmp'\nmv '" + record.string() +
                       ".tmp' '" + record.string() + "'\n";
  ASSERT_TRUE(
      WriteFileAtomically(stub, std::span(reinterpret_cast<const std::uint8_t*>(script.data()), script.size()), 0755));
  // The stub's folder goes first so that it is found before an installed xdg-open; the rest of
  // PATH stays because the script needs mv.
  std::string path = dir.Path().string() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
  ScopedEnv pathEnv("PATH", path);

  // A shell would split this at ";" and "&", run touch and substitute the output of id. The record
  // must instead show one argument, unchanged, and no file named "pwned".
  const std::string url = "https://example.com/?a=1;touch${IFS}pwned&b=$(id)`id`";
  ASSERT_TRUE(Device::OpenUrl(url));
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!fs::exists(record) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(ReadWholeFile(record), "1|" + url + "|");
  EXPECT_FALSE(fs::exists("pwned"));
  EXPECT_FALSE(fs::exists(dir.Path() / "pwned"));
}

TEST(Device, QuitRequest) {
  Device::ClearQuitRequest();
  EXPECT_FALSE(Device::QuitRequested());
  Device::RequestQuit();
  EXPECT_TRUE(Device::QuitRequested());
  Device::ClearQuitRequest();
}

}  // namespace
}  // namespace platform
