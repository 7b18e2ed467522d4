// Runs the real program headless with scripts, as the end-to-end checks and
// the README's pictures do.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// The status stays -1 when the program could not be started or its shell did not exit normally.
// The output holds standard output and standard error together, because the command ends in 2>&1.
struct Result {
  int status = -1;
  std::string output;
};

class ProgramTest : public ::testing::Test {
 protected:
  fs::path dir;
  void SetUp() override {
    // The process id keeps test programs that run side by side apart, and the test name does the
    // same for tests within one process. Clearing the folder first drops what an earlier process
    // with the same id may have left.
    dir = fs::temp_directory_path() / ("pictora-app-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  Result Run(const std::string& args) { return RunWithData(args, dir / "data"); }
  // Paths stand in single quotes for the shell, so they may hold spaces but not a single quote.
  // The args string is pasted in as it stands, so callers quote the paths inside it themselves.
  Result RunWithData(const std::string& args, const fs::path& data, const fs::path& exe = PICTORA_EXE) {
    const std::string cmd =
        "'" + exe.string() + "' --headless --offline --data-dir '" + data.string() + "' " + args + " 2>&1";
    Result r;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return r;
    std::array<char, 4096> buf;
    size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) r.output.append(buf.data(), n);
    int raw = ::pclose(p);
    // pclose gives a wait status, not an exit code, so the code has to be unpacked. The -1 for an
    // abnormal end differs from the 0, 1 and 2 that the tests expect.
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return r;
  }

  // The temporary stream is closed at the end of its statement, so the text is on disk before the
  // path is returned. The file name is fixed: a second call in the same test overwrites the first
  // script, which must have run by then.
  fs::path Script(const std::string& text) {
    fs::path path = dir / "script.txt";
    std::ofstream(path) << text;
    return path;
  }
};

}  // namespace

TEST_F(ProgramTest, HelpListsEveryFlag) {
  Result r = Run("--help");
  EXPECT_EQ(r.status, 0);
  for (const char* flag :
       {"--headless", "--frames", "--fixed-dt", "--screenshot", "--script", "--data-dir", "--backend-url",
        "--window-size", "--notification-intent", "--deliver-reminders", "--deliver-wait", "--ads", "--device-time"})
    EXPECT_NE(r.output.find(flag), std::string::npos) << flag;
}

TEST_F(ProgramTest, BadArgumentsAndScriptsExitWithAMessage) {
  Result bad = Run("--frames many");
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.output.find("--frames"), std::string::npos);

  // Input that cannot be understood ends with status 2, while a script whose expectation fails
  // ends with 1. The bad command is on the second line, and the message has to count lines from 1.
  Result broken = Run("--script '" + Script("wait 1\nleap 3\n").string() + "'");
  EXPECT_EQ(broken.status, 2);
  EXPECT_NE(broken.output.find("line 2: unknown command 'leap'"), std::string::npos) << broken.output;
}

TEST_F(ProgramTest, ScriptChecksPassAndWriteScreenshots) {
  const fs::path shot = dir / "splash.png";
  Result r = Run("--script '" +
                 Script("frames 5\n"
                        "expect-active Canvas\n"
                        "screenshot " +
                        shot.string() +
                        "\n"
                        "wait 9\n"
                        "expect-active Canvas/PanelGamePlay\n"
                        "quit\n")
                     .string() +
                 "'");
  EXPECT_EQ(r.status, 0) << r.output;
  std::ifstream png(shot, std::ios::binary);
  // A PNG file starts with one non-text byte and then the letters PNG, hence the skip of one. If
  // the screenshot is missing, the zeroed array stays as it is and the comparison fails.
  char sig[4] = {};
  png.read(sig, 4);
  EXPECT_EQ(std::string(sig + 1, 3), "PNG");
}

TEST_F(ProgramTest, FailedExpectationNamesPathExpectedAndFound) {
  // The panel is active after the same nine seconds in the test above, so expecting it to be
  // inactive must fail.
  Result r = Run("--script '" +
                 Script("wait 9\n"
                        "expect-inactive Canvas/PanelGamePlay\n")
                     .string() +
                 "'");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("line 2: Canvas/PanelGamePlay: expected inactive, found active"), std::string::npos)
      << r.output;

  Result t = Run("--script '" + Script("frames 2\nexpect-text Canvas/Nowhere Hello\n").string() + "'");
  EXPECT_EQ(t.status, 1);
  EXPECT_NE(t.output.find("Canvas/Nowhere: expected text \"Hello\", found no such object"), std::string::npos)
      << t.output;
}

TEST_F(ProgramTest, WaitUntilEndsWhenItHoldsAndFailsAfterItsRealLimit) {
  // The first wait is already met by Canvas, so the script goes on to quit. The second names an
  // object that does not exist and has to run into its 0.3 second limit.
  Result held = Run("--script '" + Script("wait-until active Canvas 5\nquit\n").string() + "'");
  EXPECT_EQ(held.status, 0) << held.output;
  Result missed = Run("--script '" + Script("wait-until active Canvas/Nowhere 0.3\n").string() + "'");
  EXPECT_EQ(missed.status, 1);
  EXPECT_NE(missed.output.find("line 1: wait-until Canvas/Nowhere: not met within 0.3 s, found no such object"),
            std::string::npos)
      << missed.output;
}

TEST_F(ProgramTest, UnusableDataFolderIsSaidAtStartAndTheGameStillRuns) {
  // A plain file stands where a parent folder is needed, so no folder can be created below it,
  // whatever rights the user has.
  const fs::path blocker = dir / "not-a-folder";
  std::ofstream(blocker) << "x";
  Result r = RunWithData("--frames 3", blocker / "data");
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("cannot be used"), std::string::npos) << r.output;
}

TEST_F(ProgramTest, FixedStepAndFrameCountEndTheRun) {
  const fs::path shot = dir / "last.png";
  // No script says quit here: the frame count alone has to end the run, with the screenshot
  // written by then.
  Result r = Run("--frames 3 --fixed-dt 0.5 --screenshot '" + shot.string() + "'");
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_TRUE(fs::exists(shot));
}

TEST_F(ProgramTest, CopyOutsideTheBuildTreeSaysWhereItLookedForResources) {
  // The copy lies in elsewhere/bin, so the installed place is its sibling
  // elsewhere/share/pictora-quest, which is never created. The run must still end with 0 and only
  // report the folder it tried.
  const fs::path copy = dir / "elsewhere" / "bin" / "pictora";
  fs::create_directories(copy.parent_path());
  fs::copy_file(PICTORA_EXE, copy);
  Result r = RunWithData("--frames 2", dir / "data", copy);
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(
      r.output.find("no built resources found (looked in " + (dir / "elsewhere" / "share" / "pictora-quest").string() +
                    "); install the game, build it, or pass --assets-dir"),
      std::string::npos)
      << r.output;
}
