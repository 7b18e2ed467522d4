#pragma once
// The end-to-end fixture of every online test: a real `pictora-server`
// child on a free loopback port with its own data folder (and the built
// content, or a content folder of the test's own), the real `pictora`
// program run headless with a script on its own data folder, and readers of
// both stores afterwards: the game's preference file (SQLite), its secret
// store, and the server's database.
//
//   class MyOnlineTest : public online_test::OnlineTest {};
//   TEST_F(MyOnlineTest, FreshInstallSignsIn) {
//     StartServer();                                   // --test-clock is on
//     GameRun run = RunGame("wait-until pref IsSynchronized 1 20\nquit\n");
//     ASSERT_EQ(run.status, 0) << run.output;
//     EXPECT_EQ(PrefInt("IsSynchronized"), 1);
//     EXPECT_EQ(ServerValue("SELECT count(*) FROM players"), "1");
//   }
//
// Both sides can be stopped, killed with SIGKILL and started again; the
// server keeps its port (and its data) across restarts, so the game's
// backend address stays right. `ServerOptions` adds flags (a short token
// lifetime, another content folder, anything else). `SetServerTime` moves
// the server's test clock. `GameOptions` adds program flags (`--offline`, a
// backend address of a scripted server from scripted_server.h, ...).
//
// Scripts are the program's own (see `pictora --help`); in online scripts
// wait with `wait-until`, whose limit is in real seconds, since a headless
// run steps frames faster than real time.
#include <gtest/gtest.h>
#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace online_test {

class ScriptedServer;

// A folder under the system's temporary folder, removed at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return _path; }

 private:
  std::filesystem::path _path;
};

// Script pieces for the program's scripts.
namespace scripts {
// The built-in word of a level in a language column of the word table.
std::string BuiltInWord(int level, const std::string& language = "English");
// From the first frame: both lessons (levels -1 and 0) solved, level 1 open.
std::string Tutorial();
// Taps the letters of an ASCII word into the open level's row.
std::string TypeWord(const std::string& word);
// Waits for the win screen and continues from it.
std::string WinAndContinue();
// Solves the open regular level and opens the next one.
std::string SolveLevel(int level);
// Waits (real seconds) until sync is done, nothing waits for upload and no
// transfer is in flight, then quits.
std::string SettleAndQuit(double limit = 30);
}  // namespace scripts

// A free loopback port at the moment of asking (nothing listens on it).
int FreePort();
std::string ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, const std::string& text);
// Where a test's screenshot goes to be looked at: "screenshots" of the build
// tree, beside the built content (the folder is made when missing).
std::filesystem::path ScreenshotFile(const std::string& name);
// Polls `holds` every 20 ms for up to `seconds` of real time (a game or
// server running beside the test); false when it never held.
bool Eventually(const std::function<bool()>& holds, double seconds = 30);

// A child process with its stdout and stderr in one file.
class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess() { Kill(); }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool Start(const std::vector<std::string>& argv, const std::filesystem::path& outputFile);
  bool Running();
  // Waits at most `limitSeconds` for the end; the exit status, or -1 when it
  // died of a signal or did not end in time (it is then killed).
  int Wait(double limitSeconds);
  void Terminate();  // SIGTERM, then wait
  void Kill();       // SIGKILL, then wait
  pid_t Pid() const { return _pid; }

 private:
  pid_t _pid = -1;
  int _status = -1;
};

struct ServerOptions {
  bool testClock = true;   // --test-clock
  int tokenLifetime = 0;   // --token-lifetime; 0 leaves the default
  std::string contentDir;  // empty: the built content
  std::vector<std::string> extraArgs;
};

struct GameOptions {
  std::string backendUrl;  // empty: the fixture's server
  bool offline = false;    // --offline
  std::vector<std::string> extraArgs;
};

struct GameRun {
  int status = -1;  // exit status; -1 killed or timed out
  std::string output;
};

class OnlineTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The server. The first start picks the port; later starts keep it.
  void StartServer(const ServerOptions& options = {});
  void StopServer();  // SIGTERM
  void KillServer();  // SIGKILL
  // SIGSTOP: the kernel still takes connections and request bytes, nothing
  // answers them.
  void FreezeServer();
  // True while a connection to the server holds request bytes the server has
  // not read (a request in hand of a frozen server).
  bool ServerHoldsUnreadRequest() const;
  void RestartServer();  // stop, then start with the same options
  bool ServerRunning();
  // The port the server uses, reserved before any start (for a game that
  // starts while the server is down).
  int ServerPort();
  std::string BackendUrl();
  // Game options whose backend is `faults`, passing on to this server what
  // its rules leave alone.
  GameOptions Through(ScriptedServer& faults);
  // The server's log (its stderr and stdout).
  std::string ServerOutput() const;

  // The game. `script` is the script's text.
  GameRun RunGame(const std::string& script, double limitSeconds = 90, const GameOptions& options = {});
  void StartGame(const std::string& script, const GameOptions& options = {});
  GameRun WaitGame(double limitSeconds = 90);
  void KillGame();
  bool GameRunning();

  // The game's preference store, read from its file (any type as text).
  std::optional<std::string> Pref(const std::string& key) const;
  int PrefInt(const std::string& key, int fallback = 0) const;
  // Writes values before a run, as an earlier run would have.
  void SetPrefs(const std::map<std::string, std::string>& texts, const std::map<std::string, long long>& numbers = {});
  void DeletePrefFile();  // the file with its -wal and -shm
  // The game's secret store ("secrets/secrets.json").
  std::optional<std::string> Secret(const std::string& key) const;
  // The keys of the secrets held now (backend token, ID token, refresh
  // credential) whose values show in `log` or anywhere in the bytes of the
  // preference file (its -wal included); empty when they stay in the secret
  // store alone. A store without any of them is a failure of its own.
  std::vector<std::string> SecretsOutsideTheStore(const std::string& log) const;

  // The server's SQLite database, read-only: rows of texts (NULL as "").
  std::vector<std::vector<std::string>> ServerQuery(const std::string& sql,
                                                    const std::vector<std::string>& params = {}) const;
  // The first column of the first row, "" when there is none.
  std::string ServerValue(const std::string& sql, const std::vector<std::string>& params = {}) const;
  // Sets the server's test clock to the given Unix time.
  void SetServerTime(double unixSeconds);
  // A form POST to the server; the status (0 when no answer) and body.
  std::pair<int, std::string> ServerPost(const std::string& path, const std::map<std::string, std::string>& form,
                                         const std::string& token = "");

  std::filesystem::path root() const { return _tmp.path(); }
  std::filesystem::path gameDataDir() const { return _tmp.path() / "game-data"; }
  std::filesystem::path serverDataDir() const { return _tmp.path() / "server-data"; }

 private:
  TempDir _tmp;
  ChildProcess _server;
  ChildProcess _game;
  ServerOptions _serverOptions;
  int _port = 0;
  int _gameRuns = 0;
  std::filesystem::path _gameOutput;
};

}  // namespace online_test
