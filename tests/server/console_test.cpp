// The maker's console over real HTTP: operators made by the real command,
// sign-in and its limits, the session cookie, the CSRF token, the audit log,
// and the wall between the console and the game's own listener.
#include <png.h>
#include <turbojpeg.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <map>
#include <regex>
#include <thread>

#include "server/console_pages.h"
#include "server/console_prizes.h"
#include "server/core_content.h"
#include "server/game_config.h"
#include "tests/server/child_process.h"
#include "tests/server/fixture.h"
#include "tests/server/raw_client.h"

namespace server_test {
namespace {

using server::HtmlEscape;

// Tests create alice with this password and session() signs in with it; an operator made with
// another one would get an empty string from session().
constexpr const char* kPassword = "correct horse battery";

// Runs `pictora-server console-user <args>` with `input` on its stdin;
// returns its exit status.
int ConsoleUserCommand(const std::vector<std::string>& args, const std::string& input) {
  // The arguments become one shell line, each in single quotes, so that a password with spaces or
  // the name "bad name" stays one argument. An argument must therefore hold no single quote
  // itself.
  std::string command = std::string(PICTORA_SERVER_BIN) + " console-user";
  for (const auto& a : args) command += " '" + a + "'";
  // The command's own messages are dropped; callers judge it by its exit status alone.
  command += " >/dev/null 2>&1";
  FILE* p = popen(command.c_str(), "w");
  if (!p) return -1;
  // The pipe is the command's stdin. pclose() then closes it, which is the end of input the
  // command sees, and waits for the exit status. With an empty `input` the command meets the end
  // of input at once.
  fwrite(input.data(), 1, input.size(), p);
  const int status = pclose(p);
  // -1 stands for no normal exit, so it can't be mistaken for the statuses 0, 1 and 2 that the
  // tests expect.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// How the audit log's table shows who did what.
std::string AuditCells(const std::string& who, const std::string& what) {
  // The two cells are joined without a gap, so a match proves that this operator and this action
  // stand in the same row. The texts go in unescaped and must hold no HTML special characters.
  return "<td data-label=\"Who\">" + who + "</td><td data-label=\"What\">" + what + "</td>";
}

// Runs the service with its console listener open beside the game's. The helpers keep no state
// between calls: cookies and CSRF tokens are plain strings that a test passes on, so one test can
// hold several sessions at once.
class ConsoleTest : public ServerFixture {
 protected:
  // Port 0 lets the system pick a free port, which console() reads back from the running service.
  // `sign_in_rate_` is read here, so a derived fixture has to set it before the service is
  // configured.
  void configure(server::Options& o) override {
    o.console_port = 0;
    o.rate_console_sign_in = sign_in_rate_;
  }

  // Adds an operator to this test's database with the real command.
  int add_operator(const std::string& name, const std::string& input) const {
    // The data directory and the database flags are those of the running service. Without them the
    // command would add the operator to another database and the later sign-in would fail.
    std::vector<std::string> args = {"add", name, "--data-dir", data_dir_};
    for (const auto& f : database_.flags()) args.push_back(f);
    return ConsoleUserCommand(args, input);
  }

  // Each call gives a new client without a cookie or a login, so nothing leaks from one request to
  // the next. The client doesn't follow redirects, which is why the tests can see a 303 and its
  // Location.
  httplib::Client console() const {
    httplib::Client c("127.0.0.1", service_->console_port());
    c.set_read_timeout(10);
    return c;
  }

  // The result is empty when the connection fails; otherwise the status tells the outcome: 303
  // signed in, 401 wrong name or password, 429 too many attempts.
  httplib::Result sign_in(const std::string& name, const std::string& password) const {
    return console().Post("/sign-in", httplib::Params{{"name", name}, {"password", password}});
  }

  // Signs in; the cookie header of the session.
  std::string session(const std::string& name = "alice") const {
    // Each call is a real sign-in: it opens a new session and spends one of the name's attempts.
    // What comes back is the Set-Cookie text before its first semicolon, so "n=v; HttpOnly" gives
    // "n=v", ready for a Cookie header. A refused sign-in gives an empty string.
    const auto r = sign_in(name, kPassword);
    if (!r || r->status != 303) return "";
    const std::string cookie = r->get_header_value("Set-Cookie");
    return cookie.substr(0, cookie.find(';'));
  }

  // A live session gets the page itself, while an expired or signed-out one gets a 303 to the
  // sign-in page; tests use that difference to tell whether a session still stands.
  httplib::Result page(const std::string& path, const std::string& cookie) const {
    return console().Get(path.c_str(), {{"Cookie", cookie}});
  }

  // The CSRF token the signed-in pages put into their forms.
  std::string csrf(const std::string& cookie) const {
    // The token is read from the home page as a browser would get it, and belongs to the session
    // of `cookie`. Without a live session there is no such form field and the result is empty.
    const auto r = page("/", cookie);
    std::smatch m;
    if (!r || !std::regex_search(r->body, m, std::regex(R"re(name="csrf" value="([0-9a-f]+)")re"))) return "";
    return m[1].str();
  }

  // Sign-in attempts allowed per name. It takes effect when the service is configured; changing it
  // in a test's body is too late.
  int sign_in_rate_ = 10;
};

// Follows one operator from the command line to the audit log: a wrong password, an unknown name,
// the right password, then the pages that the cookie opens.
TEST_F(ConsoleTest, AnOperatorSignsInWithAStrictHttpOnlyCookieAndEveryChangeIsInTheAuditLog) {
  // The newline ends the password as a typed line would. It isn't part of it: the sign-in below
  // uses kPassword without one.
  ASSERT_EQ(add_operator("alice", std::string(kPassword) + "\n"), 0);

  auto r = sign_in("alice", "wrong password here");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 401);
  EXPECT_NE(r->body.find("Wrong name or password."), std::string::npos);
  EXPECT_FALSE(r->has_header("Set-Cookie"));
  // An unknown name gets the same status as a wrong password, so the status doesn't tell which
  // names exist.
  EXPECT_EQ(sign_in("nobody", kPassword)->status, 401);

  r = sign_in("alice", kPassword);
  ASSERT_EQ(r->status, 303);
  EXPECT_EQ(r->get_header_value("Location"), "/");
  const std::string set_cookie = r->get_header_value("Set-Cookie");
  EXPECT_NE(set_cookie.find("; HttpOnly"), std::string::npos) << set_cookie;
  EXPECT_NE(set_cookie.find("; SameSite=Strict"), std::string::npos) << set_cookie;
  // A browser wouldn't send a Secure cookie back over plain HTTP, so the attribute has to be
  // absent here. ConsoleTlsTest checks that it is present under TLS.
  EXPECT_EQ(set_cookie.find("Secure"), std::string::npos) << "plain HTTP: " << set_cookie;
  const std::string cookie = set_cookie.substr(0, set_cookie.find(';'));

  r = page("/", cookie);
  ASSERT_EQ(r->status, 200);
  EXPECT_NE(r->body.find("Signed in as <strong>alice</strong>"), std::string::npos);
  // Keeps signed-in pages out of browser and proxy caches, where they would outlive the session.
  EXPECT_EQ(r->get_header_value("Cache-Control"), "no-store");
  r = page("/audit", cookie);
  ASSERT_EQ(r->status, 200);
  // Newest first: the sign-in, then the operator made on the command line.
  const size_t sign_in_row = r->body.find(AuditCells("alice", "sign in"));
  // Changes made with the command have no signed-in operator, so the log names "command line" as
  // the one who made them.
  const size_t added_row = r->body.find(AuditCells("command line", "add console operator"));
  // Both rows must be found before they are compared: npos is the largest size_t, so a missing
  // `added_row` would otherwise pass as the lower row.
  ASSERT_NE(sign_in_row, std::string::npos);
  ASSERT_NE(added_row, std::string::npos);
  EXPECT_LT(sign_in_row, added_row);
  // Fetched without a cookie, because the sign-in page needs its styles before anyone has signed
  // in.
  EXPECT_EQ(console().Get("/console.css")->status, 200);
}

// The exit status tells the kinds of refusal apart: 1 for a password that is too weak or missing
// and for a name already taken, 2 for arguments the command doesn't accept, such as a name with a
// space.
TEST_F(ConsoleTest, TheCommandTakesThePasswordOnlyFromStdinAndRefusesWeakOnesAndDuplicates) {
  EXPECT_EQ(add_operator("bob", "short\n"), 1);
  EXPECT_EQ(add_operator("bad name", std::string(kPassword) + "\n"), 2);
  EXPECT_EQ(add_operator("bob", ""), 1);
  // A password given as an argument is no option the command knows.
  std::vector<std::string> args = {"add", "bob", std::string(kPassword), "--data-dir", data_dir_};
  // Built by hand because add_operator() has no place for the extra argument. The flags still
  // point at the test's database, so the refusal can't come from a missing setting.
  for (const auto& f : database_.flags()) args.push_back(f);
  EXPECT_EQ(ConsoleUserCommand(args, ""), 2);
  // None of the four refusals above left an operator behind.
  EXPECT_EQ(sign_in("bob", kPassword)->status, 401);

  // A line end of CR and LF is taken off too: the sign-in below succeeds with the bare password.
  ASSERT_EQ(add_operator("bob", std::string(kPassword) + "\r\n"), 0);
  // The duplicate is refused and doesn't act as a change of password: afterwards the first
  // password still works and the second doesn't.
  EXPECT_EQ(add_operator("bob", "another long password\n"), 1);
  EXPECT_EQ(sign_in("bob", kPassword)->status, 303);
  EXPECT_EQ(sign_in("bob", "another long password")->status, 401);
}

class ConsoleRateTest : public ConsoleTest {
 protected:
  // Set in the constructor, which GoogleTest runs before SetUp(), so configure() already sees the
  // lower rate.
  ConsoleRateTest() { sign_in_rate_ = 2; }  // per name; three times that per address
};

// Two limits are at work, two attempts per name and six per address, and all requests here come
// from the same address. The order of the attempts matters, since each one counts towards what the
// later ones may do.
TEST_F(ConsoleRateTest, SignInAttemptsAreLimitedPerNameAndPerAddress) {
  ASSERT_EQ(add_operator("alice", std::string(kPassword) + "\n"), 0);
  EXPECT_EQ(sign_in("alice", "guess number one")->status, 401);
  EXPECT_EQ(sign_in("alice", "guess number two")->status, 401);
  // The name's attempts are spent: even the right password waits.
  auto r = sign_in("alice", kPassword);
  EXPECT_EQ(r->status, 429);
  // stoi() throws when the header is absent, so this line checks both that Retry-After is there
  // and that it is a positive number.
  EXPECT_GT(std::stoi(r->get_header_value("Retry-After")), 0);
  EXPECT_FALSE(r->has_header("Set-Cookie"));
  EXPECT_NE(r->body.find("Too many sign-in attempts"), std::string::npos);
  // Other names from the same address, until the address's six are spent.
  EXPECT_EQ(sign_in("bob", "guess")->status, 401);
  EXPECT_EQ(sign_in("carol", "guess")->status, 401);
  EXPECT_EQ(sign_in("dave", "guess")->status, 401);
  // The address's count includes the attempt that was refused for alice's name: alice makes 3,
  // then bob 4, carol 5 and dave 6. This is the seventh, so erin is refused although the name has
  // not been tried before.
  EXPECT_EQ(sign_in("erin", "guess")->status, 429);
}

// Sign-out serves as the write because its effect is easy to see: as long as the cookie still
// opens the home page, the write was not carried out.
TEST_F(ConsoleTest, AWriteWithoutTheSessionsCsrfTokenIsRefused) {
  ASSERT_EQ(add_operator("alice", std::string(kPassword) + "\n"), 0);
  const std::string cookie = session();
  ASSERT_FALSE(cookie.empty());
  const std::string token = csrf(cookie);
  // Sixty-four hexadecimal digits, that is 32 bytes. The made-up token below has the same length,
  // so it can't be turned down for its size alone.
  ASSERT_EQ(token.size(), 64u);
  const std::string other = session();  // another session's token opens nothing here
  // Four forms that must fail: no token, an empty one, one of the right length that belongs to
  // nobody, and the valid token of another session of the same operator. The last shows that
  // tokens are tied to a session, not to an operator.
  for (const httplib::Params& form :
       {httplib::Params{}, httplib::Params{{"csrf", ""}}, httplib::Params{{"csrf", std::string(64, '0')}},
        httplib::Params{{"csrf", csrf(other)}}}) {
    const auto r = console().Post("/sign-out", {{"Cookie", cookie}}, form);
    EXPECT_EQ(r->status, 403);
    // Checked after each refusal, so a form that did sign the operator out is caught at its own
    // turn of the loop.
    EXPECT_EQ(page("/", cookie)->status, 200) << "still signed in";
  }
  // The same cookie with its own token now succeeds, so the refused writes before it did not use
  // the token up.
  auto r = console().Post("/sign-out", {{"Cookie", cookie}}, httplib::Params{{"csrf", token}});
  EXPECT_EQ(r->status, 303);
  EXPECT_EQ(page("/", cookie)->status, 303) << "signed out";
  // Signing out ended one session only. The operator's other session is still open and can read
  // the entry about it.
  EXPECT_NE(page("/audit", other)->body.find(AuditCells("alice", "sign out")), std::string::npos);
}

// Tries each credential on the wrong listener, in both directions, and checks that neither
// listener serves the other's routes.
TEST_F(ConsoleTest, APlayersTokenNeverOpensTheConsoleAndASessionNeverActsAsAPlayer) {
  ASSERT_EQ(add_operator("alice", std::string(kPassword) + "\n"), 0);
  const std::string player = login();
  const httplib::Headers bearer = {{"Authorization", "Bearer " + player}};
  auto r = console().Get("/", bearer);
  // A page request without a session is led to the sign-in page. A write without one, as below,
  // gets a plain 401 instead.
  EXPECT_EQ(r->status, 303);
  EXPECT_EQ(r->get_header_value("Location"), "/sign-in");
  EXPECT_EQ(console().Get("/audit", bearer)->status, 303);
  EXPECT_EQ(console().Post("/sign-out", bearer, httplib::Params{})->status, 401);
  // The game's routes are not on the console's listener ...
  EXPECT_EQ(console().Get("/healthz")->status, 404);
  // A valid player token is sent along, so the 404 means that the route doesn't exist here, not
  // that the caller lacks rights.
  EXPECT_EQ(console().Post("/player/get-progress", bearer, httplib::Params{})->status, 404);
  // ... and a console session is no player's token on the game's.
  const std::string cookie = session();
  ASSERT_FALSE(cookie.empty());
  auto c = client();
  // The game expects its token in the Authorization header; a Cookie header doesn't identify a
  // player there.
  EXPECT_EQ(c->Post("/player/get-progress", {{"Cookie", cookie}}, httplib::Params{})->status, 401);
  // The bare session value, without the cookie's name, is then sent as if it were a player's
  // token. This covers the case where the two kinds of token might be looked up in the same place.
  const std::string value = cookie.substr(cookie.find('=') + 1);
  EXPECT_EQ(post("/player/get-progress", {}, value)->status, 401);
}

TEST_F(ConsoleTest, ASessionEndsWhenItExpires) {
  ASSERT_EQ(add_operator("alice", std::string(kPassword) + "\n"), 0);
  const std::string cookie = session();
  ASSERT_EQ(page("/", cookie)->status, 200);
  // Read after the sign-in, so the session began at or before `now` and is at least as old as the
  // offsets below say.
  const double now = static_cast<double>(time(nullptr));
  // At seven hours the session is still good. This visit doesn't prolong it: if it did, the
  // session would still be open at the check just after eight hours.
  set_time(now + 7 * 3600);
  EXPECT_EQ(page("/", cookie)->status, 200);
  // Five seconds past eight hours, so that the check doesn't hang on the exact second of expiry.
  set_time(now + 8 * 3600 + 5);
  const auto r = page("/", cookie);
  EXPECT_EQ(r->status, 303);
  EXPECT_EQ(r->get_header_value("Location"), "/sign-in");
}

// The prize tables' form as the page sends it, with `config`'s values.
httplib::Params PrizeForm(const server::GameConfig& config, const std::string& csrf, int64_t revision) {
  // Fills in all the fields, so a test can spoil or drop a single one and know that it caused the
  // refusal. The form has 2 fields, 2 more for each chest day and 9 for each achievement (3 stages
  // of target, type and amount). The field names come from the server's own functions and so can't
  // drift from what the handler reads.
  httplib::Params form{{"csrf", csrf}, {"revision", std::to_string(revision)}};
  for (int day = 1; day <= server::GameConfig::kChestDays; ++day) {
    // Days count from 1 in the form and from 0 in the array: day 1 is `chest[0]`.
    const auto& prize = config.chest[static_cast<size_t>(day - 1)];
    form.emplace(server::ChestField(day, "type"), server::BenefitName(prize.type));
    form.emplace(server::ChestField(day, "amount"), std::to_string(prize.amount));
  }
  for (const auto& a : config.achievements) {
    for (int stage = 1; stage <= 3; ++stage) {
      // Stages count from 1 in the field names, while `targets` and `prizes` are indexed from 0.
      const auto i = static_cast<size_t>(stage - 1);
      form.emplace(server::StageField(a.id, stage, "target"), std::to_string(a.targets[i]));
      form.emplace(server::StageField(a.id, stage, "type"), server::BenefitName(a.prizes[i].type));
      form.emplace(server::StageField(a.id, stage, "amount"), std::to_string(a.prizes[i].amount));
    }
  }
  return form;
}

// The revision the prize tables' page carries.
int64_t PageRevision(const std::string& html) {
  // -1 means that the page carries no revision. Zero wouldn't do, because it is the real revision
  // of tables that were never saved.
  std::smatch m;
  if (!std::regex_search(html, m, std::regex(R"re(name="revision" value="(\d+)")re"))) return -1;
  return std::stoll(m[1].str());
}

// A saved table must do three things: pay the next claim, survive a restart, and stand against a
// save made from an older page.
TEST_F(ConsoleTest, PrizeTablesSavedInTheConsolePayTheNextClaimAndOutliveARestart) {
  ASSERT_EQ(add_operator("alice", std::string(kPassword) + "\n"), 0);
  const std::string cookie = session();
  const std::string token = csrf(cookie);
  auto r = page("/prizes", cookie);
  ASSERT_EQ(r->status, 200);
  // Nothing has been saved yet, so the built-in defaults are in force at revision 0.
  ASSERT_EQ(PageRevision(r->body), 0);

  server::GameConfig changed = server::GameConfig::Defaults();
  changed.chest[0] = {server::BenefitType::FREE_HINT_REMOVE, 7};
  changed.achievements[0].prizes[0] = {server::BenefitType::COINS, 99};
  // The form names the revision it was based on. It matches the stored one, so the save is taken
  // and the revision becomes 1.
  r = console().Post("/prizes", {{"Cookie", cookie}}, PrizeForm(changed, token, 0));
  ASSERT_EQ(r->status, 303);
  EXPECT_EQ(r->get_header_value("Location"), "/prizes?saved=1");

  const std::string player = login();
  // Day 1 is the entry changed above, so the claim must pay 7 hint removals rather than the
  // default prize.
  r = post("/pictoraQuest/chest/claim-reward", {{"dayNumber", "1"}}, player);
  ASSERT_EQ(r->status, 200);
  const auto reward = json::parse(r->body)["reward"];
  EXPECT_EQ(reward["benefitType"], "FREE_HINT_REMOVE");
  EXPECT_EQ(reward["benefitAmount"], 7);
  r = page("/audit", cookie);
  EXPECT_NE(r->body.find(AuditCells("alice", "prize tables")), std::string::npos);
  EXPECT_NE(r->body.find("FREE_HINT_REMOVE"), std::string::npos);

  // A save over an older revision (another operator's page) changes nothing.
  server::GameConfig stale = server::GameConfig::Defaults();
  // This form still says revision 0 while the stored one is now 1. It gets a 409, so the later
  // page can't silently overwrite the first save.
  stale.chest[0] = {server::BenefitType::COINS, 1};
  EXPECT_EQ(console().Post("/prizes", {{"Cookie", cookie}}, PrizeForm(stale, token, 0))->status, 409);

  // A new service starts over the same database, so what it serves now was read back from storage
  // and not left in memory.
  stop();
  start();
  const std::string again = session();
  // Exactly 1: the first save was kept through the restart and the refused one did not count.
  EXPECT_EQ(PageRevision(page("/prizes", again)->body), 1);
  r = post("/pictoraQuest/achievement/get-list", {}, player);
  ASSERT_EQ(r->status, 200);
  const auto list = json::parse(r->body);
  EXPECT_EQ(list[0]["id"], changed.achievements[0].id);
  // The first entry of `benefits` is the stage 1 prize amount, the 99 saved above. The player's
  // token from before the restart is still accepted.
  EXPECT_EQ(list[0]["benefits"][0], 99);
}

// Each case is a valid form with one field spoiled, and the page must name that field's place in
// the tables.
TEST_F(ConsoleTest, ABadPrizeTableIsRefusedWithItsReasonAndChangesNothing) {
  ASSERT_EQ(add_operator("alice", std::string(kPassword) + "\n"), 0);
  const std::string cookie = session();
  const std::string token = csrf(cookie);
  // Revision 0 stays right for the whole test, since no case may save anything. If one did, the
  // later cases would get a 409 instead of their 400.
  const httplib::Params good = PrizeForm(server::GameConfig::Defaults(), token, 0);
  // The target of stage 2 of achievement 2. The value 2 given to it below is a valid number in
  // itself but breaks the rule that targets rise from stage to stage.
  const std::string target = server::StageField(2, 2, "target");
  // The reasons are looked up in the page's HTML, so an apostrophe appears in its escaped form.
  // The amounts try zero, a negative number, a number too large, trailing text and an empty field.
  const struct {
    std::string field, value, reason;
  } cases[] = {
      {server::ChestField(3, "amount"), "0", "Chest day 3: the amount must be a whole number from 1"},
      {server::ChestField(3, "amount"), "-5", "Chest day 3: the amount"},
      {server::ChestField(3, "amount"), "1000001", "Chest day 3: the amount"},
      {server::ChestField(3, "amount"), "2x", "Chest day 3: the amount"},
      {server::ChestField(5, "type"), "GEMS", "Chest day 5: unknown prize type."},
      {target, "2", "Achievement 2: each stage&#39;s target must be above the last."},
      {server::StageField(4, 1, "amount"), "", "Achievement 4 stage 1: the amount"},
  };
  for (const auto& c : cases) {
    httplib::Params form = good;
    // Params is a multimap: without the erase the form would hold both the good and the bad value
    // under one name.
    form.erase(c.field);
    form.emplace(c.field, c.value);
    const auto r = console().Post("/prizes", {{"Cookie", cookie}}, form);
    EXPECT_EQ(r->status, 400) << c.field << "=" << c.value;
    EXPECT_NE(r->body.find(c.reason), std::string::npos) << r->body;
  }
  httplib::Params missing = good;
  missing.erase(server::ChestField(7, "type"));
  // An absent field is an error as well; it is not filled in from the current table.
  EXPECT_EQ(console().Post("/prizes", {{"Cookie", cookie}}, missing)->status, 400);
  EXPECT_EQ(PageRevision(page("/prizes", cookie)->body), 0) << "nothing saved";
  const std::string player = login();
  const auto r = post("/pictoraQuest/chest/claim-reward", {{"dayNumber", "1"}}, player);
  // The default prize of day 1 is still 25, so the refused tables had no effect on the game
  // either.
  EXPECT_EQ(json::parse(r->body)["reward"]["benefitAmount"], 25);
}

// All dates are counted in whole days since 1970, and the service's clock is moved by hand. That
// lets the test schedule words, wait for their days and find them locked.
TEST_F(ConsoleTest, ADailyWordScheduledInTheConsoleIsServedOnItsDayAndTodayIsReadOnly) {
  ASSERT_EQ(add_operator("alice", std::string(kPassword) + "\n"), 0);
  const int64_t today = time(nullptr) / 86400 + 10;  // ahead of the pool file's date
  // Noon is as far as possible from both day boundaries, so the time the test itself takes can't
  // change the date.
  const double noon = static_cast<double>(today) * 86400 + 43200;
  // Set before signing in and logging in, so that the session and the player's token get their
  // times from the moved clock.
  set_time(noon);
  const std::string cookie = session();
  const std::string token = csrf(cookie);
  const std::string player = login();  // for the list, read today
  // Field names carry the absolute day number, not the distance from today. That is why an old
  // field can be sent again later, when its day has passed.
  const auto day_field = [&](int64_t offset) { return "day_" + std::to_string(today + offset); };
  // Fetches the game's list of daily words as CSV. `extra` adds headers to the request, such as
  // the condition used further down.
  const auto daily_list = [&](const httplib::Headers& extra = {}) {
    httplib::Headers h = {{"Authorization", "Bearer " + player}, {"Accept", "text/csv"}};
    h.insert(extra.begin(), extra.end());
    return client()->Post("/localization/get-list", h, httplib::Params{{"category", "dailyWords"}, {"language", "en"}});
  };
  auto r = page("/daily?language=en", cookie);
  ASSERT_EQ(r->status, 200);
  // The closing quote is part of the search, so that a longer field name can't match by accident.
  EXPECT_EQ(r->body.find("name=\"" + day_field(0) + "\""), std::string::npos) << "today has no field";
  EXPECT_NE(r->body.find("name=\"" + day_field(1) + "\""), std::string::npos);
  EXPECT_NE(r->body.find("name=\"" + day_field(60) + "\""), std::string::npos);
  // Kept from before any change, as a device would keep it with its copy of the list.
  const std::string modified = daily_list()->get_header_value("Last-Modified");

  // Covers both ends of the allowed span, which runs from tomorrow to 60 days ahead: today and
  // yesterday are too early, day 61 is too late. The last two name a word that is not in the pool,
  // once by a number and once by text.
  const struct {
    std::string field, id, reason;
  } refused[] = {
      {day_field(0), "0", "is today or past: it is read-only."},
      {day_field(-1), "0", "is today or past: it is read-only."},
      {day_field(61), "0", "more than 60 days ahead."},
      {day_field(2), "7", "that word is not in the daily pool of English."},
      {day_field(2), "one", "that word is not in the daily pool of English."},
  };
  for (const auto& c : refused) {
    // With a good day first: a refusal writes none of the form.
    const httplib::Params form = {{"csrf", token}, {"language", "en"}, {day_field(3), "2"}, {c.field, c.id}};
    r = console().Post("/daily", {{"Cookie", cookie}}, form);
    EXPECT_EQ(r->status, 400) << c.field;
    EXPECT_NE(r->body.find(c.reason), std::string::npos) << r->body;
  }
  // Each refused form also held a good word for the third day. The absence of an entry shows that
  // the form is checked as a whole before anything is written.
  EXPECT_EQ(page("/audit", cookie)->body.find("daily word en"), std::string::npos) << "nothing written";

  // Each of the next two days gets a word other than the one it had.
  const char* const words[] = {"moon", "star", "comet"};
  // Indexed by day offset, so the choice for tomorrow is in slot 1 and that for the day after in
  // slot 2.
  int chosen[3] = {};
  for (int offset : {1, 2}) {
    std::smatch m;
    // Finds the day's own select element, skips options that are not selected and captures the id
    // of the selected one. Allowing nothing but unselected options in between keeps the match from
    // running on into the next day's element.
    const std::regex selected("name=\"" + day_field(offset) + "\"[^>]*>(?:<option value=\"\\d\">[a-z]+</option>)*" +
                              "<option value=\"(\\d)\" selected>");
    const std::string html = page("/daily?language=en", cookie)->body;  // outlives the match
    ASSERT_TRUE(std::regex_search(html, m, selected));
    // The next id in the pool of three, going round from 2 to 0. It is a valid word and surely
    // differs from the present one, so the change can be seen.
    chosen[offset] = (std::stoi(m[1].str()) + 1) % 3;
  }
  // Both days go in one form, and each must later have its own entry in the audit log.
  r = console().Post("/daily", {{"Cookie", cookie}},
                     httplib::Params{{"csrf", token},
                                     {"language", "en"},
                                     {day_field(1), std::to_string(chosen[1])},
                                     {day_field(2), std::to_string(chosen[2])}});
  ASSERT_EQ(r->status, 303);
  EXPECT_EQ(r->get_header_value("Location"), "/daily?language=en&saved=1");
  // The list's Last-Modified moves, so a device's conditional request gets it.
  r = daily_list({{"If-Modified-Since", modified}});
  // Had the list's date stayed the same, the answer would be 304 and devices would go on using the
  // old words.
  EXPECT_EQ(r->status, 200);
  for (int offset : {1, 2}) {
    EXPECT_NE(r->body.find(server::DayText(today + offset) + "," + words[chosen[offset]]), std::string::npos)
        << r->body;
  }
  for (int offset : {1, 2}) {
    // Moves the clock to noon of the scheduled day, so the game must now serve that word as the
    // current one.
    set_time(noon + offset * 86400);
    r = post("/pictoraQuest/daily/get", {{"language", "en"}}, login());  // a fresh token: a day has passed
    ASSERT_EQ(r->status, 200);
    EXPECT_NE(r->body.find("/pictures/daily/en/" + std::to_string(chosen[offset]) + "_0.jpg"), std::string::npos)
        << r->body;
  }
  // Once its day has come, a scheduled day is read-only too (the session of
  // two days ago has expired: sign in again).
  const std::string later = session();
  // The clock now stands two days on, so `day_field(1)` names yesterday. The word is a valid one
  // and the token is fresh, which leaves the date as the reason for the refusal.
  r = console().Post("/daily", {{"Cookie", later}},
                     httplib::Params{{"csrf", csrf(later)}, {"language", "en"}, {day_field(1), "2"}});
  EXPECT_EQ(r->status, 400);
  const std::string audit = page("/audit", later)->body;
  EXPECT_NE(audit.find("daily word en " + server::DayText(today + 1)), std::string::npos);
  EXPECT_NE(audit.find("daily word en " + server::DayText(today + 2)), std::string::npos);
}

// The players page and its support actions, with players made through the
// game's own endpoints.
class ConsolePlayersTest : public ConsoleTest {
 protected:
  // The base class comes first: it opens the console port and sets the sign-in rate, which this
  // fixture still needs.
  void configure(server::Options& o) override {
    ConsoleTest::configure(o);
    o.rate_identities = 1000;  // the search makes more players than a person would
  }
  // The base SetUp() has to run first, since the requests below need a running service. If adding
  // the operator or signing in fails, the token is empty and the last assertion stops the test
  // before its body runs.
  void SetUp() override {
    ConsoleTest::SetUp();
    ASSERT_EQ(add_operator("alice", std::string(kPassword) + "\n"), 0);
    cookie_ = session();
    csrf_ = csrf(cookie_);
    ASSERT_FALSE(csrf_.empty());
  }

