/*
 * Serves the operators' console through one HttpServer: each request goes into Handle, then
 * Dispatch, which looks up the handler by method and path in a table that the constructor fills.
 * Before a handler from the table runs, the session cookie has been resolved to an operator, an
 * uploaded form unpacked and, on a POST, the CSRF token compared. Handlers work on the content,
 * prize tables and daily schedule that current() gives them, write to Storage first and replace
 * the live value only after that, under one mutex for each of the two kinds of save. Refusals and
 * failures travel as exceptions, which Handle turns into pages.
 */
#include "server/console.h"

#include <sodium.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <utility>

#include "server/api_common.h"
#include "server/console_levels.h"
#include "server/console_pages.h"
#include "server/console_players.h"
#include "server/console_prizes.h"
#include "server/console_views.h"
#include "server/core_content.h"
#include "server/crypto.h"
#include "server/csv.h"
#include "server/http_server.h"
#include "server/multipart.h"
#include "server/parse_number.h"
#include "server/password.h"
#include "server/rate_limit.h"

namespace server {

namespace {

constexpr std::string_view kCookie = "pictora_console";
// 28800 seconds, used both for the cookie's Max-Age and for the session row's expiry, so the
// browser and the database give a session up at about the same time.
constexpr int64_t kSessionSeconds = 8 * 3600;
constexpr size_t kMaxNameBytes = 64;
constexpr size_t kMaxPasswordBytes = 1024;
constexpr int64_t kOverviewEntries = 10;

// The value of cookie `name` in a Cookie header, empty when it is not there.
std::string_view CookieValue(std::string_view header, std::string_view name) {
  // Each pass cuts one pair off the front; a header without a further ';' becomes empty, which
  // ends the loop. In "a=1; pictora_console=xy" the first pass drops "a=1", the second strips the
  // space and returns "xy". The result points into the header, so the header has to outlive it.
  while (!header.empty()) {
    const size_t end = header.find(';');
    std::string_view pair = header.substr(0, end);
    header = end == std::string_view::npos ? std::string_view{} : header.substr(end + 1);
    while (pair.starts_with(' ')) pair.remove_prefix(1);
    // The size test stands first so that pair[name.size()] exists. The '=' test keeps a longer
    // name with the same beginning, such as "pictora_console2", from matching. When a name occurs
    // twice, the first one counts.
    if (pair.size() > name.size() && pair.starts_with(name) && pair[name.size()] == '=') {
      return pair.substr(name.size() + 1);
    }
  }
  return {};
}

// sodium_memcmp takes the same time wherever the bytes differ, so the time of an answer does not
// tell how much of a guess was right. It reads the same number of bytes from both sides, so the
// sizes must be compared first.
bool SameSecret(std::string_view a, std::string_view b) {
  return a.size() == b.size() && sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

// Writes one JSON object per line to standard error in a single write, whose result is ignored.
// The `replace` handler substitutes bytes that are not UTF-8, which a request path can contain; by
// default dump() would throw on them, and a throw here would escape from Handle's catch blocks.
void LogError(const Request& req, const std::string& what) {
  nlohmann::ordered_json line;
  line["level"] = "error";
  line["listener"] = "console";
  line["path"] = req.path;
  line["error"] = what;
  const std::string text = line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
  (void)!::write(2, text.data(), text.size());
}

}  // namespace

// Holds what the requests share. The handlers run on several threads, so whatever they change here
// needs a lock of its own or a type that brings one; `routes` is filled during construction and
// only looked up by Dispatch.
struct Console::Impl {
  const Options& opts;
  Storage& db;
  const Live<Content>& content;
  LiveGameConfig& config;
  Live<DailySchedule>& schedule;
  Clock& clock;
  std::function<void()> reload;
  std::mutex prize_saves;  // a save and the swap it allows, in the order they were stored
  // Held by SaveDailyWords from reading the schedule until replacing it. Without it two saves
  // could start from the same schedule, and the later one would drop the days the earlier one had
  // set.
  std::mutex daily_saves;
  ConsoleLevels levels;
  RateLimiter sign_ins_by_name;
  RateLimiter sign_ins_by_address;
  std::unique_ptr<HttpServer> http;

  // Pages for a signed-in operator; a POST has passed the CSRF check.
  using Handler = std::function<void(const Request&, Response&, const Operator&)>;
  // Looked up by the exact pair, so a known path with another method is a 404 just like an unknown
  // path.
  std::map<std::pair<std::string, std::string>, Handler> routes;  // (method, path)

