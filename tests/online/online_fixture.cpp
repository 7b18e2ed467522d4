/*
 * Runs the game program and the reference backend as child processes and gives online tests the
 * means to drive and inspect them. The server is started on a loopback port picked once per test
 * and counts as up when its health probe answers 200; the game then gets a script file assembled
 * from text pieces and writes its output to a log of its own. Results are read from outside: exit
 * status, logs, the preference and server databases, and the secrets file. The port, data folders
 * and server options are kept between starts, so a restarted process meets the state its
 * predecessor left.
 */
#include "tests/online/online_fixture.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "platform/http.h"
#include "platform/preferences.h"
#include "tests/online/scripted_server.h"

#ifndef PICTORA_EXE
#error "PICTORA_EXE must name the game program"
#endif
#ifndef PICTORA_SERVER_EXE
#error "PICTORA_SERVER_EXE must name the reference backend"
#endif
#ifndef PICTORA_TEST_ASSETS_DIR
// With the empty default, BuiltInWord looks for the manifest relative to the working directory and
// returns an empty word if it is not there.
#define PICTORA_TEST_ASSETS_DIR ""
#endif
#ifndef PICTORA_TEST_CONTENT_DIR
#define PICTORA_TEST_CONTENT_DIR ""
#endif

// Handed to posix_spawn so that children inherit the test's environment.
extern char** environ;

namespace fs = std::filesystem;

namespace online_test {

namespace {

using Clock = std::chrono::steady_clock;

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Wall-clock time, needed for the server's clock offset; deadlines use the steady Clock instead,
// which a change of system time cannot move.
double UnixNow() { return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count(); }

// A blocking request over the game's own HTTP client, stepped here.
std::pair<int, std::string> Exchange(platform::HttpRequest request) {
  // The client lives only for this call and nothing else steps it, so the loop has to. A network
  // error comes back as status 0 with the error text in place of the body, which lets StartServer
  // treat a refused connection as just "not 200 yet".
  platform::HttpClient client;
  request.timeout = std::chrono::seconds(10);
  auto transfer = client.Send(std::move(request));
  while (!transfer->IsDone()) {
    client.Step();
    if (!transfer->IsDone()) SleepMs(1);
  }
  if (transfer->IsNetworkError()) return {0, transfer->Error()};
  return {static_cast<int>(transfer->ResponseCode()), transfer->Text()};
}

}  // namespace

TempDir::TempDir() {
  // mkdtemp replaces the six X in place, so the pattern must be a writable string, and it holds
  // the real path afterwards.
  std::string pattern = (fs::temp_directory_path() / "pictora-online-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  _path = pattern;
}

TempDir::~TempDir() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  fs::remove_all(_path, ec);
}

// Binding to port 0 makes the kernel choose a free port, which getsockname then reads back. The
// socket is closed before returning so that the server can bind the number itself. A failure gives
// 0, which ServerPort takes as "not chosen yet".
int FreePort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  socklen_t length = sizeof address;
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  ::close(fd);
  return port;
}

// A file that cannot be opened reads as an empty string, not as an error; the JSON readers below
// turn that into "no value".
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

fs::path ScreenshotFile(const std::string& name) {
  const fs::path dir = fs::path(PICTORA_TEST_CONTENT_DIR).parent_path() / "screenshots";
  fs::create_directories(dir);
  return dir / name;
}

// The condition is checked before the deadline, so it runs at least once even with a limit of 0.
// Nothing is stepped here: the condition must come true through another process or thread.
bool Eventually(const std::function<bool()>& holds, double seconds) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!holds()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

void WriteFile(const fs::path& path, const std::string& text) {
  if (path.has_parent_path()) fs::create_directories(path.parent_path());
  // The temporary stream closes at the end of this statement, so the text is written out before a
  // child is started to read it. An existing file is replaced.
  std::ofstream(path, std::ios::binary) << text;
}

// Script pieces.

