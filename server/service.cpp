// The service: routing, authentication and the mapping of refusals and
// storage errors to statuses. The endpoints live in api_<feature>.cpp.
#include "server/service.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <httplib.h>

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unordered_map>

#include "server/api.h"
#include "server/core_identity.h"
#include "server/sqlite_storage.h"

namespace fs = std::filesystem;

namespace server {

// ---------------------------------------------------------------- secret --

namespace {
std::string trim_secret(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ' || s.back() == '\t')) s.pop_back();
  return s;
}

void check_secret(const std::string& s, const std::string& where) {
  if (s.size() < 16) throw std::runtime_error("the secret from " + where + " is shorter than 16 characters");
}
}  // namespace

std::string load_secret(const Options& opts) {
  if (!opts.secret_file.empty()) {
    std::ifstream in(opts.secret_file, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read the secret file " + opts.secret_file);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string s = trim_secret(ss.str());
    check_secret(s, "--secret-file");
    return s;
  }
  if (const char* env = std::getenv("PICTORA_SERVER_SECRET"); env && *env) {
    std::string s = trim_secret(env);
    check_secret(s, "PICTORA_SERVER_SECRET");
    return s;
  }
  const fs::path path = fs::path(opts.data_dir) / "secret";
  if (fs::exists(path)) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string s = trim_secret(ss.str());
    check_secret(s, path.string());
    return s;
  }
  const std::string s = random_hex(32);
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
void LogLine(const ojson& line) {
  const std::string text = line.dump(-1, ' ', false, ojson::error_handler_t::replace) + "\n";
  (void)!::write(2, text.data(), text.size());
}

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
  Content content_;
  GameConfig config_;
  Clock& clock_;
  std::string& public_url_;
  ApiContext ctx_;
  httplib::Server http_;
  int port_ = 0;

  struct Route {
    Access access;
    Handler handler;
  };
  // Exact paths, looked up once per request.
  std::unordered_map<std::string, Route> table_;

  Impl(Options o, std::string secret, std::unique_ptr<Storage> s, Content c, GameConfig g, Clock& clock,
       std::string& public_url)
      : opts_(std::move(o)),
        signer_(std::move(secret)),
        db_(std::move(s)),
        content_(std::move(c)),
        config_(std::move(g)),
        clock_(clock),
        public_url_(public_url),
        ctx_{opts_, signer_, *db_, content_, config_, clock_, public_url_} {}

  void Add(const std::string& path, Access access, Handler handler) override {
    table_[path] = Route{access, std::move(handler)};
  }

  void AddRoutes() {
    table_["/healthz"] = Route{Access::Open, [](const Request&, Response& res, int64_t) {
                                 res.SetContent("{\"status\":\"ok\"}", "application/json");
                               }};
    AddIdentityRoutes(*this, ctx_);
    AddPlayerRoutes(*this, ctx_);
    AddContentRoutes(*this, ctx_);
    AddChestRoutes(*this, ctx_);
    AddAchievementRoutes(*this, ctx_);
    AddSessionRoutes(*this, ctx_);
    AddRankingRoutes(*this, ctx_);
    if (opts_.test_clock)
      Add("/test/clock", Access::Open, [this](const Request& req, Response& res, int64_t) { SetTestClock(req, res); });
  }

  void SetTestClock(const Request& req, Response& res) {
    const std::string v = Field(req, "offset", 64);
    double offset = 0;
    auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), offset);
    if (ec != std::errc() || p != v.data() + v.size() || !(offset > -1e10 && offset < 1e10)) {
      throw ApiError{400, "Not a number: offset"};
    }
    clock_.set_offset(offset);
    ojson j;
    j["offset"] = offset;
    j["serverTime"] = clock_.now();
    SendJson(res, j);
  }

  void Dispatch(const Request& req, Response& res) {
    if (req.method != "GET" && req.method != "POST") return SendError(res, 405, "Method not allowed");
    if (auto it = table_.find(req.path); it != table_.end()) {
      int64_t player = 0;
      if (it->second.access == Access::Token) {
        const auto p = BearerPlayer(signer_, req.HeaderOr("Authorization"), clock_.now_seconds());
        if (!p) return SendError(res, 401, "Unauthorized");
        player = *p;
      }
      return it->second.handler(req, res, player);
    }
    constexpr std::string_view kPictures = "/pictures/";
    if (req.method == "GET" && req.path.starts_with(kPictures)) {
      return ServePicture(ctx_, req, res, req.path.substr(kPictures.size()));
    }
    SendError(res, 404, "Not found");
  }

  // Every answer of the service comes from here; nothing a handler throws
  // leaves it.
  void Handle(const Request& req, Response& res) {
    try {
      Dispatch(req, res);
    } catch (const ApiError& e) {
      res = Response{};
      SendError(res, e.status, e.message);
    } catch (const StorageError& e) {
      res = Response{};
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
      res = Response{};
      LogError(req, e.what());
      SendError(res, 500, "Internal error");
    }
  }

  void LogAccess(const Request& req, const Response& res, std::chrono::steady_clock::time_point start) const {
    // Method, path (no query), status and duration; never a header or a body.
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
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
    line["duration_ms"] = std::round(ms * 1000.0) / 1000.0;
    LogLine(line);
  }

  // cpp-httplib carries the requests into the service's own types.
  void Serve(const httplib::Request& in, httplib::Response& out) {
    const auto start = std::chrono::steady_clock::now();
    Request req;
    req.method = in.method;
    req.path = in.path;
    for (const auto& [k, v] : in.headers) req.headers.emplace_back(k, v);
    req.body = in.body;
    for (const auto& [k, v] : in.params) req.params.emplace_back(k, v);
    Response res;
    Handle(req, res);
    out.status = res.status;
    for (auto& [k, v] : res.headers) out.set_header(k, v);
    if (!res.content_type.empty()) out.set_content(res.body, res.content_type);
    if (opts_.access_log) LogAccess(req, res, start);
  }
};