  // `levels` is given the member `reload`, because `r` has been moved from by then; this needs
  // `reload` to be declared before `levels`, as members are initialized in the order of their
  // declaration. One address gets three times the attempts of one name, which leaves room for
  // several operators behind the same address.
  Impl(const Options& o, Storage& d, const Live<Content>& t, LiveGameConfig& g, Live<DailySchedule>& s, Clock& c,
       std::function<void()> r)
      : opts(o),
        db(d),
        content(t),
        config(g),
        schedule(s),
        clock(c),
        reload(std::move(r)),
        levels(d, t, c, reload),
        sign_ins_by_name(o.rate_console_sign_in),
        sign_ins_by_address(3 * o.rate_console_sign_in) {
    routes[{"GET", "/"}] = [this](const Request&, Response& res, const Operator& op) {
      SendPage(res, OverviewPage(op, db.AuditLog(kOverviewEntries)));
    };
    routes[{"GET", "/audit"}] = [this](const Request&, Response& res, const Operator& op) {
      SendPage(res, AuditPage(op, db.AuditLog(kMaxAuditPage)));
    };
    routes[{"GET", "/prizes"}] = [this](const Request& req, Response& res, const Operator& op) {
      const std::string_view saved = req.Param("saved") ? "Saved. New requests get these prizes." : "";
      SendPage(res, PrizesPage(op, *config.current(), db.LoadPrizeTables().revision, saved));
    };
    // `revision` is the one the form was made with. When SavePrizeTables returns false the handler
    // answers 409 and the live tables stay as they are, so a page left open cannot overwrite what
    // somebody else saved after it was loaded.
    routes[{"POST", "/prizes"}] = [this](const Request& req, Response& res, const Operator& op) {
      const int64_t revision = IntField(req, "revision", 0, INT64_MAX);
      std::lock_guard<std::mutex> lock(prize_saves);
      const auto current = config.current();
      GameConfig next = PrizeTablesFromForm(req, *current);
      const std::string json = next.ToJson();
      // The stored tables are the before; until the first save, what the
      // service ran with (the --config file or the defaults).
      if (!db.SavePrizeTables(revision, json,
                              AuditEntry{clock.NowSeconds(), op.name, "prize tables", current->ToJson(), json})) {
        throw ApiError{
            409,
            "Someone saved the prize tables meanwhile. Reload the page to see theirs, then make your change again."};
      }
      // Comes after the database has taken the tables: a save that is refused or throws leaves the
      // service on the old ones. `json` was made earlier, since `next` is empty-handed after the
      // move.
      config.Replace(std::move(next));
      Redirect(res, "/prizes?saved=1");
    };
    routes[{"GET", "/daily"}] = [this](const Request& req, Response& res, const Operator& op) {
      // Kept in a local for the whole handler because `lang` points into this content.
      const auto served = content.current();
      const Language* lang = DailyLanguage(*served, req);
      const std::string saved = req.Param("saved") ? "Saved." : "";
      SendPage(res, DailyPage(op, *served, lang, *schedule.current(), UtcDay(clock.NowSeconds()), saved));
    };
    // Unlike the page itself, which can be shown before a language is chosen, a save needs one:
    // the form's day fields do not say which pool their ids belong to.
    routes[{"POST", "/daily"}] = [this](const Request& req, Response& res, const Operator& op) {
      const auto served = content.current();
      const Language* lang = DailyLanguage(*served, req);
      if (!lang) throw ApiError{400, "Choose a language first."};
      SaveDailyWords(req, *served, *lang, op);
      Redirect(res, "/daily?language=" + lang->code + "&saved=1");
    };
    using Levels = ConsoleLevels;
    // Turns a member function of ConsoleLevels into a Handler. The inner lambda copies the member
    // pointer and `this`, so it still works after `page` has gone out of scope with the
    // constructor.
    const auto page = [this](void (Levels::*handler)(const Request&, Response&, const Operator&)) {
      return
          [this, handler](const Request& req, Response& res, const Operator& op) { (levels.*handler)(req, res, op); };
    };
    routes[{"GET", "/levels"}] = page(&Levels::List);
    routes[{"GET", "/levels/edit"}] = page(&Levels::Edit);
    routes[{"POST", "/levels/edit"}] = page(&Levels::SaveDraft);
    routes[{"GET", "/levels/draft"}] = page(&Levels::Draft);
    routes[{"POST", "/levels/discard"}] = page(&Levels::Discard);
    routes[{"POST", "/levels/publish"}] = page(&Levels::Publish);
    // Picture takes no operator and so does not fit `page`. The route is in the table all the
    // same, so pictures, those of drafts included, are sent to signed-in operators only.
    routes[{"GET", "/levels/picture"}] = [this](const Request& req, Response& res, const Operator&) {
      levels.Picture(req, res);
    };
    AddViewRoutes();
    // Being in the table, this has passed the session and CSRF checks, so another site cannot sign
    // an operator out. The row is ended by its hash first; the empty cookie with Max-Age 0 then
    // makes the browser drop its copy.
    routes[{"POST", "/sign-out"}] = [this](const Request& req, Response& res, const Operator& op) {
      db.EndConsoleSession(SessionHash(req), AuditEntry{clock.NowSeconds(), op.name, "sign out", "", ""});
      res.SetHeader("Set-Cookie", Cookie("", 0));
      Redirect(res, "/sign-in");
    };
    AddPlayerPages(routes, db, opts, config, clock);
  }

