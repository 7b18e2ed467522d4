// The service: routing, authentication and the mapping of refusals and
// storage errors to statuses. The endpoints live in api_<feature>.cpp.
#include "server/service.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <unordered_map>
#include <vector>

#include "server/api.h"
#include "server/console.h"
#include "server/core_identity.h"
#include "server/http_server.h"
#include "server/parse_number.h"
#include "server/postgres_storage.h"
#include "server/sqlite_storage.h"
#include "server/web_files.h"

namespace fs = std::filesystem;

namespace server {

// ---------------------------------------------------------------- secret --

namespace {
std::string TrimSecret(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ' || s.back() == '\t')) s.pop_back();
  return s;
}

void CheckSecret(const std::string& s, const std::string& where) {
  if (s.size() < 16) throw std::runtime_error("the secret from " + where + " is shorter than 16 characters");
}
}  // namespace

std::string LoadSecret(const Options& opts) {
  if (!opts.secret_file.empty()) {
    std::ifstream in(opts.secret_file, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read the secret file " + opts.secret_file);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string s = TrimSecret(ss.str());
    CheckSecret(s, "--secret-file");
    return s;
  }
  if (const char* env = std::getenv("PICTORA_SERVER_SECRET"); env && *env) {
    std::string s = TrimSecret(env);
    CheckSecret(s, "PICTORA_SERVER_SECRET");
    return s;
  }
  const fs::path path = fs::path(opts.data_dir) / "secret";
  if (fs::exists(path)) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string s = TrimSecret(ss.str());
    CheckSecret(s, path.string());
    return s;
  }
  const std::string s = RandomHex(32);
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) throw std::runtime_error("cannot create the secret file " + path.string());
  ::fchmod(fd, 0600);
  const std::string line = s + "\n";
  const bool ok = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size()) && ::fsync(fd) == 0;
  ::close(fd);
  if (!ok) throw std::runtime_error("cannot write the secret file " + path.string());
  return s;
}

// ------------------------------------------------------------- service --

namespace {
// Connections one process opens to PostgreSQL at most (the database's own
// limit is shared by every process).
constexpr int kMaxDatabaseConnections = 16;

// A request path may hold bytes that are not valid UTF-8; the replace handler substitutes them
// where dump would otherwise throw. The line and its newline go out in one write call, so that
// threads logging at once do not mix their pieces, and a failed write is ignored.
void LogLine(const ojson& line) {
  const std::string text = line.dump(-1, ' ', false, ojson::error_handler_t::replace) + "\n";
  (void)!::write(2, text.data(), text.size());
}

// The cores this process may run on (taskset and container limits count).
int UsableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  // hardware_concurrency may return 0 when the count is unknown; the result is used as a number of
  // event loops, so it is kept at 1 or more.
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

// Receives the detail that Handle keeps from the client, who sees only a general message.
void LogError(const Request& req, const std::string& what) {
  ojson line;
  line["level"] = "error";
  line["path"] = req.path;
  line["error"] = what;
  LogLine(line);
}
}  // namespace

struct Service::Impl final : Routes {
  Options opts_;
  TokenSigner signer_;
  std::unique_ptr<Storage> db_;
  const Content base_content_;    // the content folder
  const GameConfig base_config_;  // --config or the defaults
  WebFiles web_;
  // What the service serves: the above with the console's changes over
  // them, reloaded whole from the database when its content revision moves.
  Live<Content> content_;
  LiveGameConfig config_;
  Live<DailySchedule> schedule_;
  std::mutex reload_mutex_;
  int64_t served_revision_ = -1;  // under reload_mutex_
  // The published pictures in memory, by version: a reload reads only
  // those it has not got yet.  Under reload_mutex_.
  Content::PictureBytesByVersion published_pictures_;
  std::mutex watch_mutex_;
  std::condition_variable watch_wake_;
  bool watching_ = false;  // under watch_mutex_
  Clock& clock_;
  std::string& public_url_;
  ClientLimits limits_;
  ApiContext ctx_;
  std::unique_ptr<HttpServer> http_;  // after the parts it calls into, so that it goes first
  std::unique_ptr<Console> console_;  // null unless it has a port
  // One per event loop when the storage reads on the loops (made at bind);
  // they watch sockets of the loops, so they go before the loops do.
  std::vector<std::unique_ptr<LoopReads>> loop_reads_;
  int loops_ = 1;