Service::Service(Options opts, std::string secret, std::unique_ptr<Storage> storage, Content content, GameConfig config)
    : impl_(std::make_unique<Impl>(std::move(opts), std::move(secret), std::move(storage), std::move(content),
                                   std::move(config), clock_, public_url_)) {
  auto& http = impl_->http_;
  const int threads = impl_->opts_.threads > 0 ? impl_->opts_.threads : 128;
  http.new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<size_t>(threads)); };
  http.set_payload_max_length(kMaxBodyBytes);
  http.set_keep_alive_max_count(100000);
  http.set_keep_alive_timeout(5);
  http.set_read_timeout(10);
  http.set_write_timeout(10);
  http.set_tcp_nodelay(true);
  http.set_error_handler([](const httplib::Request&, httplib::Response& res) {
    if (!res.body.empty() || res.status == 304) return;
    Response mine;
    SendError(mine, res.status, res.status == 413 ? "Request body too large" : "Bad request");
    res.set_content(mine.body, mine.content_type);
  });
  impl_->AddRoutes();
  auto route = [this](const httplib::Request& req, httplib::Response& res) { impl_->Serve(req, res); };
  http.Get(".*", route);
  http.Post(".*", route);
}

Service::~Service() { stop(); }

namespace {
// cpp-httplib 0.11 listens with a backlog of 5, which drops connections when
// many clients connect at once (the SYNs are retried a second later). The
// listening socket of the port is found among the open descriptors and
// listen() is called on it again with a larger backlog.
void raise_backlog(int port) {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator("/proc/self/fd", ec)) {
    int fd = -1;
    try {
      fd = std::stoi(e.path().filename().string());
    } catch (...) {
      continue;
    }
    int listening = 0;
    socklen_t len = sizeof listening;
    if (::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &len) != 0 || !listening) continue;
    sockaddr_storage addr{};
    socklen_t alen = sizeof addr;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &alen) != 0) continue;
    int p = 0;
    if (addr.ss_family == AF_INET) p = ntohs(reinterpret_cast<sockaddr_in*>(&addr)->sin_port);
    if (addr.ss_family == AF_INET6) p = ntohs(reinterpret_cast<sockaddr_in6*>(&addr)->sin6_port);
    if (p == port) ::listen(fd, 4096);
  }
}
}  // namespace

int Service::bind() {
  auto& o = impl_->opts_;
  int port = o.listen_port;
  if (port == 0) {
    port = impl_->http_.bind_to_any_port(o.listen_host);
    if (port <= 0) throw std::runtime_error("cannot listen on " + o.listen_host + ":0");
  } else if (!impl_->http_.bind_to_port(o.listen_host, port)) {
    throw std::runtime_error("cannot listen on " + o.listen_host + ":" + std::to_string(port));
  }
  impl_->port_ = port;
  raise_backlog(port);
  if (o.public_url.empty()) {
    std::string host = o.listen_host;
    if (host == "0.0.0.0" || host == "::" || host.empty()) host = "127.0.0.1";
    if (host.find(':') != std::string::npos) host = "[" + host + "]";
    public_url_ = "http://" + host + ":" + std::to_string(port);
  } else {
    public_url_ = o.public_url;
  }
  return port;
}

void Service::run() { impl_->http_.listen_after_bind(); }

void Service::stop() {
  if (impl_) impl_->http_.stop();
}

bool Service::running() const { return impl_->http_.is_running(); }

std::unique_ptr<Service> make_service(const Options& opts) {
  std::error_code ec;
  fs::create_directories(opts.data_dir, ec);
  if (!fs::is_directory(opts.data_dir)) throw std::runtime_error("cannot create the data folder " + opts.data_dir);
  std::string secret = load_secret(opts);
  auto storage =
      std::make_unique<SqliteStorage>((fs::path(opts.data_dir) / "pictora.db").string(),
                                      opts.sync_full ? SqliteStorage::Sync::Full : SqliteStorage::Sync::Normal);
  Content content = Content::load(opts.content_dir);
  GameConfig config = opts.config_file.empty() ? GameConfig::defaults() : GameConfig::load(opts.config_file);
  return std::make_unique<Service>(opts, std::move(secret), std::move(storage), std::move(content), std::move(config));
}

}  // namespace server