  // The views of play: each as a page, its chart's configuration (.json)
  // and each of its tables as CSV (.csv?table=ID).
  void AddViewRoutes() {
    routes[{"GET", "/views"}] = [](const Request&, Response& res, const Operator& op) {
      SendPage(res, ViewsIndexPage(op));
    };
    // "level" gets the same three addresses as each name of kViewNames: /views/level,
    // /views/level.json and /views/level.csv. The handlers capture `name` by value, as `names` is
    // gone by the time they run.
    std::vector<std::string> names(std::begin(kViewNames), std::end(kViewNames));
    names.push_back("level");
    for (const std::string& name : names) {
      routes[{"GET", "/views/" + name}] = [this, name](const Request& req, Response& res, const Operator& op) {
        const ViewQuery query = ViewQueryOf(req);
        SendPage(res, ViewPage(op, ViewOf(name, query), query));
      };
      routes[{"GET", "/views/" + name + ".json"}] = [this, name](const Request& req, Response& res, const Operator&) {
        res.SetContent(ViewOf(name, ViewQueryOf(req)).chart, "application/json");
      };
      routes[{"GET", "/views/" + name + ".csv"}] = [this, name](const Request& req, Response& res, const Operator&) {
        const View view = ViewOf(name, ViewQueryOf(req));
        const std::string* id = req.Param("table");
        // Sends one table per request: the one whose id is asked for, or the first when the
        // request has no `table`. An unknown id, or a view without tables, falls out of the loop
        // into the 404.
        for (const auto& table : view.tables) {
          if (id && *id != table.id) continue;
          std::string csv = CsvLine(table.columns);
          for (const auto& row : table.rows) csv += CsvLine(row);
          res.SetHeader("Content-Disposition", "attachment; filename=\"" + name + "-" + table.id + ".csv\"");
          return res.SetContent(std::move(csv), "text/csv; charset=utf-8");
        }
        throw ApiError{404, "That view has no such table."};
      };
    }
  }

  // Shared by the page, JSON and CSV routes, so all three refuse an unknown view alike. Views are
  // built from the database on each request, with the clock's current UTC day.
  View ViewOf(const std::string& name, const ViewQuery& query) {
    auto view = BuildView(name, db, UtcDay(clock.NowSeconds()), query);
    if (!view) throw ApiError{404, "There is no such view."};
    // Moves the view out of the optional; returning *view would copy its tables.
    return std::move(*view);
  }

  // A missing `level` leaves q.level empty, while one that is present but not a number is refused:
  // level=abc gives a 400 and not the view without a level. Both texts come from the address, so
  // the language and the part repeated in the message are cut to a fixed length.
  static ViewQuery ViewQueryOf(const Request& req) {
    ViewQuery q;
    if (const std::string* lang = req.Param("language")) q.language = lang->substr(0, 64);
    if (const std::string* level = req.Param("level")) {
      q.level = ParseNumber<int64_t>(*level);
      if (!q.level) throw ApiError{400, "Not a level number: " + level->substr(0, 32) + "."};
    }
    return q;
  }

  // The language the daily words page is about; null when none is chosen.
  static const Language* DailyLanguage(const Content& content, const Request& req) {
    // The returned pointer points into `content`, so the caller has to keep that content while
    // using it. A known language with an empty daily pool is refused like an unknown one.
    const std::string* code = req.Param("language");
    if (!code || code->empty()) return nullptr;
    const Language* lang = content.FindLanguage(*code);
    if (!lang || lang->daily_pool.empty()) throw ApiError{400, "There are no daily words in that language."};
    return lang;
  }