  struct Route {
    Access access;
    Work work;
    Handler handler;
    LaterHandler later;
  };
  // A request a route may answer later: the reads of its loop and where the
  // answer goes.
  struct LaterCall {
    LoopReads& reads;
    Answer answer;
  };
  // Exact paths, looked up once per request.
  std::unordered_map<std::string, Route> table_;

  Impl(Options o, std::string secret, std::unique_ptr<Storage> s, Content c, GameConfig g, Clock& clock,
       std::string& public_url)
      : opts_(std::move(o)),
        signer_(std::move(secret)),
        db_(std::move(s)),
        base_content_(std::move(c)),
        base_config_(std::move(g)),
        web_(WebFiles::Load(opts_.web_dir)),
        content_(base_content_),
        config_(base_config_),
        schedule_(DailySchedule{}),
        clock_(clock),
        public_url_(public_url),
        limits_{RateLimiter(opts_.rate_identities), RateLimiter(opts_.rate_token_requests),
                RateLimiter(opts_.rate_credential), RateLimiter(opts_.rate_refused_tokens)},
        ctx_{opts_, signer_, *db_, content_, config_, schedule_, clock_, public_url_, limits_} {
    Reload();
  }

  // Serves the console's changes as the database holds them now. The
  // revision is read first: a change committed meanwhile moves it again,
  // and the next check loads that one too.
  void Reload() {
    std::lock_guard<std::mutex> lock(reload_mutex_);
    const int64_t revision = db_->ContentRevision();
    GameConfig config = base_config_;
    // Prize tables saved in the console win over the file.
    if (const PrizeTables saved = db_->LoadPrizeTables(); !saved.json.empty()) {
      config = GameConfig::Parse(saved.json, base_config_);
    }
    DailySchedule schedule = ScheduleOf(db_->LoadDailySchedule());
    const std::vector<PublishedLevel> levels = db_->PublishedLevels();
    Content::PictureBytesByVersion pictures;
    std::vector<std::string> missing;
    for (const auto& l : levels) {
      for (const auto& v : l.pictures) {
        if (const auto it = published_pictures_.find(v); it != published_pictures_.end()) {
          pictures.insert(*it);
        } else if (!pictures.count(v)) {
          missing.push_back(v);
        }
      }
    }
    std::sort(missing.begin(), missing.end());
    missing.erase(std::unique(missing.begin(), missing.end()), missing.end());
    for (auto& [version, jpeg] : db_->LevelPictures(missing)) {
      pictures[version] = std::make_shared<const std::string>(std::move(jpeg));
    }
    Content content = base_content_.WithPublished(levels, pictures);
    published_pictures_ = std::move(pictures);
    config_.Replace(std::move(config));
    schedule_.Replace(std::move(schedule));
    content_.Replace(std::move(content));
    served_revision_ = revision;
  }

  // Reloads when the revision moved: a change made through the console of
  // another process over the same database.
  void ReloadIfChanged() {
    int64_t served = 0;
    {
      std::lock_guard<std::mutex> lock(reload_mutex_);
      served = served_revision_;
    }
    if (db_->ContentRevision() != served) Reload();
  }

  // Checks the revision once a second (one point read) until StopWatching.
  void Watch() {
    std::unique_lock<std::mutex> lock(watch_mutex_);
    while (watching_) {
      watch_wake_.wait_for(lock, std::chrono::seconds(1));
      if (!watching_) break;
      lock.unlock();
      try {
        ReloadIfChanged();
      } catch (const std::exception& e) {
        // The database is away for a moment: the next check tries again.
        ojson line;
        line["level"] = "error";
        line["error"] = std::string("reloading the console's changes: ") + e.what();
        LogLine(line);
      }
      lock.lock();
    }
  }

  void StopWatching() {
    std::lock_guard<std::mutex> lock(watch_mutex_);
    watching_ = false;
    watch_wake_.notify_all();
  }