  // The token lets a test act as the player in the game; the id is how the console's pages and
  // forms refer to the same player.
  struct Player {
    std::string token;
    int64_t id = 0;
  };
  // Each call logs in as a new player, so ids differ even for equal names. An empty `name` leaves
  // the name that the server gave. The id is asked for separately because login() returns just the
  // token.
  Player player_named(const std::string& name) const {
    Player p{login(), 0};
    if (!name.empty()) {
      EXPECT_EQ(post("/player/update", {{"name", name}}, p.token)->status, 200) << name;
    }
    p.id = json::parse(get("/player/me", p.token)->body)["id"];
    return p;
  }
  // Replaces the player's stored progress. Level and coins vary; the other fields are fixed values
  // that make the record complete. A failed assertion here ends this helper, not the calling test,
  // which goes on with its failure recorded.
  void upload(const Player& p, int level, int coins) const {
    const std::string body = R"({"CurrentLevel":)" + std::to_string(level) + R"(,"Coins":)" + std::to_string(coins) +
                             R"(,"RevealHints":1,"RemoveHints":2,"EnteredInGameDay":1700000000,"OpenedQuest":"",)"
                             R"("CompletedQuest":"","DaysInRow":1})";
    ASSERT_EQ(post_json("/player/set-progress", body, p.token)->status, 200);
  }
  // A support action as the player's page sends it; its status.
  int act(const std::string& action, int64_t id, httplib::Params extra = {}) const {
    // `extra` carries the fields special to the action; the token and the id are added here and
    // must not be in it already, since Params would then keep both. The status is -1 when no
    // answer came.
    extra.emplace("csrf", csrf_);
    extra.emplace("id", std::to_string(id));
    const auto r = console().Post(("/player/" + action).c_str(), {{"Cookie", cookie_}}, extra);
    if (r && r->status == 303) {
      // rfind() with position 0 tests for a prefix: each action that succeeds leads back to a
      // player's page.
      EXPECT_EQ(r->get_header_value("Location").rfind("/player?id=", 0), 0u);
    }
    return r ? r->status : -1;
  }
  // The players a search lists, by id, in order.
  std::vector<int64_t> found(const std::string& query) const {
    const auto r = page("/players?q=" + httplib::detail::encode_query_param(query), cookie_);
    EXPECT_EQ(r->status, 200);
    std::vector<int64_t> ids;
    const std::regex link(R"re(href="/player\?id=(\d+)")re");
    // The iterator points into `r->body`, so `r` has to live as long as the loop. Every link to a
    // player counts as one match, in the order of the page.
    for (std::sregex_iterator it(r->body.begin(), r->body.end(), link), end; it != end; ++it) {
      ids.push_back(std::stoll((*it)[1].str()));
    }
    return ids;
  }
  // The game's ranking as `viewer` sees it.
  json ranking(const Player& viewer) const {
    // Fifty rows are more than the ranking tests have players, so the first page holds the whole
    // ranking. The viewer matters for `position` and `rating`, which are their own.
    const auto r = post("/pictoraQuest/rating/player-rating-list", {{"pageSize", "50"}}, viewer.token);
    EXPECT_EQ(r->status, 200);
    return json::parse(r->body);
  }
  std::vector<std::string> ranked_names(const Player& viewer) const {
    std::vector<std::string> names;
    // Kept in a variable because the loop walks a reference into it; a temporary could be gone
    // before the first row is read.
    const json list = ranking(viewer);
    for (const auto& row : list["Players"]) names.push_back(row["name"]);
    return names;
  }
  // The players' states the audit log keeps: each entry's before, then its
  // after, newest entry first.
  std::vector<json> audit_states() const {
    std::vector<json> states;
    // A copy of the page that lives until the end of the function, because the iterators below
    // point into it.
    const std::string body = page("/audit", cookie_)->body;
    // Picks out just the states of players, which begin with a name; prize tables and other
    // details in the log don't match. The short match stops at the first closing tag, so each
    // state is found by itself.
    const std::regex state(R"re(<code>(\{&quot;name&quot;.*?)</code>)re");
    for (std::sregex_iterator it(body.begin(), body.end(), state), end; it != end; ++it) {
      // Only the escaped quotes are turned back, which is enough to parse the JSON. A name holding
      // other escaped characters would come out still escaped.
      states.push_back(json::parse(std::regex_replace((*it)[1].str(), std::regex("&quot;"), "\"")));
    }
    return states;
  }