namespace scripts {

// Looks the word up in a comma-separated table whose file name comes from the asset manifest. The
// header row gives the language's column and the first cell of later rows is the level: with a
// header "id,English,German", German is column 2, and the row "5,cat,Katze" gives "Katze" for
// level 5. A missing file, language or level gives an empty string.
std::string BuiltInWord(int level, const std::string& language) {
  const fs::path assets = PICTORA_TEST_ASSETS_DIR;
  // Parsing without exceptions yields a discarded value on bad or empty input, and the is_object
  // test below catches it.
  auto manifest = nlohmann::json::parse(ReadFile(assets / "manifest.json"), nullptr, false);
  if (!manifest.is_object() || !manifest.contains("Localization/WordsLocalization")) return {};
  std::istringstream table(ReadFile(assets / manifest["Localization/WordsLocalization"].get<std::string>()));
  std::string line;
  size_t column = std::string::npos;
  // Cuts at each comma, without any quoting. getline yields no cell after a trailing comma, so
  // "7,cat," has two cells; hence the bounds check on the column below.
  auto split = [](const std::string& row) {
    std::vector<std::string> cells;
    std::stringstream in(row);
    std::string cell;
    while (std::getline(in, cell, ',')) cells.push_back(cell);
    return cells;
  };
  while (std::getline(table, line)) {
    // With CRLF line ends the last header cell would keep the '\r' and never equal the language
    // name.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    auto cells = split(line);
    // npos also means that the header has not been read yet, so this branch handles the first row
    // only.
    if (column == std::string::npos) {
      for (size_t i = 0; i < cells.size(); ++i)
        if (cells[i] == language) column = i;
      if (column == std::string::npos) return {};
      continue;
    }
    if (!cells.empty() && cells[0] == std::to_string(level) && column < cells.size()) return cells[column];
  }
  return {};
}

// Taps the letters of `word` (ASCII words of the English table) into the row.
std::string TypeWord(const std::string& word) {
  // "cat" becomes taps on C, A and T, each followed by a wait; an empty word adds no taps. The
  // cast to unsigned char is needed because toupper is undefined for negative values.
  std::string script;
  for (char letter : word)
    script += "tap-text Canvas/PanelGamePlay/Letters " +
              std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(letter)))) + "\nwait 0.3\n";
  return script;
}

std::string WinAndContinue() {
  return "wait-until active Canvas/Windows/WinScreen 10\n"
         "wait 1\n"
         "tap Canvas/Windows/WinScreen/Card/ContinueButton\n"
         "wait 1.5\n";
}

std::string Tutorial() {
  // Plays the words of levels -1 and 0, with the remove-letters hint used between them. The words
  // are looked up while the script is built, before the game runs.
  return "wait-until active Canvas/PanelGamePlay 30\nwait 3.5\n" + TypeWord(BuiltInWord(-1)) + WinAndContinue() +
         "tap Canvas/PanelGamePlay/HintsButton\nwait 0.5\n"
         "tap Canvas/Windows/HintScreen/Card/RemoveLettersItem\nwait 1\n" +
         TypeWord(BuiltInWord(0)) + WinAndContinue();
}

std::string SolveLevel(int level) {
  // Waiting for the level number first keeps the taps from landing while the previous level is
  // still shown.
  return "wait-until text Canvas/PanelGamePlay/TopBar/LevelNumber Level " + std::to_string(level) + " 10\n" +
         TypeWord(BuiltInWord(level)) + WinAndContinue();
}

std::string SettleAndQuit(double limit) {
  // The limit loses its fraction (7.9 becomes 7) and applies to each of the four waits separately,
  // so with 10 they can add up to 40. The limit given to WaitGame has to leave room for that.
  const std::string l = std::to_string(static_cast<int>(limit));
  return "wait 1\n"
         "wait-until pref IsSynchronized 1 " +
         l +
         "\n"
         "wait 0.5\n"
         "wait-until network-idle " +
         l +
         "\n"
         "wait-until pref DataIsNeedToSend 0 " +
         l +
         "\n"
         "wait-until network-idle " +
         l +
         "\n"
         "frames 10\n"
         "quit\n";
}

}  // namespace scripts