  static DailySchedule ScheduleOf(const std::vector<ScheduledWord>& days) {
    DailySchedule s;
    for (const auto& d : days) {
      s.words[{d.language, d.day}] = d.word_id;
      s.saved_at = std::max(s.saved_at, d.saved_at);
    }
    return s;
  }

  using Routes::Add;
  void Add(const std::string& path, Access access, Work work, Handler handler, LaterHandler later) override {
    table_[path] = Route{access, work, std::move(handler), std::move(later)};
  }

  void AddRoutes() {
    Add("/healthz", Access::Open, Work::kNone,
        [](const Request&, Response& res, int64_t) { res.SetContent("{\"status\":\"ok\"}", "application/json"); });
    AddIdentityRoutes(*this, ctx_);
    AddPlayerRoutes(*this, ctx_);
    AddContentRoutes(*this, ctx_);
    AddChestRoutes(*this, ctx_);
    AddAchievementRoutes(*this, ctx_);
    AddSessionRoutes(*this, ctx_);
    AddRankingRoutes(*this, ctx_);
    AddAnalyticsRoutes(*this, ctx_);
    if (opts_.test_clock) {
      Add("/test/clock", Access::Open, Work::kNone,
          [this](const Request& req, Response& res, int64_t) { SetTestClock(req, res); });
    }
  }

  void SetTestClock(const Request& req, Response& res) {
    const std::string v = Field(req, "offset", 64);
    const auto parsed = ParseNumber<double>(v);
    if (!parsed || !(*parsed > -1e10 && *parsed < 1e10)) throw ApiError{400, "Not a number: offset"};
    const double offset = *parsed;
    clock_.SetOffset(offset);
    ojson j;
    j["offset"] = offset;
    j["serverTime"] = clock_.Now();
    SendJson(res, j);
  }

  // Answers `req` in `res`, or (true) hands it to its route's later handler
  // when `later` is given and the route has one.
  bool Dispatch(const Request& req, Response& res, LaterCall* later) {
    if (req.method != "GET" && req.method != "POST") {
      SendError(res, 405, "Method not allowed");
      return false;
    }
    if (auto it = table_.find(req.path); it != table_.end()) {
      int64_t player = 0;
      if (it->second.access == Access::Token) {
        // An address that sent too many refused tokens is not heard until
        // it earns a guess back.
        const std::string_view client = ClientAddress(req, opts_.trusted_proxies);
        if (const auto wait = limits_.refused_tokens.Wait(client, clock_.Now())) throw TooManyRequests{*wait};
        const auto p = BearerPlayer(signer_, req.HeaderOr("Authorization"), clock_.NowSeconds());
        if (!p) {
          limits_.refused_tokens.Take(client, clock_.Now());
          SendError(res, 401, "Unauthorized");
          return false;
        }
        player = *p;
      }
      if (later && it->second.later) {
        it->second.later(req, player, later->reads, std::move(later->answer));
        return true;
      }
      it->second.handler(req, res, player);
      return false;
    }
    constexpr std::string_view kPictures = "/pictures/";
    if (req.method == "GET" && req.path.starts_with(kPictures)) {
      ServePicture(ctx_, req, res, req.path.substr(kPictures.size()));
      return false;
    }
    if (req.method == "GET" && !web_.empty()) {
      constexpr std::string_view kPlay = "/play/";
      if (req.path.starts_with(kPlay)) {
        ServeWebFile(web_, req, res, req.path.substr(kPlay.size()));
        return false;
      }
      if (req.path == "/play") {
        res.status = 308;
        res.SetHeader("Location", "/play/");
        return false;
      }
    }
    SendError(res, 404, "Not found");
    return false;
  }

  // Every answer of the service comes from here or from Refusal; nothing a
  // handler throws leaves it. True when a later handler took the request.
  bool Handle(const Request& req, Response& res, LaterCall* later = nullptr) {
    try {
      return Dispatch(req, res, later);
    } catch (...) {
      res = Refusal(req, std::current_exception());
      return false;
    }
  }