  // One session serves the whole test. A test that moves the clock past the session's eight hours
  // would have to sign in again.
  std::string cookie_, csrf_;
};

TEST_F(ConsolePlayersTest, APlayerIsFoundByIdOrByNameWithLikeWildcardsTakenLiterally) {
  // The names are chosen in pairs: "xay" would match "x_" if the underscore were a wildcard, and
  // "Hanna" contains "ann" without starting with it.
  const Player anna = player_named("Anna");
  const Player hanna = player_named("Hanna");
  const Player anna_b = player_named("anna_b");
  const Player percent = player_named("100%");
  const Player xay = player_named("xay");
  const Player x_y = player_named("x_y");
  const struct {
    std::string query;
    std::vector<int64_t> ids;
  } cases[] = {
      {"ann", {anna.id, anna_b.id, hanna.id}},  // names that start with it first, either case
      {"_", {anna_b.id, x_y.id}},               // not every name, nor "xay"
      {"x_", {x_y.id}},
      {"%", {percent.id}},
      {"0%", {percent.id}},
      {"zzz", {}},
      {std::to_string(xay.id), {xay.id}},  // an id
      {"\\", {}},
  };
  // The lists are compared with their order. For "ann" that puts anna_b before Hanna, although
  // Hanna was made earlier, because names starting with the query come first.
  for (const auto& c : cases) EXPECT_EQ(found(c.query), c.ids) << c.query;
  EXPECT_NE(page("/players?q=zzz", cookie_)->body.find("No player matches."), std::string::npos);
  // An overlong query is refused rather than cut down to a shorter one that the operator did not
  // type.
  EXPECT_EQ(page("/players?q=" + std::string(300, 'a'), cookie_)->status, 400);

  // Five players more than a search lists, so the result must be cut off.
  for (int i = 0; i < server::kMaxPlayerMatches + 5; ++i) player_named("many " + std::to_string(i));
  const auto many = found("many");
  ASSERT_EQ(many.size(), static_cast<size_t>(server::kMaxPlayerMatches));
  // Among names that match equally well, the list goes by rising id.
  EXPECT_TRUE(std::is_sorted(many.begin(), many.end()));
  // The page has to say that the list is incomplete, or an operator might take a missing player
  // for one who doesn't exist.
  EXPECT_NE(page("/players?q=many", cookie_)->body.find("Type more of the name"), std::string::npos);
}

// The console must not be able to give a player a name that the game itself refuses, and a rename
// that changes nothing must leave no trace in the log.
TEST_F(ConsolePlayersTest, RenameTakesOnlyANameTheGameWouldTakeAndLogsBothNames) {
  const Player rude = player_named("Rude word");
  // Gives the player a progress record, so that the logged states have one to show.
  upload(rude, 5, 10);
  const struct {
    std::string name, reason;
  } refused[] = {
      {"", "The name must have 1 to 24 characters."},
      {"   ", "The name must have 1 to 24 characters."},
      {std::string(25, 'n'), "The name must have 1 to 24 characters."},
      {"evil\u202Eeman", "The name holds control characters."},
      {"\u3164\u3164", "The name has no visible characters."},
      {"bad\xff", "Not valid UTF-8: name"},
  };
  // The cases are an empty name, one of spaces, one of 25 characters where 24 are allowed, one
  // with a character that reverses the text direction, one of letters that show as blanks, and a
  // byte that can't occur in UTF-8.
  for (const auto& c : refused) {
    const auto r = console().Post("/player/rename", {{"Cookie", cookie_}},
                                  httplib::Params{{"csrf", csrf_}, {"id", std::to_string(rude.id)}, {"name", c.name}});
    EXPECT_EQ(r->status, 400) << c.name;
    EXPECT_NE(r->body.find(c.reason), std::string::npos) << r->body;
  }
  EXPECT_EQ(json::parse(get("/player/me", rude.token)->body)["name"], "Rude word");

  ASSERT_EQ(act("rename", rude.id, {{"name", "Player 7"}}), 303);
  EXPECT_EQ(json::parse(get("/player/me", rude.token)->body)["name"], "Player 7");
  EXPECT_EQ(ranked_names(rude), std::vector<std::string>{"Player 7"});
  // Answered like any other rename, but the count of states below shows that no second entry was
  // written.
  EXPECT_EQ(act("rename", rude.id, {{"name", "Player 7"}}), 303) << "the same name: nothing to log";
  EXPECT_EQ(act("rename", 999999, {{"name", "Player 7"}}), 404);
  const auto states = audit_states();
  // Two states make one entry. Neither the six refusals, nor the rename to the same name, nor the
  // unknown id added another.
  ASSERT_EQ(states.size(), 2u) << "one entry, before and after";
  EXPECT_EQ(states[0]["name"], "Rude word");
  EXPECT_EQ(states[1]["name"], "Player 7");
  // The states hold the player's progress as well as the name, which is what makes the log a
  // source for restoring it.
  EXPECT_EQ(states[1]["progress"]["CurrentLevel"], 5);
}

// Hiding must take a player out of the list, the total and everyone's positions at once, and
// showing them must undo exactly that.
TEST_F(ConsolePlayersTest, AHiddenPlayerIsOutOfTheRankingsAndShownAgainReturnsToTheirPlace) {
  const double t = static_cast<double>(time(nullptr));
  // The clock is set by hand because a tie in the ranking is decided by who reached the rating
  // first.
  set_time(t);
  const Player first = player_named("first");
  const Player second = player_named("second");
  const Player third = player_named("third");
  upload(first, 10, 0);
  set_time(t + 5);
  upload(second, 10, 0);  // the same rating, reached later
  upload(third, 4, 0);
  const std::vector<std::string> all = {"first", "second", "third"};
  ASSERT_EQ(ranked_names(third), all);

  // Without the session's token nothing is hidden.
  auto r = console().Post("/player/hide", {{"Cookie", cookie_}}, httplib::Params{{"id", std::to_string(first.id)}});
  // Refused for the missing token although the cookie is valid; the unchanged ranking confirms
  // that nothing was written.
  EXPECT_EQ(r->status, 403);
  EXPECT_EQ(ranked_names(third), all);

  ASSERT_EQ(act("hide", first.id), 303);
  json list = ranking(third);
  EXPECT_EQ(ranked_names(third), (std::vector<std::string>{"second", "third"}));
  EXPECT_EQ(list["totalCount"], 2);
  // The third player moves up from position 3 to 2, so positions are counted over the players who
  // are shown.
  EXPECT_EQ(list["position"], 2) << "the hidden player counts above no one";
  // The hidden player still gets an answer from the game; position 0 stands for not being ranked.
  EXPECT_EQ(ranking(first)["position"], 0) << "and has no position of their own";
  EXPECT_EQ(act("hide", first.id), 303) << "hiding again changes nothing";
  EXPECT_NE(page("/player?id=" + std::to_string(first.id), cookie_)->body.find("Hidden from the rankings since"),
            std::string::npos);

  ASSERT_EQ(act("show", first.id), 303);
  // The time at which the player reached level 10 was kept while they were hidden. Had showing
  // them set a new time, they would now stand behind the second player.
  EXPECT_EQ(ranked_names(third), all) << "ahead of the player who reached 10 later";
  EXPECT_EQ(ranking(third)["totalCount"], 3);

  // Uploads while hidden are stored, not ranked; shown again, they count.
  ASSERT_EQ(act("hide", second.id), 303);
  // Ten minutes on, so that the rise from level 10 to 12 is an ordinary one and is not held out of
  // the rankings as too fast.
  set_time(t + 600);
  upload(second, 12, 0);
  EXPECT_EQ(ranked_names(third), (std::vector<std::string>{"first", "third"}));
  // The hidden player's own game goes on as before: the upload is stored and can be read back.
  EXPECT_EQ(json::parse(get("/player/get-progress", second.token)->body)["CurrentLevel"], 12);
  ASSERT_EQ(act("show", second.id), 303);
  EXPECT_EQ(ranked_names(third), (std::vector<std::string>{"second", "first", "third"}));

  const auto states = audit_states();  // show, then hide: after and before of each
  ASSERT_GE(states.size(), 4u);
  // The newest entry shows the second player again: state 0 is hidden, state 1 is not. Before it
  // comes the hiding of the same player, with its two sides in states 2 and 3.
  EXPECT_EQ(states[0]["hidden"], true);
  EXPECT_EQ(states[1]["hidden"], false);
  EXPECT_EQ(states[1]["rating"], 12);
  EXPECT_EQ(states[3]["hidden"], true);
  // A hidden player has no rating at all in the logged state, rather than a rating of zero.
  EXPECT_EQ(states[3]["rating"], nullptr);
}

// Other's rename is logged first and the lost player's second, with uploads around the latter. The
// steps must keep this order, as the entry numbers below are worked out from it.
TEST_F(ConsolePlayersTest, ProgressIsRestoredFromAnAuditEntryAndLoggedAsItsOwnChange) {
  const Player p = player_named("Lost progress");
  const Player other = player_named("Other");
  ASSERT_EQ(act("rename", other.id, {{"name", "Other 2"}}), 303);  // an entry without a record
  upload(p, 7, 300);
  ASSERT_EQ(act("rename", p.id, {{"name", "Kept progress"}}), 303);  // keeps level 7 with 300 coins
  // Overwrites the stored record. From here on level 7 with 300 coins exists just in the audit
  // entry.
  upload(p, 9, 5);
  const std::string html = page("/player?id=" + std::to_string(p.id), cookie_)->body;
  std::smatch m;
  // The number is taken from the restore form on the player's page, which is where an operator
  // would get it.
  ASSERT_TRUE(std::regex_search(html, m, std::regex(R"re(name="entry" value="(\d+)")re"))) << html;
  const std::string entry = m[1].str();
  // The rename of the other player is the entry just before, because the players' uploads in
  // between write nothing to the audit log.
  const std::string other_entry = std::to_string(std::stoll(entry) - 1);

  // A side has to be "before" or "after"; anything else is refused even though the entry itself is
  // right.
  EXPECT_EQ(act("restore", p.id, {{"entry", entry}, {"side", "sideways"}}), 400);
  // The entry exists but belongs to someone else, so for this player it counts as not found. This
  // keeps one player's progress from being written over another's.
  EXPECT_EQ(act("restore", p.id, {{"entry", other_entry}, {"side", "before"}}), 404) << "another player's entry";
  // Here the entry is the player's own, but it was written before they had uploaded any progress,
  // so there is nothing to restore.
  EXPECT_EQ(act("restore", other.id, {{"entry", other_entry}, {"side", "before"}}), 400) << "no record in it";
  EXPECT_EQ(json::parse(get("/player/get-progress", p.token)->body)["Coins"], 5) << "nothing restored";

  ASSERT_EQ(act("restore", p.id, {{"entry", entry}, {"side", "before"}}), 303);
  const json restored = json::parse(get("/player/get-progress", p.token)->body);
  EXPECT_EQ(restored["CurrentLevel"], 7);
  EXPECT_EQ(restored["Coins"], 300);
  // The restored level is 7, yet the rating keeps the 9 reached before. Restoring progress doesn't
  // lower a place in the rankings.
  EXPECT_EQ(ranking(p)["rating"], 9) << "a rating only rises";
  const auto states = audit_states();
  ASSERT_GE(states.size(), 2u);
  // The restore logs what it replaced (5 coins) and what it put back (300), so it could itself be
  // undone from its own entry.
  EXPECT_EQ(states[0]["progress"]["Coins"], 5);
  EXPECT_EQ(states[1]["progress"]["Coins"], 300);
}

// Builds up one player with something in each section of the page, using the game's own endpoints,
// and then looks for each section's text.
TEST_F(ConsolePlayersTest, APlayersPageShowsProgressSessionsChestAchievementsAndAnImplausibleRise) {
  const double t = static_cast<double>(time(nullptr));
  set_time(t);
  // The markup in the name must come out escaped on the page, or a player could put HTML into the
  // console.
  const Player p = player_named("Speedy <b>");
  upload(p, 20, 150);
  set_time(t + 10);
  // From level 20 to 900 in ten seconds is 880 levels, or 5280 a minute, far above the 30 that the
  // page names. The level is stored but the rating stays at 20.
  upload(p, 900, 150);  // far faster than a person plays
  ASSERT_EQ(post("/pictoraQuest/chest/claim-reward", {{"dayNumber", "1"}}, p.token)->status, 200);
  ASSERT_EQ(post_json("/pictoraQuest/achievement/set", R"([{"id":4,"value":6,"operationId":"op1","isSuccess":false}])",
                      p.token)
                ->status,
            200);
  // The duration is in seconds, so 600 must show as 10 minutes; the three entries in
  // `completedLevels` must show as 3 levels passed.
  const std::string session = R"([{"id":1,"clientVersion":3,"deviceInfo":"d","osInfo":"o","sessionStartDate":)" +
                              std::to_string(static_cast<int64_t>(t)) +
                              R"(,"sessionDuration":600,"timeZoneUTC":"+0","completedLevels":[1,2,3],)"
                              R"("hintsRevealOnLevels":[],"hintsRemoveOnLevels":[],"hintsRevealCount":0,)"
                              R"("hintsRemoveCount":0,"balance":150,"language":"English"}])";
  ASSERT_EQ(post_json("/pictoraQuest/session/add", session, p.token)->status, 200);

  const auto r = page("/player?id=" + std::to_string(p.id), cookie_);
  ASSERT_EQ(r->status, 200);
  const std::string& html = r->body;
  // The coins stay at the uploaded 150 although the chest paid 25: the page shows the progress as
  // the player's device last sent it.
  for (const std::string& part : {
           std::string("Player Speedy &lt;b&gt;"),
           std::string("<th>Level</th><td>900</td>"),
           std::string("<th>Coins</th><td>150</td>"),
           std::string("Implausible rise.</strong> Since "),
           std::string("level 900 is held out of the rankings: it was reached faster than 30 levels a minute. The "
                       "rating stays at 20"),
           std::string("<td data-label=\"Minutes\">10</td>"),
           std::string("<td data-label=\"Levels passed\">3</td>"),
           std::string("<td data-label=\"Chest day\">1</td><td data-label=\"Prize\">25 COINS</td>"),
           std::string("<td data-label=\"Achievement\">Levels passed (4)</td><td data-label=\"Value\">6</td>"),
       }) {
    EXPECT_NE(html.find(part), std::string::npos) << part;
  }
  EXPECT_EQ(page("/player?id=999999", cookie_)->status, 404);
  // An id that isn't a number is a bad request, while a well-formed id that nobody has, as above,
  // is not found.
  EXPECT_EQ(page("/player?id=x", cookie_)->status, 400);
}

// ------------------------------------------------------------------ levels --

// A JPEG or PNG of `width` x `height` pixels in one colour, as an operator's
// camera or drawing program would give.
std::string MakeJpeg(int width, int height, unsigned char shade) {
  // Three bytes a pixel, all of the same value, give a plain grey picture. The first factor is
  // widened so that the product is computed as size_t and not as int.
  std::vector<unsigned char> rgb(static_cast<size_t>(width) * height * 3, shade);
  tjhandle tj = tjInitCompress();
  unsigned char* out = nullptr;
  unsigned long size = 0;
  // A null `out` with size 0 makes the library allocate the buffer. The pitch of 0 says that the
  // rows follow each other without padding.
  tjCompress2(tj, rgb.data(), width, 0, height, TJPF_RGB, &out, &size, TJSAMP_420, 90, 0);
  // Copied before tjFree(), since the buffer belongs to the library.
  std::string bytes(reinterpret_cast<char*>(out), size);
  tjFree(out);
  tjDestroy(tj);
  return bytes;
}

std::string MakePng(int width, int height, unsigned char shade) {
  std::vector<unsigned char> rgb(static_cast<size_t>(width) * height * 3, shade);
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGB;
  png_alloc_size_t size = 0;
  // With a null buffer this call writes nothing and only reports the size needed; the second call
  // does the writing. Afterwards the string is set to the size really used.
  png_image_write_to_memory(&image, nullptr, &size, 0, rgb.data(), 0, nullptr);
  std::string bytes(size, '\0');
  png_image_write_to_memory(&image, bytes.data(), &size, 0, rgb.data(), 0, nullptr);
  bytes.resize(size);
  return bytes;
}

// A small JPEG whose frame header declares `width` x `height`: a few bytes
// that would decode into gigabytes.
std::string JpegDeclaring(int width, int height) {
  std::string bytes = MakeJpeg(64, 64, 90);
  // FF C0 starts the frame header of a baseline JPEG. After the marker come two bytes of length
  // and one of precision, so the height is at offsets 5 and 6 and the width at 7 and 8, high byte
  // first. For example 60000 is EA60 in hexadecimal and is stored as EA, 60. Two bytes limit each
  // side to 65535.
  const size_t sof = bytes.find("\xFF\xC0");
  bytes[sof + 5] = static_cast<char>(height >> 8);
  bytes[sof + 6] = static_cast<char>(height & 0xFF);
  bytes[sof + 7] = static_cast<char>(width >> 8);
  bytes[sof + 8] = static_cast<char>(width & 0xFF);
  return bytes;
}

// The same for a PNG (its header's checksum made right again).
std::string PngDeclaring(uint32_t width, uint32_t height) {
  std::string bytes = MakePng(64, 64, 90);
  // Width and height follow the chunk's name, four bytes each with the high byte first: 100000 is
  // stored as 00, 01, 86, A0.
  const size_t ihdr = bytes.find("IHDR");
  for (int i = 0; i < 4; ++i) {
    bytes[ihdr + 4 + static_cast<size_t>(i)] = static_cast<char>(width >> (24 - 8 * i));
    bytes[ihdr + 8 + static_cast<size_t>(i)] = static_cast<char>(height >> (24 - 8 * i));
  }
  // The checksum covers the chunk's name and its 13 data bytes, 17 in all, and is stored right
  // after them. With a wrong checksum the file would be refused as damaged, and the check of its
  // size would go untested.
  const uint32_t crc = static_cast<uint32_t>(::crc32(0, reinterpret_cast<const Bytef*>(bytes.data() + ihdr), 17));
  for (int i = 0; i < 4; ++i) bytes[ihdr + 17 + static_cast<size_t>(i)] = static_cast<char>(crc >> (24 - 8 * i));
  return bytes;
}

// The size a JPEG declares, {0, 0} when it is none.
std::pair<int, int> JpegSize(const std::string& bytes) {
  tjhandle tj = tjInitDecompress();
  int w = 0, h = 0, sub = 0, space = 0;
  // Reads just the header and decodes no pixels. On failure the sizes are reset, as the call may
  // have filled them in part; a PNG thus gives {0, 0}, which also lets tests check that a picture
  // is a JPEG.
  if (tjDecompressHeader3(tj, reinterpret_cast<const unsigned char*>(bytes.data()),
                          static_cast<unsigned long>(bytes.size()), &w, &h, &sub, &space) != 0) {
    w = h = 0;
  }
  tjDestroy(tj);
  return {w, h};
}

// Holds one signed-in operator, who edits levels, and one player, through whom the tests see what
// the game gets.
class ConsoleLevelsTest : public ConsoleTest {
 protected:
  void SetUp() override {
    ConsoleTest::SetUp();
    ASSERT_EQ(add_operator("alice", std::string(kPassword) + "\n"), 0);
    cookie_ = session();
    token_ = csrf(cookie_);
    player_ = login();
  }