// ChildProcess.

bool ChildProcess::Start(const std::vector<std::string>& argv, const fs::path& outputFile) {
  // One object holds at most one child, so an earlier one is ended and reaped before its pid is
  // overwritten.
  Kill();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Appending keeps the output of earlier runs when a restarted server writes to the same log.
  // Descriptor 2 then shares this open file, so both streams land in it in the order written.
  posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  // posix_spawn wants mutable char pointers and a null at the end. The pointers refer into this
  // copy, so it must stay unchanged until the spawn returns.
  std::vector<std::string> copy = argv;
  std::vector<char*> args;
  for (auto& a : copy) args.push_back(a.data());
  args.push_back(nullptr);
  const int rc = ::posix_spawn(&_pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) _pid = -1;
  _status = -1;
  return rc == 0;
}

// Also reaps: the first call after the child ends collects its exit status and forgets the pid,
// since the system may then reuse the number.
bool ChildProcess::Running() {
  if (_pid <= 0) return false;
  int raw = 0;
  const pid_t done = ::waitpid(_pid, &raw, WNOHANG);
  if (done == 0) return true;
  // Only a normal exit has a status of its own; a child ended by a signal is reported as -1.
  _status = done == _pid && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  _pid = -1;
  return false;
}

// A child that exits with 3 gives 3, also when an earlier Running call has already reaped it.
// Reaching the limit kills the child and gives -1, the same value as an end by signal.
int ChildProcess::Wait(double limitSeconds) {
  const auto until =
      Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(limitSeconds));
  while (Running()) {
    if (Clock::now() >= until) {
      Kill();
      return -1;
    }
    SleepMs(5);
  }
  return _status;
}

void ChildProcess::Terminate() {
  // Gives the child 20 seconds to shut down by itself; Wait kills it when they are over.
  if (_pid <= 0) return;
  ::kill(_pid, SIGTERM);
  ::kill(_pid, SIGCONT);  // a stopped child takes its SIGTERM only once it runs
  if (Wait(20) == -1 && _pid > 0) Kill();
}

void ChildProcess::Kill() {
  // SIGKILL also ends a stopped child, so the blocking waitpid that follows returns and leaves no
  // zombie.
  if (_pid <= 0) return;
  ::kill(_pid, SIGKILL);
  ::waitpid(_pid, nullptr, 0);
  _pid = -1;
  _status = -1;
}

// OnlineTest.

void OnlineTest::SetUp() {
  fs::create_directories(gameDataDir());
  fs::create_directories(serverDataDir());
}

void OnlineTest::TearDown() {
  _game.Kill();
  _server.Terminate();
}

int OnlineTest::ServerPort() {
  // Chosen on first use and then kept, so BackendUrl can be asked before the server starts and
  // stays valid across restarts.
  if (_port == 0) _port = FreePort();
  return _port;
}

std::string OnlineTest::BackendUrl() { return "http://127.0.0.1:" + std::to_string(ServerPort()); }

GameOptions OnlineTest::Through(ScriptedServer& faults) {
  // The scripted server sits between the two: the game talks to its address and it is told the
  // real backend as upstream.
  faults.SetUpstream(BackendUrl());
  GameOptions options;
  options.backendUrl = faults.Url();
  return options;
}

std::string OnlineTest::ServerOutput() const { return ReadFile(root() / "server.log"); }