  // The answer to what a handler threw.
  Response Refusal(const Request& req, std::exception_ptr error) {
    Response res;
    try {
      std::rethrow_exception(error);
    } catch (const ApiError& e) {
      SendError(res, e.status, e.message);
    } catch (const TooManyRequests& e) {
      SendError(res, 429, "Too many requests");
      res.SetHeader("Retry-After", std::to_string(e.retry_after));
    } catch (const StorageError& e) {
      switch (e.kind()) {
        case StorageError::Kind::kUnknownPlayer:
          // A valid token of a player this database does not hold (the
          // database was replaced under the same secret).
          SendError(res, 401, "Unauthorized");
          break;
        case StorageError::Kind::kBusy:
          LogError(req, e.what());
          SendError(res, 503, "Service busy");
          break;
        case StorageError::Kind::kFailed:
          LogError(req, e.what());
          SendError(res, 500, "Internal error");
          break;
      }
    } catch (const std::exception& e) {
      LogError(req, e.what());
      SendError(res, 500, "Internal error");
    } catch (...) {
      LogError(req, "unknown exception");
      SendError(res, 500, "Internal error");
    }
    return res;
  }

  void LogAccess(const Request& req, const Response& res, std::chrono::steady_clock::time_point start) const {
    // Method, path (no query), status and duration; never a header or a body.
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    // The time comes from the system clock and not from clock_, so a test offset does not shift
    // the log.
    const time_t tt = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm tm{};
    gmtime_r(&tt, &tm);
    char ts[32];
    std::strftime(ts, sizeof ts, "%Y-%m-%dT%H:%M:%SZ", &tm);
    ojson line;
    line["time"] = ts;
    line["method"] = req.method;
    line["path"] = req.path;
    line["status"] = res.status;
    // Keeps three decimals: 1.23456 ms becomes 1234.56, is rounded to 1235 and logged as 1.235.
    line["duration_ms"] = std::round(ms * 1000.0) / 1000.0;
    LogLine(line);
  }

  // Reads of an embedded database are quick enough for the event loop;
  // writes wait for their commit, and a remote database for the network.
  // Reads and writes have pools of their own: reads of a database on the
  // same cores go fastest with few threads, while writes wait on the disk
  // and are committed together, so many of them waiting is better.
  HttpServer::Where PlaceOf(const Request& req) const {
    auto it = table_.find(req.path);
    if (it == table_.end()) return HttpServer::Where::kLoop;  // pictures and refusals
    switch (it->second.work) {
      case Work::kNone:
        return HttpServer::Where::kLoop;
      case Work::kReads:
        if (!db_->remote()) return HttpServer::Where::kLoop;
        return it->second.later && !loop_reads_.empty() ? HttpServer::Where::kLoopLater : HttpServer::Where::kReaders;
      case Work::kWrites:
        break;
    }
    return HttpServer::Where::kWriters;
  }

  // The measured time starts here, so anything a request waited for before this call is not in it.
  // The status is logged after Handle and is therefore the final one, errors included.
  void Serve(const Request& req, Response& res) {
    const auto start = std::chrono::steady_clock::now();
    Handle(req, res);
    if (opts_.access_log) LogAccess(req, res, start);
  }

  // Serves a request on loop `loop` through the loop's reads; the answer,
  // logged as Serve logs it, goes to `respond` when it is known.
  void ServeLater(std::shared_ptr<const Request> req, int loop, HttpServer::Respond respond) {
    const auto start = std::chrono::steady_clock::now();
    auto finish = [this, req, start, respond = std::move(respond)](Response res) {
      if (opts_.access_log) LogAccess(*req, res, start);
      respond(std::move(res));
    };
    LaterCall later{*loop_reads_[static_cast<size_t>(loop)],
                    [this, req, finish](Response res, std::exception_ptr error) {
                      finish(error ? Refusal(*req, error) : std::move(res));
                    }};
    Response res;
    if (!Handle(*req, res, &later)) finish(std::move(res));
  }
};