  // The draft form as the page sends it: `words` by language code, then
  // the four pictures.
  httplib::MultipartFormDataItems DraftForm(const std::map<std::string, std::string>& words,
                                            const std::array<std::string, 4>& pictures) const {
    // The token has to stay the first item: the test of refusals removes it by erasing the
    // beginning of the form. Without the items "level" and "language", which tests add themselves,
    // the form asks for a new level.
    httplib::MultipartFormDataItems form{{"csrf", token_, "", ""}};
    for (const auto& [code, word] : words) form.push_back({"word_" + code, word, "", ""});
    for (size_t i = 0; i < 4; ++i) {
      // All four are declared as JPEG, though some are PNG. That they are accepted shows that the
      // server goes by the bytes and not by the type the browser states.
      form.push_back({"picture_" + std::to_string(i), pictures[i], "picture" + std::to_string(i), "image/jpeg"});
    }
    return form;
  }

  httplib::Result save_draft(httplib::MultipartFormDataItems form) const {
    return console().Post("/levels/edit", {{"Cookie", cookie_}}, form);
  }

  // The revision the levels page's publish form carries.
  int64_t revision() const { return PageRevision(page("/levels", cookie_)->body); }

  // `rev` is the revision the operator saw. If another publish came in between, the answer is 409.
  httplib::Result publish(int64_t rev) const {
    return console().Post("/levels/publish", {{"Cookie", cookie_}},
                          httplib::Params{{"csrf", token_}, {"revision", std::to_string(rev)}});
  }

