/*
 * Puts PreferenceStore, a typed key-value store in an SQLite file, and the static PlayerPrefs
 * facade in front of it through normal use and through failures. Most tests write in one store,
 * close it by leaving a scope, and judge by what a second store reads from the same file. The
 * failure tests prepare a corrupt file, run a child process that cannot write, or kill a writing
 * process, then check the values, the log lines and the files left behind. A store that cannot
 * reach its file still serves values from memory, so return values and log lines are what tell the
 * cases apart.
 */
#include "platform/preferences.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>

#include "tests/platform/test_support.h"

// POSIX leaves the declaration of this variable to the program; posix_spawn below passes it on to
// the writer.
extern char** environ;

namespace platform {
namespace {

using testing::LogCapture;
using testing::TempDir;
namespace fs = std::filesystem;

// Returns "ok" for a sound database and otherwise SQLite's own words. It opens the file with a
// separate read-only connection, so the answer does not come from the store under test.
std::string IntegrityCheck(const fs::path& path) {
  sqlite3* db = nullptr;
  std::string result = "cannot open";
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* statement = nullptr;
    // A damaged file can yield many rows, but a sound one gives the single row "ok", so the first
    // row is enough. Its text is copied into the string before the statement that owns it is
    // finalized.
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW)
      result = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    else
      result = sqlite3_errmsg(db);
    sqlite3_finalize(statement);
  }
  // Reached after a failed open too, since SQLite usually hands out a handle even then, and
  // closing a null one does nothing.
  sqlite3_close(db);
  return result;
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

TEST(PreferenceStore, ValuesAndTypesSurviveReopening) {
  TempDir dir;
  fs::path file = dir.Path() / "nested" / "prefs.sqlite";  // the folder is missing too
  // Pasted into an SQL statement, this key would end the string and drop the table; it must come
  // back as an ordinary key.
  const std::string trickyKey = "name'); DROP TABLE prefs; --";
  {
    PreferenceStore store;
    ASSERT_TRUE(store.Open(file));
    EXPECT_TRUE(store.IsPersistent());
    EXPECT_TRUE(store.SetInt("current_level", 42));
    EXPECT_TRUE(store.SetString(trickyKey, "Олена \"quoted\""));
    EXPECT_TRUE(store.SetFloat("volume", 0.75f));
    // SQLite stores a NaN as NULL, so the value needs handling of its own to come back as NaN. The
    // check after reopening uses a default of 1.0 to tell the two apart.
    EXPECT_TRUE(store.SetFloat("nan", std::nanf("")));
    EXPECT_TRUE(store.SetString("changes_type", "text"));
    // Setting a key with another type replaces the value and its type; the old text is no longer
    // there, and GetString gives its default.
    EXPECT_TRUE(store.SetInt("changes_type", 7));
    EXPECT_TRUE(store.SetInt("deleted", 1));
    EXPECT_TRUE(store.DeleteKey("deleted"));
    EXPECT_TRUE(store.SetString("empty", ""));
  }
  PreferenceStore store;
  LogCapture log;
  ASSERT_TRUE(store.Open(file));
  EXPECT_TRUE(log.Lines().empty()) << log.All();
  EXPECT_EQ(store.GetInt("current_level"), 42);
  EXPECT_EQ(store.GetString(trickyKey), "Олена \"quoted\"");
  EXPECT_FLOAT_EQ(store.GetFloat("volume"), 0.75f);
  EXPECT_TRUE(std::isnan(store.GetFloat("nan", 1.0f)));
  EXPECT_EQ(store.GetInt("changes_type", -1), 7);
  EXPECT_EQ(store.GetString("changes_type", "default"), "default");
  EXPECT_FALSE(store.HasKey("deleted"));
  EXPECT_TRUE(store.HasKey("empty"));
  // An empty string is a stored value, not a missing one, so the default must not appear.
  EXPECT_EQ(store.GetString("empty", "default"), "");

  // A key holds one type: another type's getter gives the default.
  EXPECT_EQ(store.GetInt("volume", -5), -5);
  EXPECT_EQ(store.GetInt("current_level_missing", 9), 9);
  EXPECT_FLOAT_EQ(store.GetFloat("current_level", 2.5f), 2.5f);
  EXPECT_EQ(store.GetString("current_level", "none"), "none");

  EXPECT_TRUE(store.DeleteAll());
  store.Close();
  // Opening the file again shows that DeleteAll reached the disk and did not just empty the values
  // in memory.
  ASSERT_TRUE(store.Open(file));
  EXPECT_EQ(store.Count(), 0u);
  EXPECT_EQ(IntegrityCheck(file), "ok");
}

TEST(PreferenceStore, LargeIntegersAreNotTruncatedSilently) {
  TempDir dir;
  PreferenceStore store;
  ASSERT_TRUE(store.Open(dir.Path() / "prefs.sqlite"));
  // 2 to the power of 40 has its low 32 bits all zero, so a plain cast to int would give 0 and not
  // the -1 expected below.
  EXPECT_TRUE(store.SetLong("big", 1LL << 40));
  EXPECT_EQ(store.GetLong("big"), 1LL << 40);
  EXPECT_EQ(store.GetInt("big", -1), -1);  // out of int's range: the default, not a wrapped value
}

// One way of spoiling a preferences file: make writes the file, and name becomes part of the
// test's name.
struct CorruptCase {
  const char* name;
  void (*make)(const fs::path& file);
  // Lets GoogleTest print the name in messages instead of the raw bytes of two pointers.
  friend void PrintTo(const CorruptCase& c, std::ostream* out) { *out << c.name; }
};

// Lacks the header an SQLite file begins with, so it is not recognised as a database at all.
void MakeGarbage(const fs::path& file) { WriteFile(file, std::string(3000, '\x5a') + "this is no database"); }

// A perfectly valid database, but with someone else's table and no prefs table; being readable by
// SQLite is not enough to be accepted.
void MakeForeignDatabase(const fs::path& file) {
  sqlite3* db = nullptr;
  sqlite3_open(file.c_str(), &db);
  sqlite3_exec(db, "CREATE TABLE scores (player TEXT, points INTEGER); INSERT INTO scores VALUES ('a', 1);", nullptr,
               nullptr, nullptr);
  sqlite3_close(db);
}

// Builds a real store and then overwrites part of its inside. The file header stays intact, so the
// damage lies deeper than in the garbage case.
void MakeDamagedPages(const fs::path& file) {
  {
    PreferenceStore store;
    ASSERT_TRUE(store.Open(file));
    // 400 values of 100 bytes make at least 40000 bytes, which spreads the table over many pages
    // and gives the junk below something to hit.
    for (int i = 0; i < 400; ++i) ASSERT_TRUE(store.SetString("key_" + std::to_string(i), std::string(100, 'x')));
  }
  {
    // Fold the log into the main file so the damage is not masked.
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    // Leaving WAL mode as well removes the separate log, so the next open has only the main file
    // to read from.
    sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE); PRAGMA journal_mode=DELETE;", nullptr, nullptr, nullptr);
    sqlite3_close(db);
  }
  std::fstream io(file, std::ios::in | std::ios::out | std::ios::binary);
  // With SQLite's default page size of 4096 bytes this is 100 bytes into the second page, and the
  // 3000 bytes of junk end before the third. Opening the stream for both reading and writing keeps
  // the rest of the file.
  io.seekp(4096 + 100);
  std::string junk(3000, '\xff');
  io.write(junk.data(), static_cast<std::streamsize>(junk.size()));
}

