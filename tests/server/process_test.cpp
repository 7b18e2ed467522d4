// The executable as a child process: --help, the access log, a SIGKILL that
// loses no acknowledged write, and two processes over one database.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <latch>
#include <regex>

#include "tests/server/child_process.h"
#include "tests/server/fixture.h"

namespace server_test {
namespace {

std::string run_help() {
  std::string out;
  // popen captures standard output only, so the help text has to be printed there.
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

// A client bound to one server process by its port. The threads below each make their own, so no
// client is shared between them.
struct Session {
  int port;
  httplib::Client c;
  explicit Session(int p) : port(p), c("127.0.0.1", p) {}
  httplib::Result post(const std::string& path, const httplib::Params& f, const std::string& token = "") {
    httplib::Headers h;
    // Without a token no Authorization header is sent at all, as the sign-in routes are called
    // before there is one.
    if (!token.empty()) h.emplace("Authorization", "Bearer " + token);
    return c.Post(path.c_str(), h, f);
  }
  httplib::Result json_post(const std::string& path, const std::string& body, const std::string& token) {
    return c.Post(path.c_str(), {{"Authorization", "Bearer " + token}}, body, "application/json");
  }
};

// Runs the executable twice with the same arguments: the first run takes the writes and is killed,
// the second must show them all. The log is searched at the end for what must not be in it.
TEST(Process, SigkillLosesNoAcknowledgedWriteAndTheLogHoldsNoTokenOrBody) {
  TempDir tmp;
  const std::string data = tmp.path() + "/data";
  const std::string log = tmp.path() + "/stderr.log";
  TestDatabase db;
  std::vector<std::string> args = {"--listen", "127.0.0.1:0", "--data-dir", data};
  for (const auto& f : db.flags()) args.push_back(f);

  // Kept outside the blocks because the tokens of the first process are used against the second
  // and then looked for in the log.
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
      // Only the level changes, so the last answered upload leaves 200, the value read back after
      // the restart. The marker in OpenedQuest is there to be searched for in the log.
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
    // Day 1 was claimed before the kill; a 200 here would mean the claim was lost and could be
    // paid again.
    EXPECT_EQ(s.post("/pictoraQuest/chest/claim-reward", {{"dayNumber", "1"}}, token)->status, 409);
    r = s.post("/pictoraQuest/achievement/get-list", {}, token);
    // The value 12 has passed the target 10 but not 50, hence one completed stage.
    EXPECT_NE(
        r->body.find(R"({"id":4,"achievementTargets":[10,50,200],"benefits":[30,80,200],)"
                     R"("benefitTypes":["COINS","COINS","COINS"],"currentValue":12,"stageCompletedByProgress":1)"),
        std::string::npos)
        << r->body;
    EXPECT_EQ(s.post("/identity/refresh", {{"refreshToken", refresh}})->status, 200);
    EXPECT_EQ(child.terminate(), 0);  // SIGTERM ends it cleanly
  }
  // Read after the second process has ended, so the text is final. The set-progress line can only
  // come from the first run, so the log has to be kept across the restart.
  const std::string text = read_file(log);
  EXPECT_NE(text.find(R"("method":"POST","path":"/player/set-progress","status":200)"), std::string::npos) << text;
  // The absence checks mean something only because the line above proved that requests were
  // logged; an empty log would pass them all.
  EXPECT_EQ(text.find(tokens[0]), std::string::npos);
  EXPECT_EQ(text.find(id_token), std::string::npos);
  EXPECT_EQ(text.find(refresh), std::string::npos);
  EXPECT_EQ(text.find("secret-body-marker"), std::string::npos);
  EXPECT_EQ(text.find("Survivor"), std::string::npos);
  EXPECT_EQ(text.find("Bearer"), std::string::npos);
}

// A new player's access token from the server on `port`.
std::string Login(int port, const std::string& udid) {
  // Failure comes back as an empty string because ASSERT macros need a function returning void;
  // the callers assert that the token is not empty.
  Session s(port);
  auto r = s.post("/identity/anonymous", {});
  if (!r || r->status != 200) return "";
  r = s.post("/auth/token",
             {{"clientId", "pictora-desktop"}, {"idToken", json::parse(r->body)["idToken"]}, {"udid", udid}});
  if (!r || r->status != 200) return "";
  return json::parse(r->body)["accessToken"];
}

std::string ProgressBody(int level) {
  return R"({"CurrentLevel":)" + std::to_string(level) +
         R"(,"Coins":1,"RevealHints":0,"RemoveHints":0,"EnteredInGameDay":0,"OpenedQuest":"","CompletedQuest":"","DaysInRow":1})";
}

// An array of one session in which only the id varies, so sending the same id again repeats the
// same session.
std::string SessionBody(int id) {
  return R"([{"id":)" + std::to_string(id) +
         R"(,"clientVersion":1,"deviceInfo":"d","osInfo":"o","sessionStartDate":1,"sessionDuration":1,"timeZoneUTC":"+0",)"
         R"("completedLevels":[],"hintsRevealOnLevels":[],"hintsRemoveOnLevels":[],"hintsRevealCount":0,)"
         R"("hintsRemoveCount":0,"balance":0,"language":"English"}])";
}

// Eight clients write without pause until the server is killed under them, each noting the last
// number that was answered. After a restart on the same data, the stored state is compared with
// those notes.
TEST(Process, SigkillUnderWriteLoadLosesNoAnsweredWrite) {
  TempDir tmp;
  TestDatabase db;
  std::vector<std::string> args = {"--listen", "127.0.0.1:0", "--data-dir", tmp.path() + "/data", "--no-access-log"};
  for (const auto& f : db.flags()) args.push_back(f);
  constexpr int kClients = 8;
  std::vector<std::string> tokens(kClients);
  // Plain ints are enough: each client writes only its own element, and the test reads them after
  // the joins.
  std::vector<int> acked_level(kClients, 0), acked_sessions(kClients, 0);
  {
    Child child(args, tmp.path() + "/stderr.log");
    const int port = child.port();
    ASSERT_GT(port, 0);
    for (int i = 0; i < kClients; ++i) {
      tokens[static_cast<size_t>(i)] = Login(port, "load-" + std::to_string(i));
      ASSERT_FALSE(tokens[static_cast<size_t>(i)].empty());
    }
    std::atomic<int> answered{0};
    std::vector<std::thread> clients;
    for (int i = 0; i < kClients; ++i) {
      clients.emplace_back([&, i] {
        Session s(port);
        const auto k = static_cast<size_t>(i);
        // No upper limit: a client stops when a request fails, which the kill brings about.
        for (int n = 1;; ++n) {
          auto r = s.json_post("/player/set-progress", ProgressBody(n), tokens[k]);
          if (!r || r->status != 200) return;
          // Noted only after the 200, so every number up to this one has been acknowledged; an
          // upload that was cut off is not counted.
          acked_level[k] = n;
          r = s.json_post("/pictoraQuest/session/add", SessionBody(n), tokens[k]);
          if (!r || r->status != 200) return;
          acked_sessions[k] = n;
          ++answered;
        }
      });
    }
    while (answered < 400) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    child.kill_hard();  // with every client in the middle of a write
    // Joined after the kill, since the clients would not stop while the server answers.
    for (auto& c : clients) c.join();
  }
  Child child(args, tmp.path() + "/stderr.log");
  const int port = child.port();
  ASSERT_GT(port, 0);
  Session s(port);
  for (size_t k = 0; k < kClients; ++k) {
    SCOPED_TRACE(k);
    auto r = s.post("/player/get-progress", {}, tokens[k]);
    ASSERT_TRUE(r && r->status == 200);
    const int level = json::parse(r->body)["CurrentLevel"];
    // A client sends the next level only after an answer to the last. With 50 acknowledged and 51
    // cut off, the stored level is 50 or 51: less is a lost write, and 52 was never sent.
    EXPECT_GE(level, acked_level[k]);  // the write in flight may have landed too
    EXPECT_LE(level, acked_level[k] + 1);
    // Every answered session is there: sending them again stores none.
    for (int n = 1; n <= acked_sessions[k]; ++n) {
      // Sending the session again is the way to ask whether it is there: a lost one would be new
      // to the server and count as stored.
      r = s.json_post("/pictoraQuest/session/add", SessionBody(n), tokens[k]);
      ASSERT_TRUE(r && r->status == 200);
      ASSERT_EQ(json::parse(r->body)["stored"], 0) << "session " << n;
    }
  }
}

// Two servers over one database (the SQLite file of one data folder, or one
// PostgreSQL database) with one secret serve the same players.
class MultiProcess : public ::testing::Test {
 protected:
  // Both processes get the same secret file, so a token issued by one is accepted by the other.
  // The file is written and closed before the first of them starts.
  void SetUp() override {
    std::ofstream(tmp_.path() + "/secret") << "a shared secret of enough length\n";
    std::vector<std::string> args = {"--listen",      "127.0.0.1:0",           "--data-dir",     tmp_.path() + "/data",
                                     "--secret-file", tmp_.path() + "/secret", "--no-access-log"};
    for (const auto& f : db_.flags()) args.push_back(f);
    for (auto& c : children_) {
      c = std::make_unique<Child>(args, tmp_.path() + "/stderr.log");
      ports_.push_back(c->port());
      // A fatal failure here makes GoogleTest skip the test body, so the tests can rely on two
      // valid ports.
      ASSERT_GT(ports_.back(), 0);
    }
  }