void OnlineTest::StartServer(const ServerOptions& options) {
  // Remembered for RestartServer.
  _serverOptions = options;
  const std::string content = options.contentDir.empty() ? PICTORA_TEST_CONTENT_DIR : options.contentDir;
  std::vector<std::string> argv = {PICTORA_SERVER_EXE,
                                   "--listen",
                                   "127.0.0.1:" + std::to_string(ServerPort()),
                                   "--data-dir",
                                   serverDataDir().string(),
                                   "--content-dir",
                                   content,
                                   "--threads",
                                   "16"};
  if (options.testClock) argv.push_back("--test-clock");
  if (options.tokenLifetime > 0) {
    argv.push_back("--token-lifetime");
    argv.push_back(std::to_string(options.tokenLifetime));
  }
  argv.insert(argv.end(), options.extraArgs.begin(), options.extraArgs.end());
  // A failed ASSERT leaves only this function; the calling test goes on unless it checks for a
  // fatal failure.
  ASSERT_TRUE(_server.Start(argv, root() / "server.log"));
  // Ready once it answers its health probe.
  const auto until = Clock::now() + std::chrono::seconds(20);
  while (Clock::now() < until) {
    if (Exchange(platform::HttpRequest::Get(BackendUrl() + "/healthz")).first == 200) return;
    // A server that dies while starting fails the test at once with its log, instead of using up
    // the whole wait.
    ASSERT_TRUE(_server.Running()) << "pictora-server ended at start:\n" << ServerOutput();
    SleepMs(5);
  }
  FAIL() << "pictora-server did not answer within 20 s:\n" << ServerOutput();
}

void OnlineTest::StopServer() { _server.Terminate(); }
void OnlineTest::KillServer() { _server.Kill(); }
// The kernel still accepts connections and buffers data for a stopped process, so requests arrive
// but stay unread, which ServerHoldsUnreadRequest can observe. StopServer wakes the process again
// to end it.
void OnlineTest::FreezeServer() { ::kill(_server.Pid(), SIGSTOP); }

bool OnlineTest::ServerHoldsUnreadRequest() const {
  // Rows of /proc/net/tcp: "sl local rem st tx_queue:rx_queue ...", the
  // addresses as HEXIP:HEXPORT; state 01 is an established connection.
  std::istringstream table(ReadFile("/proc/net/tcp"));
  std::string line;
  std::getline(table, line);  // the header
  while (std::getline(table, line)) {
    std::istringstream row(line);
    std::string slot, local, remote, state, queues;
    if (!(row >> slot >> local >> remote >> state >> queues)) continue;
    const auto colon = local.rfind(':');
    const auto split = queues.find(':');
    if (colon == std::string::npos || split == std::string::npos || state != "01") continue;
    // Ports are hexadecimal: "0100007F:1F90" is port 8080. Comparing the local address picks the
    // server's end of a connection; at the client's end this port is in the remote column.
    if (std::stoi(local.substr(colon + 1), nullptr, 16) != _port) continue;
    // The part after the colon counts received bytes that the process has not read:
    // "00000000:0000005A" means 90 are waiting.
    if (std::stoul(queues.substr(split + 1), nullptr, 16) > 0) return true;
  }
  return false;
}
void OnlineTest::RestartServer() {
  _server.Terminate();
  StartServer(_serverOptions);
}
bool OnlineTest::ServerRunning() { return _server.Running(); }

void OnlineTest::StartGame(const std::string& script, const GameOptions& options) {
  // Each run gets its own numbered script and log, while the data folder is shared, so a second
  // run continues with the preferences of the first.
  const fs::path scriptFile = root() / ("script-" + std::to_string(++_gameRuns) + ".txt");
  WriteFile(scriptFile, script);
  _gameOutput = root() / ("game-" + std::to_string(_gameRuns) + ".log");
  std::vector<std::string> argv = {PICTORA_EXE,
                                   "--headless",
                                   "--mute",
                                   "--data-dir",
                                   gameDataDir().string(),
                                   "--assets-dir",
                                   PICTORA_TEST_ASSETS_DIR,
                                   "--backend-url",
                                   options.backendUrl.empty() ? BackendUrl() : options.backendUrl,
                                   "--script",
                                   scriptFile.string()};
  if (options.offline) argv.push_back("--offline");
  argv.insert(argv.end(), options.extraArgs.begin(), options.extraArgs.end());
  ASSERT_TRUE(_game.Start(argv, _gameOutput));
}

