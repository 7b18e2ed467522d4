// The executable as a child process: --help, the access log, and a SIGKILL
// that loses no acknowledged write.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <regex>

#include "tests/server/fixture.h"

extern char** environ;

namespace server_test {
namespace {

// A pictora-server child; its stdout line names the port, stderr goes to a file.
class Child {
 public:
  Child(const std::vector<std::string>& args, const std::string& stderr_file) {
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    posix_spawn_file_actions_addopen(&fa, 2, stderr_file.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    std::vector<char*> argv;
    std::string bin = PICTORA_SERVER_BIN;
    argv.push_back(bin.data());
    std::vector<std::string> copy = args;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, bin.c_str(), &fa, nullptr, argv.data(), environ) != 0) throw std::runtime_error("spawn");
    posix_spawn_file_actions_destroy(&fa);
    close(out[1]);
    fd_ = out[0];
  }
  ~Child() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (fd_ >= 0) close(fd_);
  }
  // Reads stdout until the "listening" line; returns its port or 0.
  int port() {
    std::string text;
    char buf[256];
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < until) {
      const ssize_t n = read(fd_, buf, sizeof buf);
      if (n <= 0) break;
      text.append(buf, static_cast<size_t>(n));
      std::smatch m;
      if (std::regex_search(text, m, std::regex(R"(listening on [^ ]+:(\d+))"))) return std::stoi(m[1].str());
    }
    return 0;
  }
  void kill_hard() {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  int terminate() {
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return status;
  }

 private:
  pid_t pid_ = -1;
  int fd_ = -1;
};

std::string run_help() {
  std::string out;
  FILE* p = popen((std::string(PICTORA_SERVER_BIN) + " --help").c_str(), "r");
  char buf[512];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

TEST(Process, HelpListsTheFlags) {
  const std::string help = run_help();
  for (const char* flag : {"--listen", "--data-dir", "--content-dir", "--client-id", "--secret-file", "--public-url",
                           "--test-clock", "--no-access-log"}) {
    EXPECT_NE(help.find(flag), std::string::npos) << flag;
  }
}

struct Session {
  int port;
  httplib::Client c;
  explicit Session(int p) : port(p), c("127.0.0.1", p) {}
  httplib::Result post(const std::string& path, const httplib::Params& f, const std::string& token = "") {
    httplib::Headers h;
    if (!token.empty()) h.emplace("Authorization", "Bearer " + token);
    return c.Post(path.c_str(), h, f);
  }
  httplib::Result json_post(const std::string& path, const std::string& body, const std::string& token) {
    return c.Post(path.c_str(), {{"Authorization", "Bearer " + token}}, body, "application/json");
  }
};

TEST(Process, SigkillLosesNoAcknowledgedWriteAndTheLogHoldsNoTokenOrBody) {
  TempDir tmp;
  const std::string data = tmp.path() + "/data";
  const std::string log = tmp.path() + "/stderr.log";
  const std::vector<std::string> args = {"--listen", "127.0.0.1:0", "--data-dir", data};

  std::vector<std::string> tokens;
  std::string id_token, refresh;
  {
    Child child(args, log);
    const int port = child.port();
    ASSERT_GT(port, 0);
    Session s(port);
    auto r = s.post("/identity/anonymous", {});
    ASSERT_EQ(r->status, 200);
    const auto ident = json::parse(r->body);
    id_token = ident["idToken"];
    refresh = ident["refreshToken"];
    r = s.post("/auth/token", {{"clientId", "pictora-desktop"}, {"idToken", id_token}, {"udid", "kill-test"}});
    ASSERT_EQ(r->status, 200);
    const std::string token = json::parse(r->body)["accessToken"];
    tokens.push_back(token);
    // Many acknowledged writes, then SIGKILL right after the last answer.
    for (int level = 1; level <= 200; ++level) {
      const std::string body =
          R"({"CurrentLevel":)" + std::to_string(level) +
          R"(,"Coins":7,"RevealHints":0,"RemoveHints":0,"EnteredInGameDay":0,"OpenedQuest":"secret-body-marker","CompletedQuest":"","DaysInRow":1})";
      ASSERT_EQ(s.json_post("/player/set-progress", body, token)->status, 200);
    }
    ASSERT_EQ(s.post("/player/update", {{"name", "Survivor"}}, token)->status, 200);
    ASSERT_EQ(s.post("/pictoraQuest/chest/claim-reward", {{"dayNumber", "1"}}, token)->status, 200);
    ASSERT_EQ(s.json_post("/pictoraQuest/achievement/set",
                          R"([{"id":4,"value":12,"operationId":"k1","isSuccess":false}])", token)
                  ->status,
              200);
    child.kill_hard();
  }
  {
    Child child(args, log);
    const int port = child.port();
    ASSERT_GT(port, 0);
    Session s(port);
    const std::string token = tokens[0];  // the generated secret was kept: the token still holds
    auto r = s.post("/player/get-progress", {}, token);
    ASSERT_EQ(r->status, 200) << r->body;
    EXPECT_EQ(json::parse(r->body)["CurrentLevel"], 200);
    EXPECT_EQ(json::parse(s.post("/player/me", {}, token)->body)["name"], "Survivor");
    EXPECT_EQ(s.post("/pictoraQuest/chest/claim-reward", {{"dayNumber", "1"}}, token)->status, 409);
    r = s.post("/pictoraQuest/achievement/get-list", {}, token);
    EXPECT_NE(
        r->body.find(R"({"id":4,"achievementTargets":[10,50,200],"benefits":[30,80,200],)"
                     R"("benefitTypes":["COINS","COINS","COINS"],"currentValue":12,"stageCompletedByProgress":1)"),
        std::string::npos)
        << r->body;
    EXPECT_EQ(s.post("/identity/refresh", {{"refreshToken", refresh}})->status, 200);
    EXPECT_EQ(child.terminate(), 0);  // SIGTERM ends it cleanly
  }
  const std::string text = read_file(log);
  EXPECT_NE(text.find(R"("method":"POST","path":"/player/set-progress","status":200)"), std::string::npos) << text;
  EXPECT_EQ(text.find(tokens[0]), std::string::npos);
  EXPECT_EQ(text.find(id_token), std::string::npos);
  EXPECT_EQ(text.find(refresh), std::string::npos);
  EXPECT_EQ(text.find("secret-body-marker"), std::string::npos);
  EXPECT_EQ(text.find("Survivor"), std::string::npos);
  EXPECT_EQ(text.find("Bearer"), std::string::npos);
}

TEST(Process, NoAccessLogFlagSilencesTheLog) {
  TempDir tmp;
  const std::string log = tmp.path() + "/stderr.log";
  Child child({"--listen", "127.0.0.1:0", "--data-dir", tmp.path() + "/data", "--no-access-log"}, log);
  const int port = child.port();
  ASSERT_GT(port, 0);
  httplib::Client c("127.0.0.1", port);
  EXPECT_EQ(c.Get("/healthz")->status, 200);
  EXPECT_EQ(child.terminate(), 0);
  EXPECT_EQ(read_file(log), "");
}

TEST(Process, BadFlagsAndUnusableFoldersEndWithAMessage) {
  EXPECT_NE(std::system((std::string(PICTORA_SERVER_BIN) + " --bogus >/dev/null 2>&1").c_str()), 0);
  EXPECT_NE(std::system((std::string(PICTORA_SERVER_BIN) +
                         " --listen 127.0.0.1:0 --data-dir /tmp --content-dir /nonexistent/content >/dev/null 2>&1")
                            .c_str()),
            0);
}

}  // namespace
}  // namespace server_test