  // Sets every day the form sends ("day_<UTC day>" = pool id) that differs
  // from the schedule; today and past days, days past the editable ones and
  // words outside the pool are refused before anything is written.
  void SaveDailyWords(const Request& req, const Content& content, const Language& lang, const Operator& op) {
    std::lock_guard<std::mutex> lock(daily_saves);
    const int64_t now = clock.NowSeconds();
    const int64_t today = UtcDay(now);
    const auto current = schedule.current();
    // The changes are collected in a copy. Requests go on reading the current schedule until
    // Replace, and an exception on any field throws the copy away with the days before it.
    DailySchedule next = *current;
    std::vector<ScheduledWord> days;
    std::vector<AuditEntry> entries;
    for (const auto& [name, value] : req.params) {
      if (!name.starts_with("day_")) continue;
      // Cuts the four characters of "day_", so "day_20000" gives 20000. Other fields of the form,
      // such as the language and the CSRF token, were skipped above.
      const auto day = ParseNumber<int64_t>(std::string_view(name).substr(4));
      const auto id = ParseNumber<int64_t>(value);
      if (!day) throw ApiError{400, "Not a day: " + name + "."};
      // The editable days run from today + 1 to today + kDailyDaysAhead, both included. With today
      // at 20000, day_20000 is refused here and day_20001 passes.
      if (*day <= today) throw ApiError{400, DayText(*day) + " is today or past: it is read-only."};
      if (*day > today + kDailyDaysAhead) {
        throw ApiError{400, DayText(*day) + " is more than " + std::to_string(kDailyDaysAhead) + " days ahead."};
      }
      // A value that is not a number leaves `id` empty, matches no word and gets the same refusal
      // as an id outside the pool.
      const Language::DailyWord* word = nullptr;
      for (const auto& w : lang.daily_pool) {
        if (id && w.id == *id) word = &w;
      }
      if (!word) throw ApiError{400, DayText(*day) + ": that word is not in the daily pool of " + lang.name + "."};
      // Looked up in `current` and not in `next`, so the audit entry names the word that was in
      // force before this save. It can be null; then the day counts as changed and the entry's
      // "before" is empty.
      const Language::DailyWord* before = content.FindDailyWord(lang, *day, *current);
      if (before && before->id == word->id) continue;
      days.push_back(ScheduledWord{lang.code, *day, word->id, now});
      entries.push_back(AuditEntry{now, op.name, "daily word " + lang.code + " " + DayText(*day),
                                   before ? before->word : "", word->word});
      next.words[{lang.code, *day}] = word->id;
    }
    // A form without changes writes no rows and no audit entries, and leaves saved_at as it was.
    if (days.empty()) return;
    // The days and their audit entries, one for each day, go to the database in one call and
    // before the swap, so a StorageError leaves the live schedule unchanged.
    db.ScheduleDailyWords(days, entries);
    next.saved_at = now;
    schedule.Replace(std::move(next));
  }

  // The database knows a session by the SHA-256 of its token, so a value read from the table does
  // not work as a cookie.
  static std::string SessionHash(const Request& req) { return Sha256Hex(CookieValue(req.HeaderOr("Cookie"), kCookie)); }

  // Builds the Set-Cookie value; a token "abc" gives "pictora_console=abc; Path=/; Max-Age=28800;
  // HttpOnly; SameSite=Strict". Secure is added only when this server has a certificate, because
  // browsers do not return such a cookie over plain HTTP and the sign-in would not last.
  std::string Cookie(std::string_view value, int64_t max_age) const {
    std::string c = std::string(kCookie) + "=" + std::string(value) + "; Path=/; Max-Age=" + std::to_string(max_age) +
                    "; HttpOnly; SameSite=Strict";
    if (!opts.tls_cert_file.empty()) c += "; Secure";
    return c;
  }

  // The operator whose live session the request's cookie names; only the
  // cookie counts (an Authorization header, a player's token, opens nothing).
  std::optional<Operator> SignedIn(const Request& req) {
    const std::string_view value = CookieValue(req.HeaderOr("Cookie"), kCookie);
    // A missing cookie and one with an empty value both end here, without a query.
    if (value.empty()) return std::nullopt;
    const auto session = db.FindConsoleSession(Sha256Hex(value), clock.NowSeconds());
    if (!session) return std::nullopt;
    return Operator{session->name, session->csrf, session->expires_at};
  }