GameRun OnlineTest::WaitGame(double limitSeconds) {
  GameRun run;
  run.status = _game.Wait(limitSeconds);
  // Read only after Wait, when the game has ended or been killed and writes no more.
  run.output = ReadFile(_gameOutput);
  return run;
}

GameRun OnlineTest::RunGame(const std::string& script, double limitSeconds, const GameOptions& options) {
  StartGame(script, options);
  return WaitGame(limitSeconds);
}

void OnlineTest::KillGame() { _game.Kill(); }
bool OnlineTest::GameRunning() { return _game.Running(); }

std::optional<std::string> OnlineTest::Pref(const std::string& key) const {
  // Read-only and without creating anything: the game may be running.
  const fs::path file = gameDataDir() / platform::kPreferencesFileName;
  if (!fs::exists(file)) return std::nullopt;
  sqlite3* db = nullptr;
  std::optional<std::string> value;
  const std::string uri = "file:" + file.string() + "?mode=ro";
  if (sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) == SQLITE_OK) {
    // Waits up to 5 seconds for a lock held by the running game instead of failing at once.
    sqlite3_busy_timeout(db, 5000);
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT value FROM prefs WHERE key = ?1", -1, &statement, nullptr) == SQLITE_OK) {
      sqlite3_bind_text(statement, 1, key.c_str(), -1, SQLITE_TRANSIENT);
      if (sqlite3_step(statement) == SQLITE_ROW) {
        // The column's type varies by row, so each kind is turned into text: the integer 1 gives
        // "1", and a NULL gives an empty string, unlike a missing key, which gives nullopt.
        switch (sqlite3_column_type(statement, 0)) {
          case SQLITE_INTEGER:
            value = std::to_string(sqlite3_column_int64(statement, 0));
            break;
          case SQLITE_FLOAT: {
            std::ostringstream out;
            // 17 significant digits let any double be read back exactly; 0.1 appears as
            // 0.10000000000000001.
            out.precision(17);
            out << sqlite3_column_double(statement, 0);
            value = out.str();
            break;
          }
          default: {
            const unsigned char* text = sqlite3_column_text(statement, 0);
            value = std::string(text ? reinterpret_cast<const char*>(text) : "");
          }
        }
      }
    }
    sqlite3_finalize(statement);
  }
  // SQLite usually hands out a handle even when opening fails, so it is closed on both paths;
  // closing null does nothing.
  sqlite3_close(db);
  return value;
}

int OnlineTest::PrefInt(const std::string& key, int fallback) const {
  auto text = Pref(key);
  if (!text) return fallback;
  try {
    // stoi reads a leading number, so "1.5" gives 1; text without one, or a number outside int,
    // throws and gives the fallback.
    return std::stoi(*text);
  } catch (...) {
    return fallback;
  }
}

void OnlineTest::SetPrefs(const std::map<std::string, std::string>& texts,
                          const std::map<std::string, long long>& numbers) {
  // Writing through the game's own store class gives the file the layout that the game reads.
  platform::PreferenceStore store;
  ASSERT_TRUE(store.Open(gameDataDir() / platform::kPreferencesFileName));
  for (const auto& [key, value] : texts) ASSERT_TRUE(store.SetString(key, value));
  for (const auto& [key, value] : numbers) ASSERT_TRUE(store.SetLong(key, value));
}

void OnlineTest::DeletePrefFile() {
  // The side files must go with the database, since the write-ahead log can hold pages not yet in
  // the main file. Removing an absent file is no error.
  for (const char* suffix : {"", "-wal", "-shm"})
    fs::remove(gameDataDir() / (std::string(platform::kPreferencesFileName) + suffix));
}