Service::Service(Options opts, std::string secret, std::unique_ptr<Storage> storage, Content content, GameConfig config)
    : impl_(std::make_unique<Impl>(std::move(opts), std::move(secret), std::move(storage), std::move(content),
                                   std::move(config), clock_, public_url_)) {
  impl_->AddRoutes();
  const Options& o = impl_->opts_;
  HttpServerOptions http;
  http.host = o.listen_host;
  http.port = o.listen_port;
  http.loops = o.threads > 0 ? o.threads : UsableCores();
  impl_->loops_ = http.loops;
  http.workers = o.workers;
  http.read_workers = o.read_workers > 0 ? o.read_workers : 2 * http.loops;
  http.max_body_bytes = kMaxBodyBytes;
  http.request_timeout = o.request_timeout;
  http.tls_cert_file = o.tls_cert_file;
  http.tls_key_file = o.tls_key_file;
  Impl* impl = impl_.get();
  impl_->http_ = std::make_unique<HttpServer>(
      std::move(http), [impl](const Request& req, Response& res) { impl->Serve(req, res); },
      [impl](const Request& req) { return impl->PlaceOf(req); },
      [impl](std::shared_ptr<const Request> req, int loop, HttpServer::Respond respond) {
        impl->ServeLater(std::move(req), loop, std::move(respond));
      });
  if (o.console_port >= 0)
    impl_->console_ = std::make_unique<Console>(o, *impl_->db_, impl_->content_, impl_->config_, impl_->schedule_,
                                                clock_, [impl] { impl->Reload(); });
}

Service::~Service() { Stop(); }

int Service::Bind() {
  const Options& o = impl_->opts_;
  const int port = impl_->http_->Bind();
  impl_->loop_reads_.clear();
  for (int i = 0; i < impl_->loops_; ++i) {
    auto reads = impl_->db_->OpenLoopReads(impl_->http_->EventLoop(i));
    if (!reads) break;
    impl_->loop_reads_.push_back(std::move(reads));
  }
  if (o.public_url.empty()) {
    std::string host = o.listen_host;
    if (host == "0.0.0.0" || host == "::" || host.empty()) host = "127.0.0.1";
    if (host.find(':') != std::string::npos) host = "[" + host + "]";
    public_url_ = (o.tls_cert_file.empty() ? "http://" : "https://") + host + ":" + std::to_string(port);
  } else {
    public_url_ = o.public_url;
  }
  if (impl_->console_) console_port_ = impl_->console_->Bind();
  return port;
}

void Service::Run() {
  std::thread console;
  if (impl_->console_) console = std::thread([this] { impl_->console_->Run(); });
  {
    std::lock_guard<std::mutex> lock(impl_->watch_mutex_);
    impl_->watching_ = true;
  }
  std::thread watcher([this] { impl_->Watch(); });
  impl_->http_->Run();
  impl_->StopWatching();
  watcher.join();
  // The game's listener ended (stopped, or failed): the console goes with it.
  if (console.joinable()) {
    impl_->console_->Stop();
    console.join();
  }
}

void Service::Stop() {
  if (!impl_) return;
  impl_->http_->Stop();
  if (impl_->console_) impl_->console_->Stop();
  impl_->StopWatching();
}

bool Service::running() const { return impl_->http_->Running(); }

std::unique_ptr<Storage> MakeStorage(const Options& opts) {
  std::error_code ec;
  fs::create_directories(opts.data_dir, ec);
  if (!fs::is_directory(opts.data_dir)) throw std::runtime_error("cannot create the data folder " + opts.data_dir);
  if (!opts.database.empty()) {
    return std::make_unique<PostgresStorage>(opts.database, std::min(opts.workers, kMaxDatabaseConnections));
  }
  return std::make_unique<SqliteStorage>((fs::path(opts.data_dir) / "pictora.db").string(),
                                         opts.sync_full ? SqliteStorage::Sync::Full : SqliteStorage::Sync::Normal);
}

std::unique_ptr<Service> MakeService(const Options& opts) {
  std::unique_ptr<Storage> storage = MakeStorage(opts);
  std::string secret = LoadSecret(opts);
  Content content = Content::Load(opts.content_dir);
  // Prize tables saved in the console win over it (Service reloads them).
  GameConfig config = opts.config_file.empty() ? GameConfig::Defaults() : GameConfig::Load(opts.config_file);
  return std::make_unique<Service>(opts, std::move(secret), std::move(storage), std::move(content), std::move(config));
}

}  // namespace server