  // Sends `count` copies of a request, alternating between the servers, all
  // released at once; the statuses.
  std::vector<int> Concurrently(int count, const std::function<httplib::Result(Session&)>& send) {
    // The latch must count exactly the threads started, or they would wait forever. Each builds
    // its client first, so that the requests leave close together.
    std::latch go(count);
    std::vector<int> status(static_cast<size_t>(count), -1);
    std::vector<std::thread> threads;
    for (int i = 0; i < count; ++i) {
      threads.emplace_back([&, i] {
        // Even numbers go to the first server and odd ones to the second, so 8 copies are 4 for
        // each. `send` runs on all the threads at once and must not change what it captures.
        Session s(ports_[static_cast<size_t>(i) % ports_.size()]);
        go.arrive_and_wait();
        auto r = send(s);
        status[static_cast<size_t>(i)] = r ? r->status : -1;
      });
    }
    for (auto& t : threads) t.join();
    return status;
  }

  // The order matters: members are destroyed in reverse, so the child objects go before the
  // database and the folder they use.
  TempDir tmp_;
  TestDatabase db_;
  std::unique_ptr<Child> children_[2];
  std::vector<int> ports_;
};

TEST_F(MultiProcess, ConcurrentChestClaimsOverBothServersPayOnce) {
  const std::string token = Login(ports_[0], "two-servers");
  ASSERT_FALSE(token.empty());
  const auto status = Concurrently(8, [&](Session& s) {
    return s.post("/pictoraQuest/chest/claim-reward", {{"dayNumber", "1"}}, token);
  });
  // One 200 and seven 409 make up all eight, so no request went unanswered or failed in another
  // way.
  EXPECT_EQ(std::count(status.begin(), status.end(), 200), 1);
  EXPECT_EQ(std::count(status.begin(), status.end(), 409), 7);
  // Both servers see the one claim.
  for (int port : ports_) {
    auto r = Session(port).post("/pictoraQuest/chest/get-state", {}, token);
    ASSERT_TRUE(r && r->status == 200);
    EXPECT_EQ(json::parse(r->body)["state"]["lastRewardReceivedDay"], 1);
  }
}

TEST_F(MultiProcess, AJournalDeliveredThroughBothServersAppliesOnce) {
  const std::string token = Login(ports_[1], "two-servers");
  ASSERT_FALSE(token.empty());
  // Two operations on one achievement, told apart by their operationId. Applied once they add up
  // to 5 + 6 = 11; six deliveries all applied would give 66.
  const std::string journal =
      R"([{"id":4,"value":5,"operationId":"twice-1"},{"id":4,"value":6,"operationId":"twice-2"}])";
  const auto status =
      Concurrently(6, [&](Session& s) { return s.json_post("/pictoraQuest/achievement/set", journal, token); });
  // A repeated journal is answered with 200 like the first, unlike a repeated chest claim, so a
  // client may resend it freely.
  EXPECT_EQ(std::count(status.begin(), status.end(), 200), 6);
  for (int port : ports_) {
    auto r = Session(port).post("/pictoraQuest/achievement/get-list", {}, token);
    ASSERT_TRUE(r && r->status == 200);
    for (const auto& a : json::parse(r->body)) {
      if (a["id"] == 4) {
        EXPECT_EQ(a["currentValue"], 11);
      }
    }
  }
}

// Players advancing level by level at once through both servers: every
// upload is answered, and the ranking's size and ratings, kept as counts per
// rating that every raise moves in both processes' batches, end right.
TEST_F(MultiProcess, UploadsRaisingLevelsThroughBothServersKeepTheRankingRight) {
  constexpr int kPlayers = 8;
  constexpr int kLevels = 60;
  std::vector<std::string> tokens;
  for (int i = 0; i < kPlayers; ++i) {
    // Login and uploads of a player use the same server, i % 2, so four players climb through
    // each.
    tokens.push_back(Login(ports_[static_cast<size_t>(i) % 2], "climber-" + std::to_string(i)));
    ASSERT_FALSE(tokens.back().empty());
  }
  std::atomic<int> refused{0};
  std::latch go(kPlayers);
  std::vector<std::thread> clients;
  for (int i = 0; i < kPlayers; ++i) {
    clients.emplace_back([&, i] {
      Session s(ports_[static_cast<size_t>(i) % 2]);
      go.arrive_and_wait();
      for (int level = 1; level <= kLevels; ++level) {
        auto r = s.json_post("/player/set-progress", ProgressBody(level), tokens[static_cast<size_t>(i)]);
        // Counted instead of asserted, so a refused upload does not end the climb and the total
        // shows how many failed.
        if (!r || r->status != 200) ++refused;
      }
    });
  }
  for (auto& c : clients) c.join();
  EXPECT_EQ(refused, 0);
  for (int port : ports_) {
    // A page of 50 holds all eight players, so the whole ranking is checked in one answer, once
    // from each server.
    auto r = Session(port).post("/pictoraQuest/rating/player-rating-list", {{"pageSize", "50"}}, tokens[0]);
    ASSERT_TRUE(r && r->status == 200);
    const auto list = json::parse(r->body);
    // Each player counts once however often the level rose: a raise that added to the new rating
    // without leaving the old one would push the total above 8.
    EXPECT_EQ(list["totalCount"], kPlayers);
    ASSERT_EQ(list["Players"].size(), static_cast<size_t>(kPlayers));
    for (const auto& p : list["Players"]) EXPECT_EQ(p["rating"], kLevels);
    EXPECT_EQ(list["rating"], kLevels);
  }
}

TEST(Process, NoAccessLogFlagSilencesTheLog) {
  TempDir tmp;
  const std::string log = tmp.path() + "/stderr.log";
  Child child({"--listen", "127.0.0.1:0", "--data-dir", tmp.path() + "/data", "--no-access-log"}, log);
  const int port = child.port();
  ASSERT_GT(port, 0);
  httplib::Client c("127.0.0.1", port);
  // One answered request, so that there is something a log line could have been written for.
  EXPECT_EQ(c.Get("/healthz")->status, 200);
  EXPECT_EQ(child.terminate(), 0);
  // Read after the process has ended. The file must be entirely empty, so start and stop messages
  // on stderr would fail this too.
  EXPECT_EQ(read_file(log), "");
}

TEST(Process, BadFlagsAndUnusableFoldersEndWithAMessage) {
  // system() returns the status of the shell command, nonzero when the server refuses to start.
  // The output is thrown away, so only that status is checked.
  EXPECT_NE(std::system((std::string(PICTORA_SERVER_BIN) + " --bogus >/dev/null 2>&1").c_str()), 0);
  EXPECT_NE(std::system((std::string(PICTORA_SERVER_BIN) +
                         " --listen 127.0.0.1:0 --data-dir /tmp --content-dir /nonexistent/content >/dev/null 2>&1")
                            .c_str()),
            0);
}

TEST(Process, AConfigurationWithAPrizeOfNothingStopsTheStartWithAMessage) {
  TempDir tmp;
  const std::string config = tmp.path() + "/config.json";
  const std::string day = R"({"benefitType":"COINS","benefitAmount":10})";
  // Seven days with the empty prize in third place; the message counts days from 1, so it has to
  // name day 3.
  std::ofstream(config) << "{\"chest\":[" << day << "," << day << R"(,{"benefitType":"COINS","benefitAmount":0},)"
                        << day << "," << day << "," << day << "," << day << "]}";
  const std::string log = tmp.path() + "/log.txt";
  // A server that starts regardless is stopped by the time limit.
  EXPECT_NE(std::system(("timeout 10 " + std::string(PICTORA_SERVER_BIN) + " --listen 127.0.0.1:0 --data-dir " +
                         tmp.path() + " --config " + config + " >" + log + " 2>&1")
                            .c_str()),
            0);
  // timeout also ends with a nonzero status when it has to stop the server, so it is this message
  // that shows the configuration was refused.
  EXPECT_NE(read_file(log).find("chest day 3: benefitAmount 0 is outside 1..1000000"), std::string::npos)
      << read_file(log);
}

}  // namespace
}  // namespace server_test