  // Asks the rate limits first, then checks the password, then makes the session, so that attempts
  // over the limit never reach the costly password check.
  void SignIn(const Request& req, Response& res) {
    const std::string name = Field(req, "name", kMaxNameBytes);
    const std::string password = Field(req, "password", kMaxPasswordBytes);
    const std::string_view address = ClientAddress(req, opts.trusted_proxies);
    // Both buckets are spent on every attempt, so that guessing one name
    // from many addresses, or many names from one, both run dry.
    const auto by_address = sign_ins_by_address.Take(address, clock.Now());
    const auto by_name = sign_ins_by_name.Take(name, clock.Now());
    // Take gives nothing when the attempt is allowed, else the seconds to wait. The longer wait is
    // announced: 5 for the address and 20 for the name give 20, as after 5 seconds the name would
    // still be refused.
    if (by_address || by_name) {
      const int wait = std::max(by_address.value_or(0), by_name.value_or(0));
      res.SetHeader("Retry-After", std::to_string(wait));
      return SendPage(
          res, SignInPage("Too many sign-in attempts. Try again in " + std::to_string(wait) + " seconds.", name), 429);
    }
    const auto stored = db.ConsolePasswordHash(name);
    bool ok = false;
    if (stored) {
      ok = VerifyPassword(*stored, password);
    } else {
      // `ok` stays false here whatever the password is. An unknown name goes through a password
      // function too, and gets the same page below, so that the answer does not plainly tell which
      // names exist.
      VerifyNoPassword(password);
    }
    if (!ok) return SendPage(res, SignInPage("Wrong name or password.", name), 401);
    // The token itself goes only into the cookie, and the database gets its hash. The CSRF token
    // is a second random value, stored as it is because each form has to contain it.
    const std::string token = RandomHex(32);
    const int64_t now = clock.NowSeconds();
    // The row is stored before the cookie is set; if storing throws, Handle sends an error page in
    // place of a cookie that names no session.
    db.StartConsoleSession(Sha256Hex(token), ConsoleSession{name, RandomHex(32), now + kSessionSeconds}, now,
                           AuditEntry{now, name, "sign in", "", ""});
    res.SetHeader("Set-Cookie", Cookie(token, kSessionSeconds));
    Redirect(res, "/");
  }

  // The order matters: the stylesheet, the scripts and the sign-in page come before the session
  // check, since a browser needs them to sign in. A path outside the table is a 404 with or
  // without a session.
  void Dispatch(const Request& req, Response& res) {
    if (req.method == "GET" && req.path == "/console.css") {
      res.SetHeader("Cache-Control", "no-cache");
      return res.SetContent(kConsoleStylesheet, "text/css; charset=utf-8");
    }
    // The views' chart library and the script that draws their charts.
    if (req.method == "GET" && req.path == "/chart.umd.min.js") {
      res.SetHeader("Cache-Control", "no-cache");
      return res.SetContent(std::string(reinterpret_cast<const char*>(kChartJs), kChartJs_size),
                            "text/javascript; charset=utf-8");
    }
    if (req.method == "GET" && req.path == "/console-views.js") {
      res.SetHeader("Cache-Control", "no-cache");
      return res.SetContent(kViewsScript, "text/javascript; charset=utf-8");
    }
    if (req.path == "/sign-in") {
      if (req.method == "POST") return SignIn(req, res);
      if (req.method == "GET") return SendPage(res, SignInPage("", ""));
    }
    const auto route = routes.find({req.method, req.path});
    if (route == routes.end()) throw ApiError{404, "There is no such page."};
    const auto op = SignedIn(req);
    // A GET can be repeated after signing in, so it is sent to the sign-in page. For a POST a
    // redirect would silently lose the form, so it gets a 401.
    if (!op) {
      if (req.method == "GET") return Redirect(res, "/sign-in");
      throw ApiError{401, "Sign in first."};
    }
    // A form that uploads files: its parts become the request's fields.
    std::optional<Request> form;
    // Runs after the session check, so that uploads of strangers are not parsed, and before the
    // CSRF check, because the token is one of the form's parts. The copy leaves out the raw body;
    // the parts are added to the parameters that the request already had.
    if (req.method == "POST" && IsMultipartForm(req)) {
      form = Request{req.method, req.path, req.headers, {}, req.params, req.peer};
      if (!ParseMultipartForm(req.HeaderOr("Content-Type"), req.body, form->params)) {
        throw ApiError{400, "The form could not be read. Send it again from the console's page."};
      }
    }
    const Request& in = form ? *form : req;
    if (in.method == "POST") {
      // Only a POST is checked for the token. A route that changes something must therefore be
      // registered under POST.
      const std::string* csrf = in.Param("csrf");
      if (!csrf || !SameSecret(*csrf, op->csrf)) {
        throw ApiError{403, "This form was not sent from the console's own page. Reload the page and try again."};
      }
    }
    route->second(in, res, *op);
  }