  // Asks the game for one level, starting at `level`. An unpublished level gives an empty list.
  json catalogue(int level, const std::string& language) const {
    const auto r =
        post("/pictoraQuest/update/get-list",
             {{"startLevelToDownload", std::to_string(level)}, {"countLevelsToDownload", "1"}, {"language", language}},
             player_);
    return r ? json::parse(r->body)["updates"] : json();
  }

  // With `since` the request is conditional: 304 then means that the table hasn't changed since
  // that date.
  httplib::Result word_table(const std::string& since = "") const {
    httplib::Headers h = {{"Authorization", "Bearer " + player_}, {"Accept", "application/csv"}};
    if (!since.empty()) h.emplace("If-Modified-Since", since);
    return client()->Post("/localization/get-list", h, httplib::Params{{"category", "WordsLocalization"}});
  }

  // A wide JPEG, a tall PNG, a square JPEG of the final size and a smaller PNG, so that cropping,
  // shrinking, enlarging and converting all come into play. Different shades give tests different
  // files.
  std::array<std::string, 4> Pictures(unsigned char shade) const {
    return {MakeJpeg(800, 600, shade), MakePng(600, 900, shade), MakeJpeg(512, 512, shade), MakePng(300, 300, shade)};
  }

  std::string cookie_, token_, player_;
};

TEST_F(ConsoleLevelsTest, ANewLevelIsADraftUntilPublishedThenTheGameGetsItsWordsAndPictures) {
  // Taken before the draft, so the test can tell that saving leaves the word table alone and that
  // publishing changes it.
  const std::string modified = word_table()->get_header_value("Last-Modified");
  auto r = save_draft(DraftForm({{"en", "lamp"}, {"ru", "лампа"}}, Pictures(200)));
  ASSERT_EQ(r->status, 303) << r->body;
  // The new level gets the next free number, 105. The empty language in the address marks a draft
  // of a new level, which covers all languages at once.
  EXPECT_EQ(r->get_header_value("Location"), "/levels/draft?level=105&language=");
  r = page("/levels/draft?level=105&language=", cookie_);
  ASSERT_EQ(r->status, 200);
  // The preview lays the level out as the game does: four tiles, a slot per
  // letter, a pool of twelve.
  EXPECT_NE(r->body.find("<div class=\"slots\"><span></span><span></span><span></span><span></span></div>"),
            std::string::npos)
      << r->body;
  // Exactly twelve tiles with one lower-case letter each: the four of "lamp" and eight others.
  EXPECT_EQ(std::regex_search(r->body, std::regex("<div class=\"pool\">(<span>[a-z]</span>){12}</div>")), true);
  r = page("/levels/picture?language=en&level=105&index=1&draft=1", cookie_);
  // Picture 1 was uploaded as a PNG of 600 by 900, so both its shape and its format had to be
  // changed.
  EXPECT_EQ(JpegSize(r->body), std::make_pair(512, 512)) << "a PNG comes out a square JPEG";

  // A draft is nothing the game sees.
  EXPECT_TRUE(catalogue(105, "en").empty());
  // The word table keeps its date too, so no device would fetch it again because of a draft.
  EXPECT_EQ(word_table(modified)->status, 304);

  ASSERT_EQ(publish(revision())->status, 303);
  r = word_table(modified);
  ASSERT_EQ(r->status, 200) << "the table's Last-Modified moved";
  // The line breaks on both sides make this match a complete row, with the columns in the order
  // number, English, Russian.
  EXPECT_NE(r->body.find("\n105,lamp,лампа\n"), std::string::npos) << r->body;
  for (const char* language : {"en", "ru"}) {
    const json levels = catalogue(105, language);
    ASSERT_EQ(levels.size(), 1u) << language;
    // The catalogue gives a full address. The part from "/pictures/" on is requested from the
    // test's own server.
    const std::string url = levels[0]["images"]["image_3"]["url"];
    auto picture = client()->Get(url.substr(url.find("/pictures/")));
    ASSERT_EQ(picture->status, 200);
    EXPECT_EQ(JpegSize(picture->body), std::make_pair(512, 512));
    // The size in the catalogue has to equal the bytes actually served, since a device may rely on
    // it for the download.
    EXPECT_EQ(levels[0]["images"]["image_3"]["size"], picture->body.size());
  }
  // Publishing turns the draft into the level, so no link to a draft may be left on the page.
  EXPECT_EQ(page("/levels", cookie_)->body.find("/levels/draft?"), std::string::npos) << "no drafts left";
  const std::string audit = page("/audit", cookie_)->body;
  EXPECT_NE(audit.find("publish level 105 (en)"), std::string::npos);
  EXPECT_NE(audit.find("publish level 105 (ru)"), std::string::npos);
  // The search finds it by word and by number; the built-in levels are read-only.
  EXPECT_NE(page("/levels?language=ru&q=%D0%BB%D0%B0%D0%BC", cookie_)->body.find("<td>105</td>"), std::string::npos);
  r = page("/levels?language=en&q=2", cookie_);
  EXPECT_NE(r->body.find("<td>2</td><td>sea</td>"), std::string::npos);
  EXPECT_NE(r->body.find("read-only"), std::string::npos);
  // Searching for 2 finds level 2 and not level 105, so the search narrows the list instead of
  // showing everything.
  EXPECT_EQ(r->body.find("<td>105</td>"), std::string::npos);
}

// Level 101 exists in both languages, so this is an edit and not a new level. The pictures of one
// language change while the other's stay untouched.
TEST_F(ConsoleLevelsTest, NewPicturesOfALevelGetNewVersionsInTheirLanguageOnly) {
  const json before_en = catalogue(101, "en"), before_ru = catalogue(101, "ru");
  ASSERT_EQ(before_en.size(), 1u);
  // The word is the one the level already has. A level may keep its own word; the test of refusals
  // shows that another level may not take it.
  auto form = DraftForm({{"en", "apple"}}, Pictures(40));
  form.push_back({"level", "101", "", ""});
  form.push_back({"language", "en", "", ""});
  ASSERT_EQ(save_draft(form)->status, 303);
  ASSERT_EQ(publish(revision())->status, 303);
  const json after_en = catalogue(101, "en");
  for (const char* image : {"image_0", "image_1", "image_2", "image_3"}) {
    // The address changes along with the date, so a copy stored under the old address can't be
    // mistaken for the new picture.
    EXPECT_NE(after_en[0]["images"][image]["updatedAt"], before_en[0]["images"][image]["updatedAt"]) << image;
    EXPECT_NE(after_en[0]["images"][image]["url"], before_en[0]["images"][image]["url"]) << image;
  }
  // The whole entry is compared, so a changed date or address in the Russian version would be
  // noticed as well.
  EXPECT_EQ(catalogue(101, "ru"), before_ru);
  EXPECT_NE(word_table()->body.find("\n101,apple,яблоко\n"), std::string::npos);
}

TEST_F(ConsoleLevelsTest, BadPicturesAndWordsAreRefusedWithTheirReasonAndNothingIsWritten) {
  const auto good = Pictures(120);
  // Swaps one picture for bad bytes and leaves the rest of the form valid. Index 0 is "Picture 1"
  // in the messages.
  const auto with_picture = [&](size_t index, std::string bytes) {
    auto pictures = good;
    pictures[index] = std::move(bytes);
    return DraftForm({{"en", "lamp"}, {"ru", "лампа"}}, pictures);
  };
  const auto with_words = [&](std::map<std::string, std::string> words) { return DraftForm(words, good); };
  // Half of a real JPEG: its header is complete and declares a valid size, so the fault shows up
  // only when the pixels are decoded.
  std::string cut = good[0];
  cut.resize(cut.size() / 2);
  auto built_in = with_words({{"en", "sun"}});
  built_in.push_back({"level", "3", "", ""});
  built_in.push_back({"language", "en", "", ""});
  auto beyond = with_words({{"en", "lamp"}});
  beyond.push_back({"level", "999", "", ""});
  beyond.push_back({"language", "en", "", ""});
  auto no_csrf = with_words({{"en", "lamp"}, {"ru", "лампа"}});
  // Removes the CSRF token, which DraftForm() puts first.
  no_csrf.erase(no_csrf.begin());
  // Apart from the one thing named in `what`, each form is valid. The two huge pictures declare
  // 3600 and 10000 megapixels in files of a few hundred bytes or so, and must be refused by their
  // headers, before memory for the pixels is needed.
  const struct {
    const char* what;
    httplib::MultipartFormDataItems form;
    int status;
    std::string reason;
  } cases[] = {
      {"no image", with_picture(0, "GIF89a, or a text file"), 400,
       "Picture 1 is refused: The file is not a JPEG or PNG"},
      {"JPEG bomb", with_picture(1, JpegDeclaring(60000, 60000)), 400, "60000x60000 pixels, more than 40 megapixels"},
      {"PNG bomb", with_picture(2, PngDeclaring(100000, 100000)), 400, "100000x100000 pixels, more than 40 megapixels"},
      {"cut short", with_picture(3, cut), 400, "Picture 4 is refused: The JPEG file is damaged or cut short."},
      {"tiny", with_picture(0, MakePng(20, 20, 1)), 400, "each side needs at least 64"},
      {"missing", with_picture(0, ""), 400, "Picture 1 is missing."},
      {"foreign letter", with_words({{"en", "straße"}, {"ru", "лампа"}}), 400,
       "The English word \"straße\" is refused: the letter \"ß\" is not in the alphabet"},
      {"Latin in Russian", with_words({{"en", "lamp"}, {"ru", "lamp"}}), 400,
       "the letter \"l\" is not in the alphabet"},
      {"too short", with_words({{"en", "ox"}, {"ru", "лампа"}}), 400, "fewer than 3 letters"},
      {"too long", with_words({{"en", "lampsandcandles"}, {"ru", "лампа"}}), 400, "more than 12 letters"},
      {"space", with_words({{"en", "oil lamp"}, {"ru", "лампа"}}), 400, "holds a space or hyphen"},
      {"taken", with_words({{"en", "apple"}, {"ru", "лампа"}}), 400, "is already the word of level 101"},
      {"no Russian", with_words({{"en", "lamp"}}), 400, "The Russian word is missing."},
      {"built-in level", built_in, 400,
       "Levels 1 to 100 ship inside the game with their pictures: they are read-only."},
      {"no such level", beyond, 400, "There is no level 999 yet: add it as a new level."},
      {"no CSRF token", no_csrf, 403, "not sent from the console's own page"},
  };
  const int64_t before = revision();
  for (const auto& c : cases) {
    const auto r = save_draft(c.form);
    ASSERT_TRUE(r) << c.what;
    EXPECT_EQ(r->status, c.status) << c.what;
    // The reasons are written here as plain text, while the page shows them escaped, so the quotes
    // around a word have to be escaped before searching.
    EXPECT_NE(r->body.find(HtmlEscape(c.reason)), std::string::npos) << c.what << ": " << r->body;
  }
  // The revision, the list of drafts and the refused publish together show that none of the cases
  // left a draft behind.
  EXPECT_EQ(revision(), before) << "nothing written";
  EXPECT_EQ(page("/levels", cookie_)->body.find("/levels/draft?"), std::string::npos);
  EXPECT_EQ(publish(before)->status, 400) << "nothing to publish";
  // Nor may a draft take a word another draft has.
  ASSERT_EQ(save_draft(with_words({{"en", "lamp"}, {"ru", "лампа"}}))->status, 303);
  // "lantern" is free, but the Russian word is held by the draft saved just before. Without this
  // check two drafts could be published with the same word.
  const auto r = save_draft(with_words({{"en", "lantern"}, {"ru", "лампа"}}));
  EXPECT_EQ(r->status, 400);
  EXPECT_NE(r->body.find(HtmlEscape("The Russian word \"лампа\" is already the word of the draft of level 105.")),
            std::string::npos)
      << r->body;
  // Discarded, the draft frees its words.
  EXPECT_EQ(console()
                .Post("/levels/discard", {{"Cookie", cookie_}},
                      httplib::Params{{"csrf", token_}, {"level", "105"}, {"language", ""}})
                ->status,
            303);
  EXPECT_NE(page("/audit", cookie_)->body.find("discard level 105 (new, every language)"), std::string::npos);
  // The same form that was refused above is now accepted, so the discarded draft no longer holds
  // its word.
  EXPECT_EQ(save_draft(with_words({{"en", "lantern"}, {"ru", "лампа"}}))->status, 303);
}

TEST_F(ConsoleLevelsTest, AnUploadOverTheBodyLimitIsAnswered413BeforeItIsSent) {
  // A raw socket, because an HTTP client would send the whole body. This request announces 50 MiB
  // and sends just the first few bytes, so an answer can only come from the declared length.
  Socket s(service_->console_port());
  ASSERT_TRUE(s.connected());
  ASSERT_TRUE(s.send("POST /levels/edit HTTP/1.1\r\nHost: x\r\nCookie: " + cookie_ +
                     "\r\nContent-Type: multipart/form-data; boundary=b\r\nContent-Length: 52428800\r\n\r\n--b\r\n"));
  EXPECT_EQ(StatusOf(s.receive(std::chrono::seconds(5), "\r\n\r\n")), 413);
}

TEST_F(ConsoleLevelsTest, OfTwoOperatorsPublishingAtOnceTheSecondIsRefusedAndTheLevelIsPublishedOnce) {
  ASSERT_EQ(save_draft(DraftForm({{"en", "lamp"}, {"ru", "лампа"}}, Pictures(10)))->status, 303);
  // Read once, so that both requests carry the same revision. Reading it in each thread could give
  // the second one a newer number.
  const int64_t shown = revision();  // both operators' pages show it
  std::vector<int> statuses(2);
  {
    std::vector<std::thread> operators;
    // `i` is captured by value because the loop goes on changing it. Each thread writes its own
    // element of a vector of fixed size, so no lock is needed, and the results are read after both
    // have been joined.
    for (size_t i = 0; i < 2; ++i) operators.emplace_back([&, i] { statuses[i] = publish(shown)->status; });
    for (auto& t : operators) t.join();
  }
  // Either request may win the race; sorting makes the comparison independent of which one did.
  std::sort(statuses.begin(), statuses.end());
  EXPECT_EQ(statuses, (std::vector<int>{303, 409}));
  const std::string audit = page("/audit", cookie_)->body;
  size_t published = 0;
  for (size_t at = audit.find("publish level 105 (en)"); at != std::string::npos;
       at = audit.find("publish level 105 (en)", at + 1)) {
    ++published;
  }
  // One entry in the log for two requests: the one that lost wrote nothing.
  EXPECT_EQ(published, 1u);
  EXPECT_EQ(catalogue(105, "en").size(), 1u);
}

// Two processes over one database: a change saved in the console of one is
// served by the other within seconds, with no restart.
TEST_F(ConsoleLevelsTest, EveryConsoleChangeReachesAnotherServerProcessWithoutARestart) {
  // The second process shares the database, the data directory and the content directory with the
  // first, and picks its own port, which the child reads from its output.
  std::vector<std::string> args = {"--listen",      "127.0.0.1:0", "--data-dir",     data_dir_,
                                   "--content-dir", content_dir_,  "--no-access-log"};
  for (const auto& f : database_.flags()) args.push_back(f);
  // The destructor kills the process, so it doesn't outlive the test even when an assertion ends
  // it early.
  Child other(args, tmp_.path() + "/other.log");
  const int other_port = other.port();
  ASSERT_GT(other_port, 0);
  httplib::Client b("127.0.0.1", other_port);
  const std::string player = login();  // the same secret: the other process takes the token
  const auto on_b = [&](const std::string& path, const httplib::Params& form) {
    return b.Post(path, {{"Authorization", "Bearer " + player}}, form);
  };
  // Tries up to 100 times with a tenth of a second between, so about ten seconds plus the time of
  // the requests, and stops as soon as the condition holds.
  const auto within_seconds = [](const std::function<bool()>& holds) {
    for (int i = 0; i < 100; ++i) {
      if (holds()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  };

  // A published level.
  ASSERT_EQ(save_draft(DraftForm({{"en", "lamp"}, {"ru", "лампа"}}, Pictures(60)))->status, 303);
  ASSERT_EQ(publish(revision())->status, 303);
  EXPECT_TRUE(within_seconds([&] {
    const auto r = on_b("/pictoraQuest/update/get-list",
                        {{"startLevelToDownload", "105"}, {"countLevelsToDownload", "1"}, {"language", "en"}});
    return r && r->body.find("\"levelNumber\":105") != std::string::npos;
  }));
  const auto table =
      b.Post("/localization/get-list", {{"Authorization", "Bearer " + player}, {"Accept", "application/csv"}},
             httplib::Params{{"category", "WordsLocalization"}});
  EXPECT_NE(table->body.find("\n105,lamp,лампа\n"), std::string::npos);

  // A prize table.
  server::GameConfig config = server::GameConfig::Defaults();
  config.chest[0] = server::Reward{server::BenefitType::FREE_HINT_REMOVE, 7};
  // The amount 77 is a marker: once it appears in the other process's list, that process has
  // loaded the new tables.
  config.achievements[0].prizes[0].amount = 77;
  ASSERT_EQ(console()
                .Post("/prizes", {{"Cookie", cookie_}},
                      PrizeForm(config, token_, PageRevision(page("/prizes", cookie_)->body)))
                ->status,
            303);
  // Seen through the achievements' list (a chest claim is paid once a day).
  EXPECT_TRUE(within_seconds([&] {
    const auto r = on_b("/pictoraQuest/achievement/get-list", {});
    return r && r->body.find("\"benefits\":[77,") != std::string::npos;
  }));
  // Claimed only after the new tables were seen. The chest pays once a day, so a claim made too
  // early would get the old prize and couldn't be repeated.
  const auto paid = on_b("/pictoraQuest/chest/claim-reward", {{"dayNumber", "1"}});
  ASSERT_EQ(paid->status, 200) << paid->body;
  EXPECT_EQ(json::parse(paid->body)["reward"]["benefitType"], "FREE_HINT_REMOVE");
  EXPECT_EQ(json::parse(paid->body)["reward"]["benefitAmount"], 7);

  // A daily word.
  const int64_t tomorrow = time(nullptr) / 86400 + 1;
  // Reads the list from the other process. The word is scheduled for tomorrow because today's is
  // read-only.
  const auto daily = [&] {
    const auto r = b.Post("/localization/get-list", {{"Authorization", "Bearer " + player}, {"Accept", "text/csv"}},
                          httplib::Params{{"category", "dailyWords"}, {"language", "en"}});
    return r ? r->body : std::string();
  };
  const std::string before = daily();
  std::string pick;
  // Takes the first word that tomorrow doesn't have yet. Choosing the present one would let the
  // check below pass without any change having arrived.
  for (const char* id : {"0", "1", "2"}) {
    const char* const words[] = {"moon", "star", "comet"};
    if (before.find(server::DayText(tomorrow) + "," + words[std::stoi(id)]) == std::string::npos) {
      pick = id;
      break;
    }
  }
  ASSERT_EQ(console()
                .Post("/daily", {{"Cookie", cookie_}},
                      httplib::Params{{"csrf", token_}, {"language", "en"}, {"day_" + std::to_string(tomorrow), pick}})
                ->status,
            303);
  const char* const words[] = {"moon", "star", "comet"};
  EXPECT_TRUE(within_seconds(
      [&] { return daily().find(server::DayText(tomorrow) + "," + words[std::stoi(pick)]) != std::string::npos; }));
}

// Gives the same service a certificate, so that the console's listener speaks HTTPS.
class ConsoleTlsTest : public ConsoleTest {
 protected:
  void SetUp() override {
    // The files have to exist before the base SetUp(), which starts the service with the paths
    // that configure() gives it.
    WriteThrowawayCertificate(tmp_.path() + "/cert.pem", tmp_.path() + "/key.pem");
    ConsoleTest::SetUp();
  }
  void configure(server::Options& o) override {
    ConsoleTest::configure(o);
    o.tls_cert_file = tmp_.path() + "/cert.pem";
    o.tls_key_file = tmp_.path() + "/key.pem";
  }
};

TEST_F(ConsoleTlsTest, UnderTlsTheConsoleSpeaksHttpsAndItsCookieIsSecure) {
  ASSERT_EQ(add_operator("alice", std::string(kPassword) + "\n"), 0);
  httplib::SSLClient tls("127.0.0.1", service_->console_port());
  // The throwaway certificate is itself named as the trusted one. With verification on, the
  // request succeeds only if the console presents that certificate.
  tls.set_ca_cert_path((tmp_.path() + "/cert.pem").c_str());
  tls.enable_server_certificate_verification(true);
  const auto r = tls.Post("/sign-in", httplib::Params{{"name", "alice"}, {"password", kPassword}});
  ASSERT_TRUE(r) << httplib::to_string(r.error());
  EXPECT_EQ(r->status, 303);
  EXPECT_NE(r->get_header_value("Set-Cookie").find("; Secure"), std::string::npos);
  // The plain client gets no HTTP answer at all, so its result is empty rather than a redirect or
  // an error page.
  EXPECT_FALSE(console().Get("/sign-in")) << "no plain HTTP on the console";
}

}  // namespace
}  // namespace server_test
