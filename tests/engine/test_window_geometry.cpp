// The window's remembered size and position: the file in the data folder,
// what a broken or absent one gives, and where a window is placed on the
// displays there are now.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/render/window_geometry.h"
#include "platform/data_folder.h"
#include "platform/log.h"

using namespace engine;

namespace {

// Window geometry is saved to and read back from a data folder in a temporary directory, and bad
// files are written there by hand to see what the loader makes of them. The log sink collects the
// loader's messages, since the number of lines is part of what is checked. The placement test
// works on plain values with a made-up list of displays, so it needs neither the folder nor this
// fixture.
class WindowGeometryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run side by side apart, and removing the folder
    // first clears what an earlier run with the same id may have left.
    dir_ = std::filesystem::temp_directory_path() / ("pictora-window-" + std::to_string(getpid()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    platform::DataFolder::SetRoot(dir_);
    platform::Log::SetSink([this](platform::LogLevel, std::string_view line) { logs.emplace_back(line); });
  }
  void TearDown() override {
    // The sink captures this fixture, so it has to be gone before the fixture is. The data root is
    // also reset before its folder is deleted.
    platform::Log::SetSink(nullptr);
    platform::DataFolder::SetRoot({});
    std::filesystem::remove_all(dir_);
  }
  std::vector<std::string> logs;

 private:
  std::filesystem::path dir_;
};

TEST_F(WindowGeometryTest, KeptBetweenRuns) {
  // Display 1 and full screen differ from what a missing value gives, which is 0 and false, so a
  // field lost in saving would show.
  const WindowGeometry kept{120, 80, 600, 1000, 1, true};
  ASSERT_TRUE(SaveWindowGeometry(kept));
  auto read = LoadWindowGeometry();
  ASSERT_TRUE(read);
  EXPECT_EQ(read->x, 120);
  EXPECT_EQ(read->y, 80);
  EXPECT_EQ(read->width, 600);
  EXPECT_EQ(read->height, 1000);
  EXPECT_EQ(read->display, 1);
  EXPECT_TRUE(read->fullscreen);
  EXPECT_TRUE(logs.empty());
}

TEST_F(WindowGeometryTest, AnAbsentOrBrokenFileGivesTheDefaultWithOneLogLine) {
  EXPECT_FALSE(LoadWindowGeometry()) << "absent";
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_NE(logs[0].find("window.json not found"), std::string::npos) << logs[0];
  // Width and height are required: text, 10 and 90000 are all refused as a size. A display of -1
  // also rejects the file, and the last text lacks its closing brace.
  const char* broken[] = {
      "",
      "not json",
      "[1, 2]",
      "{}",
      R"({"x":0,"y":0,"width":"wide","height":960})",
      R"({"x":0,"y":0,"width":10,"height":960})",
      R"({"x":0,"y":0,"width":540,"height":90000})",
      R"({"x":0,"y":0,"width":540,"height":960,"display":-1})",
      R"({"x":0,"y":0,"width":540,"height":960)",
  };
  for (const char* text : broken) {
    SCOPED_TRACE(text);
    logs.clear();
    ASSERT_TRUE(platform::DataFolder::WriteText(kWindowGeometryFile, text));
    EXPECT_FALSE(LoadWindowGeometry());
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_NE(logs[0].find("opening at the default size"), std::string::npos) << logs[0];
  }
}

TEST_F(WindowGeometryTest, AWrongValueCountsAsMissingAndTheRestIsKept) {
  struct Case {
    const char* text;
    WindowGeometry expected;
  };
  // Position, display and full screen fall back to 0 or false when unusable, and the size is kept.
  // 80.5 is not a whole number, 1e12 does not fit an int, and 1 is not a boolean.
  const Case cases[] = {
      {R"({"x":"left","y":80,"width":600,"height":1000,"display":1,"fullscreen":true})", {0, 80, 600, 1000, 1, true}},
      {R"({"x":120,"y":80.5,"width":600,"height":1000,"display":"two","fullscreen":"yes"})",
       {120, 0, 600, 1000, 0, false}},
      {R"({"x":1e12,"y":[80],"width":600,"height":1000,"display":{},"fullscreen":1})", {0, 0, 600, 1000, 0, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    logs.clear();
    ASSERT_TRUE(platform::DataFolder::WriteText(kWindowGeometryFile, c.text));
    auto read = LoadWindowGeometry();
    ASSERT_TRUE(read);
    EXPECT_EQ(read->x, c.expected.x);
    EXPECT_EQ(read->y, c.expected.y);
    EXPECT_EQ(read->width, c.expected.width);
    EXPECT_EQ(read->height, c.expected.height);
    EXPECT_EQ(read->display, c.expected.display);
    EXPECT_EQ(read->fullscreen, c.expected.fullscreen);
    // A file with several wrong values still gives a single line.
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_NE(logs[0].find("values of a wrong type or out of range were read as missing"), std::string::npos)
        << logs[0];
  }
}

TEST(WindowPlacementTest, OnItsDisplayInsideItsArea) {
  // The second display begins where the first ends, at x = 1920, so x = 2000 lies 80 units into
  // it.
  const std::vector<Rect> displays = {{0, 0, 1920, 1040}, {1920, 0, 2560, 1400}};
  struct Case {
    const char* what;
    WindowGeometry wanted;
    bool positioned;
    WindowGeometry placed;
  };
  // Centring 540 x 960 on the first display gives (1920 - 540) / 2 = 690 and (1040 - 960) / 2 =
  // 40. The window at (1700, 500) would end at 2240 and 1460, so it moves back to 1920 - 540 =
  // 1380 and 1040 - 960 = 80. A height of 1920 is cut to 1040, which leaves y at 0.
  const Case cases[] = {
      {"default size, centred on the first display", {0, 0, 540, 960, 0, false}, false, {690, 40, 540, 960, 0, false}},
      {"where it was", {2000, 100, 600, 1000, 1, false}, true, {2000, 100, 600, 1000, 1, false}},
      {"on a display that is gone: centred on the first",
       {5000, 100, 600, 1000, 2, false},
       true,
       {660, 20, 600, 1000, 0, false}},
      {"sticking out to the right: moved in", {1700, 500, 540, 960, 0, false}, true, {1380, 80, 540, 960, 0, false}},
      {"taller than the display: shrunk to it", {0, 0, 1080, 1920, 0, false}, false, {420, 0, 1080, 1040, 0, false}},
      {"full screen stays asked for", {2100, 50, 540, 960, 1, true}, true, {2100, 50, 540, 960, 1, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Without `positioned` the wanted x and y are ignored and the window is centred. A display
    // index past the end of the list gives the same result on display 0, even though a position
    // was set.
    const WindowGeometry p = PlaceWindow(c.wanted, c.positioned, displays);
    EXPECT_EQ(p.x, c.placed.x);
    EXPECT_EQ(p.y, c.placed.y);
    EXPECT_EQ(p.width, c.placed.width);
    EXPECT_EQ(p.height, c.placed.height);
    EXPECT_EQ(p.display, c.placed.display);
    EXPECT_EQ(p.fullscreen, c.placed.fullscreen);
  }
}

}  // namespace