  // Every answer of the console comes from here; nothing a handler throws
  // leaves it. Refusals are pages, as the browser shows them.
  void Handle(const Request& req, Response& res) {
    // Each catch block starts from an empty Response, so that headers or a cookie set before the
    // throw are not sent with the error page. The specific types stand before std::exception,
    // which would otherwise take those derived from it.
    try {
      Dispatch(req, res);
    } catch (const ApiError& e) {
      res = Response{};
      SendPage(res, ErrorPage(e.status, e.message), e.status);
    } catch (const TooManyRequests& e) {
      res = Response{};
      res.SetHeader("Retry-After", std::to_string(e.retry_after));
      SendPage(res, ErrorPage(429, "Too many requests."), 429);
    } catch (const StorageError& e) {
      res = Response{};
      LogError(req, e.what());
      // Busy, as when ConnectionPool finds no free connection in 10 seconds, passes by itself and
      // is a 503 that invites another try. Other storage failures are a 500. The page has a fixed
      // text; the detail goes to the log alone.
      const bool busy = e.kind() == StorageError::Kind::kBusy;
      SendPage(res, ErrorPage(busy ? 503 : 500, busy ? "The database is busy. Try again." : "Internal error."),
               busy ? 503 : 500);
    } catch (const std::exception& e) {
      res = Response{};
      LogError(req, e.what());
      SendPage(res, ErrorPage(500, "Internal error."), 500);
    }
    // The pages are the operator's own: never cached, framed or sniffed,
    // and nothing loads from anywhere but this server.
    res.SetHeader("Cache-Control", "no-store");
    // Set after the try block, so error pages carry these headers too. Under this policy the
    // browser runs no inline script and applies no inline style, so new pages have to load theirs
    // from this server, as with /console.css.
    res.SetHeader("Content-Security-Policy", "default-src 'self'; frame-ancestors 'none'; form-action 'self'");
    res.SetHeader("X-Content-Type-Options", "nosniff");
    res.SetHeader("Referrer-Policy", "no-referrer");
  }
};

Console::Console(const Options& opts, Storage& db, const Live<Content>& content, LiveGameConfig& config,
                 Live<DailySchedule>& schedule, Clock& clock, std::function<void()> reload)
    : impl_(std::make_unique<Impl>(opts, db, content, config, schedule, clock, std::move(reload))) {
  HttpServerOptions http;
  http.host = opts.console_host;
  http.port = opts.console_port;
  http.loops = 1;
  // Four checks at once take 256 MiB, so a higher count raises the memory this listener can need.
  http.workers = 4;  // a password check holds 64 MiB while it runs
  // Sized by the level form with its four pictures, the largest the console sends.
  http.max_body_bytes = MaxConsoleBodyBytes();
  http.read_workers = 2;
  http.request_timeout = opts.request_timeout;
  http.tls_cert_file = opts.tls_cert_file;
  http.tls_key_file = opts.tls_key_file;
  // The handler captures the Impl and not the Console. The Impl is on the heap and keeps its
  // address as long as impl_ owns it.
  Impl* impl = impl_.get();
  impl_->http = std::make_unique<HttpServer>(
      std::move(http), [impl](const Request& req, Response& res) { impl->Handle(req, res); },
      // Few requests, each may wait on the database or a password check.
      [](const Request& req) {
        // GETs go to the readers and everything else, sign-ins included, to the writers, so
        // viewing a page does not queue behind password checks and uploads.
        return req.method == "GET" ? HttpServer::Where::kReaders : HttpServer::Where::kWriters;
      });
}

// The server has to stop before impl_ is destroyed. Its handler uses the Impl, and there `routes`,
// declared after `http`, is destroyed before it.
Console::~Console() { Stop(); }

int Console::Bind() { return impl_->http->Bind(); }
void Console::Run() { impl_->http->Run(); }
void Console::Stop() { impl_->http->Stop(); }

}  // namespace server