std::optional<std::string> OnlineTest::Secret(const std::string& key) const {
  auto json = nlohmann::json::parse(ReadFile(gameDataDir() / "secrets" / "secrets.json"), nullptr, false);
  if (!json.is_object() || !json.contains(key) || !json[key].is_string()) return std::nullopt;
  return json[key].get<std::string>();
}

std::vector<std::string> OnlineTest::SecretsOutsideTheStore(const std::string& log) const {
  std::string prefBytes;
  // Recent writes may still be only in the write-ahead log, so its bytes are searched too.
  for (const char* suffix : {"", "-wal"}) {
    const fs::path file = gameDataDir() / (std::string(platform::kPreferencesFileName) + suffix);
    if (fs::exists(file)) prefBytes += ReadFile(file);
  }
  std::vector<std::string> found;
  bool anyHeld = false;
  for (const char* key : {"BackToken", "IdentityIdToken", "IdentityRefreshToken"}) {
    const auto value = Secret(key);
    if (!value || value->empty()) continue;
    anyHeld = true;
    if (log.find(*value) != std::string::npos) found.push_back(std::string(key) + " in the log");
    if (prefBytes.find(*value) != std::string::npos) found.push_back(std::string(key) + " in the preference file");
  }
  // Without any token the search would find nothing and prove nothing, so that case fails the
  // test.
  if (!anyHeld) ADD_FAILURE() << "the secret store holds no token";
  return found;
}

std::vector<std::vector<std::string>> OnlineTest::ServerQuery(const std::string& sql,
                                                              const std::vector<std::string>& params) const {
  std::vector<std::vector<std::string>> rows;
  const std::string uri = "file:" + (serverDataDir() / "pictora.db").string() + "?mode=ro";
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) != SQLITE_OK) {
    // The message belongs to the handle and has to be read before the close.
    ADD_FAILURE() << "cannot open the server database: " << sqlite3_errmsg(db);
    sqlite3_close(db);
    return rows;
  }
  sqlite3_busy_timeout(db, 5000);
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
    ADD_FAILURE() << "bad query '" << sql << "': " << sqlite3_errmsg(db);
    sqlite3_close(db);
    return rows;
  }
  for (size_t i = 0; i < params.size(); ++i)
    sqlite3_bind_text(statement, static_cast<int>(i + 1), params[i].c_str(), -1, SQLITE_TRANSIENT);
  while (sqlite3_step(statement) == SQLITE_ROW) {
    std::vector<std::string> row;
    for (int c = 0; c < sqlite3_column_count(statement); ++c) {
      // NULL becomes an empty string, so callers cannot tell the two apart.
      const unsigned char* text = sqlite3_column_text(statement, c);
      row.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
    }
    rows.push_back(std::move(row));
  }
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return rows;
}

std::string OnlineTest::ServerValue(const std::string& sql, const std::vector<std::string>& params) const {
  auto rows = ServerQuery(sql, params);
  // No row, a NULL and a failed query all give an empty string; the failed query has also been
  // recorded as a test failure.
  return rows.empty() || rows[0].empty() ? std::string() : rows[0][0];
}

std::pair<int, std::string> OnlineTest::ServerPost(const std::string& path,
                                                   const std::map<std::string, std::string>& form,
                                                   const std::string& token) {
  auto request = platform::HttpRequest::PostForm(BackendUrl() + path, platform::FormFields(form.begin(), form.end()));
  if (!token.empty()) request.SetHeader("Authorization", "Bearer " + token);
  return Exchange(std::move(request));
}

void OnlineTest::SetServerTime(double unixSeconds) {
  char offset[64];
  // The server is sent a difference, not a time: with the clock at 1000 and 87400 wanted, the
  // offset is "86400.000000".
  std::snprintf(offset, sizeof offset, "%.6f", unixSeconds - UnixNow());
  auto [status, body] = ServerPost("/test/clock", {{"offset", offset}});
  ASSERT_EQ(status, 200) << "the server's test clock refused: " << body;
}

}  // namespace online_test