// The set-aside copies of corrupt files in `dir` (not their -wal/-shm sides).
std::vector<std::string> CorruptCopies(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    std::string name = entry.path().filename().string();
    if (name.starts_with("prefs.sqlite.corrupt-") && !name.ends_with("-wal") && !name.ends_with("-shm"))
      names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

class PreferenceCorruption : public ::testing::TestWithParam<CorruptCase> {};

// The new store must be usable at once, the old file must survive under another name, and a second
// open must be silent. That last part shows the corruption is handled once and not at each start.
TEST_P(PreferenceCorruption, FileIsSetAsideAndReplacedWithALogLine) {
  TempDir dir;
  fs::path file = dir.Path() / "prefs.sqlite";
  GetParam().make(file);
  {
    LogCapture log;
    PreferenceStore store;
    EXPECT_TRUE(store.Open(file));
    EXPECT_TRUE(log.Contains("[error] Preferences file is corrupt, starting fresh: ")) << log.All();
    EXPECT_TRUE(store.IsPersistent());
    EXPECT_EQ(store.Count(), 0u);
    EXPECT_TRUE(store.SetInt("after", 5));
  }
  EXPECT_EQ(CorruptCopies(dir.Path()).size(), 1u);
  PreferenceStore reopened;
  LogCapture log;
  ASSERT_TRUE(reopened.Open(file));
  EXPECT_TRUE(log.Lines().empty()) << log.All();
  EXPECT_EQ(reopened.GetInt("after"), 5);
  EXPECT_EQ(IntegrityCheck(file), "ok");
}

// The generator turns each case's name into a test name, so these names may hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Files, PreferenceCorruption,
                         ::testing::Values(CorruptCase{"NotADatabase", MakeGarbage},
                                           CorruptCase{"ForeignSchema", MakeForeignDatabase},
                                           CorruptCase{"DamagedPages", MakeDamagedPages}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PreferenceStore, EmptyFileIsAFreshStoreNotACorruptOne) {
  TempDir dir;
  fs::path file = dir.Path() / "prefs.sqlite";
  // SQLite itself treats a file of zero bytes as a new database, so this must not be reported or
  // set aside.
  WriteFile(file, "");
  LogCapture log;
  PreferenceStore store;
  EXPECT_TRUE(store.Open(file));
  EXPECT_TRUE(log.Lines().empty()) << log.All();
  EXPECT_TRUE(CorruptCopies(dir.Path()).empty());
}

TEST(PreferenceStore, EachCorruptFileIsKeptUpToTheNewestThree) {
  TempDir dir;
  fs::path file = dir.Path() / "prefs.sqlite";
  // Each round overwrites the file with numbered garbage, and opening it sets that copy aside. Of
  // the copies 0 to 4, the oldest two have to go.
  for (int i = 0; i < 5; ++i) {
    WriteFile(file, "corrupt copy " + std::to_string(i) + std::string(200, 'x'));
    PreferenceStore store;
    LogCapture log;
    EXPECT_TRUE(store.Open(file));
  }
  const std::vector<std::string> copies = CorruptCopies(dir.Path());
  ASSERT_EQ(copies.size(), 3u);
  // The names sort by time; the newest three remain.
  for (size_t i = 0; i < copies.size(); ++i) {
    std::ifstream in(dir.Path() / copies[i], std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // After sorting, index 0 must hold copy 2, index 1 copy 3 and index 2 copy 4; any other
    // pairing means the wrong ones were dropped or the names do not sort by time.
    EXPECT_TRUE(text.starts_with("corrupt copy " + std::to_string(i + 2))) << copies[i];
  }
}

// Runs `check` in a child process whose writes cannot reach the disk:
// either every file write fails (a full disk) or the child runs without
// write access to `dir` (a read-only folder; as root it drops to nobody).
// Returns the child's exit code (0 when the check held).
enum class NoWrites { FullDisk, ReadOnlyFolder };
// The restrictions go into a child because a process cannot easily take them back. Only the exit
// code returns: 0 or 1 from the check, 10 or 11 if the restriction could not be set up, and 100 if
// the child did not exit normally.
int RunWithoutWrites(NoWrites how, const fs::path& dir, bool (*check)(const fs::path&)) {
  pid_t pid = ::fork();
  if (pid == 0) {
    if (how == NoWrites::FullDisk) {
      ::signal(SIGXFSZ, SIG_IGN);
      // With a file size limit of zero, writing to a regular file raises SIGXFSZ, which would kill
      // the child. With the signal ignored, the write fails with an error that the store can see.
      rlimit none{0, 0};
      if (::setrlimit(RLIMIT_FSIZE, &none) != 0) ::_exit(10);
    } else {
      fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                               fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
      for (const auto& entry : fs::directory_iterator(dir))
        fs::permissions(entry.path(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
      // Permission bits do not hold back root, so the identity is given up. The group has to
      // change first, because after setuid the process no longer has the right to do it.
      if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(11);
    }
    ::_exit(check(dir) ? 0 : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // The child changed modes on the real folder, and these outlive it. They are restored so that
  // the file can be opened for writing again and the folder can be cleaned up.
  fs::permissions(dir, fs::perms::owner_all);
  for (const auto& entry : fs::directory_iterator(dir))
    fs::permissions(entry.path(), fs::perms::owner_read | fs::perms::owner_write);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

// The stored progress is served; writes keep nothing and say so once.
bool PlaysOnFromStoredProgress(const fs::path& dir) {
  LogCapture log;
  PreferenceStore store;
  const bool persistent = store.Open(dir / "prefs.sqlite");
  PlayerPrefs::Bind(&store);
  PlayerPrefs::SetInt("coins", 40);  // the game's writes: no line each
  PlayerPrefs::Bind(nullptr);
  // The operands run from left to right, and the order counts: level 57 is read before SetInt
  // tries 58. That call returns false because nothing is kept, yet the next read gives 58 from
  // memory. The log still holds a single line after the writes through both the facade and the
  // store.
  const bool ok = !persistent && store.IsReadOnly() && store.GetInt("current_level") == 57 &&
                  store.GetString("name") == "Ava" && !store.SetInt("current_level", 58) &&
                  store.GetInt("current_level") == 58 && !store.DeleteKey("name") && log.Lines().size() == 1 &&
                  log.Contains("[error] Preferences in ") && log.Contains("nothing new will be kept");
  if (!ok) std::fprintf(stderr, "read-only store: persistent %d, log:\n%s", persistent, log.All().c_str());
  return ok;
}

TEST(PreferenceStore, UnwritableStoredProgressIsServedReadOnly) {
  for (NoWrites how : {NoWrites::FullDisk, NoWrites::ReadOnlyFolder}) {
    SCOPED_TRACE(how == NoWrites::FullDisk ? "full disk" : "read-only folder");
    TempDir dir;
    {
      PreferenceStore store;
      ASSERT_TRUE(store.Open(dir.Path() / "prefs.sqlite"));
      ASSERT_TRUE(store.SetInt("current_level", 57));
      ASSERT_TRUE(store.SetString("name", "Ava"));
    }
    EXPECT_EQ(RunWithoutWrites(how, dir.Path(), PlaysOnFromStoredProgress), 0);
    // The file is untouched and still opens for writing.
    PreferenceStore reopened;
    ASSERT_TRUE(reopened.Open(dir.Path() / "prefs.sqlite"));
    // Still 57: the 58 written in the child lived only in its memory.
    EXPECT_EQ(reopened.GetInt("current_level"), 57);
    EXPECT_EQ(reopened.GetString("name"), "Ava");
    EXPECT_TRUE(CorruptCopies(dir.Path()).empty());
  }
}

TEST(PreferenceStore, UnwritableLocationFallsBackToMemory) {
  TempDir dir;
  // A regular file where the parent folder should be makes the path impossible for any user, root
  // included.
  WriteFile(dir.Path() / "blocker", "a file where a folder should be");
  LogCapture log;
  PreferenceStore store;
  EXPECT_FALSE(store.Open(dir.Path() / "blocker" / "prefs.sqlite"));
  EXPECT_TRUE(log.Contains("[error] Preferences cannot be stored in")) << log.All();
  EXPECT_FALSE(store.IsPersistent());
  // True here, although nothing reaches a disk: this store is purely in memory. That differs from
  // the read-only store, where a write returns false.
  EXPECT_TRUE(store.SetInt("coins", 100));
  EXPECT_EQ(store.GetInt("coins"), 100);
}

TEST(PlayerPrefs, FacadeServesTheBoundStore) {
  TempDir dir;
  PreferenceStore store;
  ASSERT_TRUE(store.Open(dir.Path() / "prefs.sqlite"));
  PlayerPrefs::Bind(&store);
  PlayerPrefs::SetInt("coins", 240);
  PlayerPrefs::SetString("name", "Ava");
  PlayerPrefs::SetFloat("music", 0.5f);
  PlayerPrefs::Save();
  EXPECT_EQ(store.GetInt("coins"), 240);
  EXPECT_EQ(PlayerPrefs::GetString("name", "x"), "Ava");
  EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat("music", 1.0f), 0.5f);
  EXPECT_EQ(PlayerPrefs::GetInt("music", 3), 3);
  PlayerPrefs::DeleteKey("coins");
  EXPECT_FALSE(PlayerPrefs::HasKey("coins"));
  PlayerPrefs::DeleteAll();
  EXPECT_FALSE(store.HasKey("name"));
  // The facade holds a pointer to the store, so it is unbound before the store goes out of scope.
  // From then on it keeps values in memory of its own.
  PlayerPrefs::Bind(nullptr);
  PlayerPrefs::SetInt("unbound", 1);
  EXPECT_FALSE(store.HasKey("unbound"));
  EXPECT_EQ(PlayerPrefs::GetInt("unbound"), 1);
  // The facade's own values belong to the process, so the key is cleared rather than left for
  // later tests.
  PlayerPrefs::DeleteAll();
}

TEST(PlayerPrefs, AWriteTheFileRefusesIsLoggedAndServedFromMemory) {
  TempDir dir;
  PreferenceStore store;
  ASSERT_TRUE(store.Open(dir.Path() / "prefs.sqlite"));
  ASSERT_TRUE(store.SetInt("coins", 10));
  {
    // Another hand removes the table under the open store: every write fails.
    sqlite3* db = nullptr;
    // A second connection to the same file makes the change, so the open store learns of it only
    // when its next write fails.
    ASSERT_EQ(sqlite3_open((dir.Path() / "prefs.sqlite").c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, "DROP TABLE prefs", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
  }
  PlayerPrefs::Bind(&store);
  LogCapture log;
  PlayerPrefs::SetInt("coins", 20);
  PlayerPrefs::DeleteKey("name");
  PlayerPrefs::Bind(nullptr);
  EXPECT_TRUE(log.Contains("[error] Preferences: writing key \"coins\" failed")) << log.All();
  EXPECT_TRUE(log.Contains("[warning] PlayerPrefs: \"coins\" holds for this run only")) << log.All();
  EXPECT_TRUE(log.Contains("[warning] PlayerPrefs: deleting \"name\" holds for this run only")) << log.All();
  // The file refused the 20, but the running game must see its own last write and not the earlier
  // 10.
  EXPECT_EQ(store.GetInt("coins"), 20);
}

// The writer child acknowledges iteration i only after all of its writes
// returned; it is killed at a random moment, then the file is checked.
struct WriterRun {
  // The number of the last acknowledged iteration, or -1 if there was none, so lastAck + 1 is the
  // count of acknowledged iterations.
  int lastAck = -1;
};

// Starts the writer program with its standard output on a pipe, reads acknowledgements for the
// given time, kills it with SIGKILL and returns the last complete one. SIGKILL cannot be caught,
// so the writer has no chance to flush or close anything.
WriterRun RunWriterAndKill(const fs::path& file, int round, std::chrono::microseconds after) {
  WriterRun run;
  int fds[2];
  // With O_CLOEXEC the writer inherits only the copy placed on its standard output. Once this
  // process closes its own write end as well, the writer's death leaves no writer on the pipe, and
  // reading reaches the end.
  if (::pipe2(fds, O_CLOEXEC) != 0) return run;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  std::string program = PICTORA_PREFS_WRITER;
  std::string path = file.string();
  std::string roundText = std::to_string(round);
  char* argv[] = {program.data(), path.data(), roundText.data(), nullptr};
  pid_t pid = 0;
  int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (rc != 0) {
    ::close(fds[0]);
    ADD_FAILURE() << "cannot start the writer";
    return run;
  }
  std::string received;
  // Appends whatever has arrived and returns true; a timeout, the end of the pipe and an error all
  // return false. Reading during the wait also keeps the pipe from filling up, which would block
  // the writer.
  auto readAvailable = [&](int timeoutMs) {
    pollfd waitFor{fds[0], POLLIN, 0};
    if (::poll(&waitFor, 1, timeoutMs) <= 0) return false;
    char buffer[4096];
    ssize_t got = ::read(fds[0], buffer, sizeof buffer);
    if (got <= 0) return false;
    received.append(buffer, static_cast<std::size_t>(got));
    return true;
  };
  auto deadline = std::chrono::steady_clock::now() + after;
  while (std::chrono::steady_clock::now() < deadline) readAvailable(1);
  ::kill(pid, SIGKILL);
  // Bytes already in the pipe outlive the writer, so acknowledgements sent just before the kill
  // are still collected here.
  while (readAvailable(1000)) {}
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // Only complete lines are acknowledgements.
  std::size_t end = received.rfind('\n');
  if (end != std::string::npos) {
    // Cuts out the last line that has its line break. For "0\n1\n2" the last break is at 3 and the
    // one before it at 1, so the text from 2 up to 3 gives 1; the unfinished "2" is not counted.
    std::size_t start = received.rfind('\n', end - 1);
    start = start == std::string::npos ? 0 : start + 1;
    run.lastAck = std::stoi(received.substr(start, end - start));
  }
  return run;
}

// Repeats write, kill and check on one file, so later rounds also work on a file that has been
// through earlier kills. Keys carry the round number, which keeps the rounds apart.
TEST(PreferenceDurability, KilledWriterLosesNoAcknowledgedWrite) {
  TempDir dir;
  fs::path file = dir.Path() / "prefs.sqlite";
  std::random_device device;
  unsigned seed = device();
  // The seed appears in a failure message, so the same delays can be used again, though the exact
  // moment of a kill still depends on scheduling.
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> delayUs(0, 250000);

  int totalAcks = 0;
  for (int round = 0; round < 12; ++round) {
    // Round 0 kills the writer right after its start, which tries the moment when the file may be
    // missing or half set up. The others wait up to a quarter of a second.
    auto delay = std::chrono::microseconds(round == 0 ? 0 : delayUs(random));
    WriterRun run = RunWriterAndKill(file, round, delay);
    totalAcks += run.lastAck + 1;

    LogCapture log;
    PreferenceStore store;
    ASSERT_TRUE(store.Open(file)) << log.All();
    EXPECT_FALSE(log.Contains("corrupt")) << log.All();
    std::string r = std::to_string(round);
    for (int i = 0; i <= run.lastAck; ++i) {
      std::string suffix = r + "_" + std::to_string(i);
      // The checks expect an iteration whose number leaves 3 when divided by 7 to delete the int
      // key of the one before. With i = 2, iteration 3 deletes the key: if 3 was acknowledged, the
      // key must be gone. If 2 was the last acknowledgement, the kill may have struck before or
      // after the deletion, so neither state is checked.
      bool deletedByAck = (i + 1) % 7 == 3 && i + 1 <= run.lastAck;
      bool mayBeDeleted = (i + 1) % 7 == 3 && i + 1 == run.lastAck + 1;
      if (deletedByAck) {
        EXPECT_FALSE(store.HasKey("int_" + suffix)) << suffix;
      } else if (!mayBeDeleted) {
        ASSERT_EQ(store.GetInt("int_" + suffix, -1), i) << suffix;
      }
      ASSERT_EQ(store.GetString("text_" + suffix), "value " + suffix);
      ASSERT_FLOAT_EQ(store.GetFloat("float_" + suffix, -1.0f), static_cast<float>(i) * 0.5f);
    }
    if (run.lastAck >= 0) {
      int counter = store.GetInt("counter_" + r, -1);
      EXPECT_GE(counter, run.lastAck);
      // At most one iteration can be under way without an acknowledgement, so the counter may be
      // ahead by one but no more.
      EXPECT_LE(counter, run.lastAck + 1);
      // A transaction of two texts is in the file whole or not at all.
      EXPECT_GE(std::stoi(store.GetString("pair_a_" + r, "-1")), run.lastAck);
    }
    // Checked even when nothing was acknowledged: the two texts are then either both missing,
    // which gives equal defaults, or both from the same transaction.
    EXPECT_EQ(store.GetString("pair_a_" + r), store.GetString("pair_b_" + r));
    store.Close();
    ASSERT_EQ(IntegrityCheck(file), "ok") << "round " << round;
  }
  // If the writer never acknowledged anything, the loops above checked nothing, and the test must
  // not pass on that.
  EXPECT_GT(totalAcks, 0);
}

}  // namespace
}  // namespace platform
