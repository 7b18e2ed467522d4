#include "server/service.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <httplib.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <unordered_map>

#include "server/csv.h"
#include "server/sqlite_storage.h"

namespace fs = std::filesystem;
using ojson = nlohmann::ordered_json;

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

// ------------------------------------------------------------- helpers --

namespace {

thread_local std::chrono::steady_clock::time_point t_request_start;

struct BadRequest {
  int status;
  std::string message;
};

void send_json(httplib::Response& res, const ojson& body, int status = 200) {
  res.status = status;
  res.set_content(body.dump(), "application/json");
}

void send_error(httplib::Response& res, int status, const std::string& message) {
  ojson j;
  j["errors"] = ojson::array({message});
  send_json(res, j, status);
}

std::optional<int64_t> parse_int(const std::string& s) {
  int64_t v = 0;
  if (s.empty()) return std::nullopt;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  return v;
}

// Form (or query) field helpers; they throw BadRequest.
std::string field(const httplib::Request& req, const char* name, size_t max_len = 256) {
  if (!req.has_param(name)) throw BadRequest{400, std::string("Missing field: ") + name};
  std::string v = req.get_param_value(name);
  if (v.size() > max_len) throw BadRequest{400, std::string("Field too long: ") + name};
  return v;
}

std::optional<std::string> opt_field(const httplib::Request& req, const char* name, size_t max_len = 256) {
  if (!req.has_param(name)) return std::nullopt;
  return field(req, name, max_len);
}

int64_t int_field(const httplib::Request& req, const char* name, int64_t lo, int64_t hi,
                  std::optional<int64_t> fallback = std::nullopt) {
  if (!req.has_param(name) && fallback) return *fallback;
  const auto v = parse_int(field(req, name, 32));
  if (!v) throw BadRequest{400, std::string("Not an integer: ") + name};
  if (*v < lo || *v > hi) throw BadRequest{400, std::string("Out of range: ") + name};
  return *v;
}

bool valid_utf8(const std::string& s) {
  size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    for (size_t k = 1; k < n; ++k) {
      if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2) return false;
    }
    i += n;
  }
  return true;
}

size_t utf8_length(const std::string& s) {
  size_t n = 0;
  for (unsigned char c : s) n += (c >> 6) != 2;
  return n;
}

std::string trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r\n\f\v");
  if (b == std::string::npos) return {};
  const auto e = s.find_last_not_of(" \t\r\n\f\v");
  return s.substr(b, e - b + 1);
}

// JSON body helpers.
ojson parse_body(const httplib::Request& req) {
  ojson j = ojson::parse(req.body, nullptr, false);
  if (j.is_discarded()) throw BadRequest{400, "Malformed JSON"};
  return j;
}

void only_members(const ojson& obj, std::initializer_list<const char*> allowed, const std::string& what) {
  for (auto it = obj.begin(); it != obj.end(); ++it) {
    bool ok = false;
    for (const char* a : allowed) ok = ok || it.key() == a;
    if (!ok) throw BadRequest{400, "Unknown field in " + what + ": " + it.key()};
  }
}

const ojson& member(const ojson& obj, const char* name) {
  auto it = obj.find(name);
  if (it == obj.end()) throw BadRequest{400, std::string("Missing field: ") + name};
  return *it;
}

int64_t json_int(const ojson& obj, const char* name, int64_t lo = INT32_MIN, int64_t hi = INT32_MAX) {
  const ojson& v = member(obj, name);
  if (!v.is_number_integer()) throw BadRequest{400, std::string("Not an integer: ") + name};
  const int64_t x =
      v.is_number_unsigned() && v.get<uint64_t>() > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX : v.get<int64_t>();
  if (x < lo || x > hi) throw BadRequest{400, std::string("Out of range: ") + name};
  return x;
}

std::string json_str(const ojson& obj, const char* name, size_t max_len) {
  const ojson& v = member(obj, name);
  if (!v.is_string()) throw BadRequest{400, std::string("Not a text: ") + name};
  const auto& s = v.get_ref<const std::string&>();
  if (s.size() > max_len) throw BadRequest{400, std::string("Field too long: ") + name};
  return s;
}

void json_int_list(const ojson& obj, const char* name, size_t max_items) {
  const ojson& v = member(obj, name);
  if (!v.is_array()) throw BadRequest{400, std::string("Not an array: ") + name};
  if (v.size() > max_items) throw BadRequest{400, std::string("Too many items: ") + name};
  for (const auto& x : v) {
    if (!x.is_number_integer() || x.get<int64_t>() < INT32_MIN || x.get<int64_t>() > INT32_MAX) {
      throw BadRequest{400, std::string("Not an integer list: ") + name};
    }
  }
}

// RFC 7231 dates, independent of the locale.
std::string http_date(int64_t t) {
  static const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const time_t tt = static_cast<time_t>(t);
  std::tm tm{};
  gmtime_r(&tt, &tm);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d GMT", days[tm.tm_wday], tm.tm_mday, months[tm.tm_mon],
                tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

std::optional<int64_t> parse_http_date(const std::string& s) {
  static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  char wday[4] = {}, mon[4] = {};
  int d = 0, y = 0, h = 0, mi = 0, sec = 0;
  if (std::sscanf(s.c_str(), "%3s, %d %3s %d %d:%d:%d GMT", wday, &d, mon, &y, &h, &mi, &sec) != 7) return std::nullopt;
  int m = -1;
  for (int i = 0; i < 12; ++i) {
    if (std::string(mon) == months[i]) m = i;
  }
  if (m < 0 || d < 1 || d > 31 || y < 1970 || h > 23 || mi > 59 || sec > 60) return std::nullopt;
  std::tm tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = m;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = sec;
  return static_cast<int64_t>(timegm(&tm));
}

std::string day_text(int64_t day) {  // dd.MM.yyyy of a UTC day number
  const time_t tt = static_cast<time_t>(day * 86400);
  std::tm tm{};
  gmtime_r(&tt, &tm);
  char buf[48];
  std::snprintf(buf, sizeof buf, "%02d.%02d.%04d", tm.tm_mday, tm.tm_mon + 1, tm.tm_year + 1900);
  return buf;
}

bool wants_csv(const httplib::Request& req) {
  const std::string a = req.get_header_value("Accept");
  return a.find("application/csv") != std::string::npos || a.find("text/csv") != std::string::npos;
}

}  // namespace

// ------------------------------------------------------------- service --

struct Service::Impl {
  Options opts;
  TokenSigner signer;
  std::unique_ptr<Storage> db;
  Content content;
  GameConfig config;
  httplib::Server http;
  Clock* clock = nullptr;
  std::string* public_url = nullptr;
  int port = 0;

  Impl(Options o, std::string secret, std::unique_ptr<Storage> s, Content c, GameConfig g)
      : opts(std::move(o)), signer(std::move(secret)), db(std::move(s)), content(std::move(c)), config(std::move(g)) {}

  using Handler = std::function<void(const httplib::Request&, httplib::Response&, int64_t player)>;
  using Route = std::function<void(const httplib::Request&, httplib::Response&)>;
  // Exact paths, looked up once per request (cpp-httplib's own routing tries
  // a regular expression per route in turn, which costs more than the work
  // of most requests).
  std::unordered_map<std::string, Route> table;

  void dispatch(const httplib::Request& req, httplib::Response& res) {
    if (auto it = table.find(req.path); it != table.end()) {
      it->second(req, res);
      return;
    }
    constexpr std::string_view pictures = "/pictures/";
    if (req.method != "POST" && req.path.compare(0, pictures.size(), pictures) == 0) {
      picture(req, res, req.path.substr(pictures.size()));
      return;
    }
    res.status = 404;
  }
  void picture(const httplib::Request& req, httplib::Response& res, const std::string& relative);

  // The player named by a valid bearer access token, or nullopt.
  std::optional<int64_t> authenticate(const httplib::Request& req) const {
    const std::string h = req.get_header_value("Authorization");
    constexpr std::string_view prefix = "Bearer ";
    if (h.size() <= prefix.size() || h.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
    const auto claims = signer.verify(std::string_view(h).substr(prefix.size()), "access", clock->now_seconds());
    if (!claims) return std::nullopt;
    const auto id = parse_int(claims->subject);
    if (!id || *id <= 0) return std::nullopt;
    return *id;
  }

  void guarded(const httplib::Request& req, httplib::Response& res, const std::function<void()>& fn) {
    (void)req;
    try {
      fn();
    } catch (const BadRequest& e) {
      send_error(res, e.status, e.message);
    } catch (const std::runtime_error& e) {
      // A valid token of a player this database does not hold (the database
      // was replaced under the same secret): the write finds no player.
      if (std::string_view(e.what()).find("FOREIGN KEY constraint failed") == std::string_view::npos) throw;
      send_error(res, 401, "Unauthorized");
    }
  }

  // Registers a path for GET and POST (the game sends form requests as POST
  // even where its description says GET).
  void api(const std::string& path, Handler h, bool needs_token = true) {
    auto wrapped = [this, h, needs_token](const httplib::Request& req, httplib::Response& res) {
      guarded(req, res, [&] {
        int64_t player = 0;
        if (needs_token) {
          const auto p = authenticate(req);
          if (!p) {
            send_error(res, 401, "Unauthorized");
            return;
          }
          player = *p;
        }
        h(req, res, player);
      });
    };
    table[path] = wrapped;
  }

  ojson token_answer(int64_t player) {
    const int64_t now = clock->now_seconds();
    ojson j;
    j["accessToken"] = signer.sign(TokenClaims{"access", std::to_string(player), now, now + kAccessTokenLifetime});
    j["expiresIn"] = kAccessTokenLifetime;
    return j;
  }

  ojson identity_answer(const std::string& uid, const std::string& refresh) {
    const int64_t now = clock->now_seconds();
    ojson j;
    j["uid"] = uid;
    j["idToken"] = signer.sign(TokenClaims{"id", uid, now, now + kIdTokenLifetime});
    j["refreshToken"] = refresh;
    j["expiresIn"] = kIdTokenLifetime;
    return j;
  }

  static ojson player_json(const PlayerRecord& p) {
    ojson j;
    j["id"] = p.id;
    j["uid"] = p.uid;
    j["name"] = p.name;
    j["email"] = "";
    j["facebook_id"] = "";
    return j;
  }

  const Language& language_field(const httplib::Request& req) {
    const std::string code = field(req, "language", 64);
    const Language* l = content.language(code);
    if (!l) throw BadRequest{400, "Unknown language: " + code};
    return *l;
  }

  std::string picture_url(const std::string& relative, const Picture& p) const {
    return *public_url + "/pictures/" + relative + "?v=" + p.version;
  }

  // Answers 304 when the request's If-Modified-Since is not older than
  // `modified`; sets Last-Modified in any case.
  bool not_modified(const httplib::Request& req, httplib::Response& res, int64_t modified) {
    res.set_header("Last-Modified", http_date(modified));
    if (req.has_header("If-Modified-Since")) {
      if (auto since = parse_http_date(req.get_header_value("If-Modified-Since")); since && modified <= *since) {
        res.status = 304;
        res.body.clear();
        return true;
      }
    }
    return false;
  }

  void routes();
};

// Pictures: plain GETs without a token, from the content index only.
void Service::Impl::picture(const httplib::Request& req, httplib::Response& res, const std::string& relative) {
  const Picture* p = content.picture(relative);
  if (!p) {
    send_error(res, 404, "Not found");
    return;
  }
  const std::string etag = "\"" + p->version + "\"";
  res.set_header("ETag", etag);
  res.set_header("Cache-Control", req.get_param_value("v") == p->version ? "public, max-age=31536000, immutable"
                                                                         : "public, max-age=3600");
  if (req.get_header_value("If-None-Match") == etag) {
    res.status = 304;
    return;
  }
  std::ifstream in(p->path, std::ios::binary);
  if (!in) {
    send_error(res, 404, "Not found");
    return;
  }
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  res.set_content(std::move(bytes), "image/jpeg");
}

void Service::Impl::routes() {
  // ---- health
  table["/healthz"] = [](const httplib::Request&, httplib::Response& res) {
    res.set_content("{\"status\":\"ok\"}", "application/json");
  };

  // ---- identity service
  api(
      "/identity/anonymous",
      [this](const httplib::Request&, httplib::Response& res, int64_t) {
        const std::string uid = random_hex(16);
        const std::string refresh = random_hex(32);
        db->create_user(uid, sha256_hex(refresh), clock->now_seconds());
        send_json(res, identity_answer(uid, refresh));
      },
      false);

  api(
      "/identity/refresh",
      [this](const httplib::Request& req, httplib::Response& res, int64_t) {
        const std::string refresh = field(req, "refreshToken", 256);
        const auto uid = db->find_user_by_refresh(sha256_hex(refresh));
        if (!uid) {
          send_error(res, 401, "Unauthorized");
          return;
        }
        send_json(res, identity_answer(*uid, refresh));
      },
      false);

  // ---- backend token
  api(
      "/auth/token",
      [this](const httplib::Request& req, httplib::Response& res, int64_t) {
        const std::string client = field(req, "clientId", 128);
        const std::string id_token = field(req, "idToken", 4096);
        const std::string udid = field(req, "udid", 128);
        if (udid.empty()) throw BadRequest{400, "Empty field: udid"};
        const auto claims = signer.verify(id_token, "id", clock->now_seconds());
        if (client != opts.client_id || !claims) {
          send_error(res, 401, "Unauthorized");
          return;
        }
        const PlayerRecord p = db->find_or_create_player(claims->subject, udid, clock->now_seconds());
        send_json(res, token_answer(p.id));
      },
      false);

  api("/auth/refresh", [this](const httplib::Request& req, httplib::Response& res, int64_t player) {
    if (auto client = opt_field(req, "clientId", 128); client && *client != opts.client_id) {
      send_error(res, 401, "Unauthorized");
      return;
    }
    send_json(res, token_answer(player));
  });

  // ---- player
  api("/player/me", [this](const httplib::Request&, httplib::Response& res, int64_t player) {
    const auto p = db->get_player(player);
    if (!p) {
      send_error(res, 401, "Unauthorized");
      return;
    }
    send_json(res, player_json(*p));
  });

  api("/player/get-progress", [this](const httplib::Request&, httplib::Response& res, int64_t player) {
    const auto r = db->get_progress(player);
    if (!r) {
      send_error(res, 404, "Progress record not found");
      return;
    }
    ojson j;
    j["CurrentLevel"] = r->current_level;
    j["Coins"] = r->coins;
    j["RevealHints"] = r->reveal_hints;
    j["RemoveHints"] = r->remove_hints;
    j["EnteredInGameDay"] = r->entered_in_game_day;
    j["OpenedQuest"] = r->opened_quest;
    j["CompletedQuest"] = r->completed_quest;
    j["DaysInRow"] = r->days_in_row;
    send_json(res, j);
  });

  api("/player/set-progress", [this](const httplib::Request& req, httplib::Response& res, int64_t player) {
    const ojson j = parse_body(req);
    if (!j.is_object()) throw BadRequest{400, "A progress record must be a JSON object"};
    only_members(j,
                 {"CurrentLevel", "Coins", "RevealHints", "RemoveHints", "EnteredInGameDay", "OpenedQuest",
                  "CompletedQuest", "DaysInRow"},
                 "progress record");
    ProgressRecord r;
    r.current_level = static_cast<int32_t>(json_int(j, "CurrentLevel", -1));
    r.coins = static_cast<int32_t>(json_int(j, "Coins"));
    r.reveal_hints = static_cast<int32_t>(json_int(j, "RevealHints"));
    r.remove_hints = static_cast<int32_t>(json_int(j, "RemoveHints"));
    const ojson& day = member(j, "EnteredInGameDay");
    if (!day.is_number()) throw BadRequest{400, "Not a number: EnteredInGameDay"};
    r.entered_in_game_day = day.get<double>();
    if (!(r.entered_in_game_day >= 0 && r.entered_in_game_day < 1e11)) {
      throw BadRequest{400, "Out of range: EnteredInGameDay"};
    }
    r.opened_quest = json_str(j, "OpenedQuest", 64);
    r.completed_quest = json_str(j, "CompletedQuest", 64);
    r.days_in_row = static_cast<int32_t>(json_int(j, "DaysInRow", 0));
    db->put_progress(player, r, clock->now());
    send_json(res, ojson{{"stored", true}});
  });

  api("/player/update", [this](const httplib::Request& req, httplib::Response& res, int64_t player) {
    const std::string name = field(req, "name", 256);
    if (!valid_utf8(name)) throw BadRequest{400, "The name is not valid UTF-8"};
    for (unsigned char c : name) {
      if (c < 0x20 || c == 0x7F) throw BadRequest{400, "The name holds control characters"};
    }
    const std::string trimmed = trim(name);
    const size_t len = utf8_length(trimmed);
    if (len < 1 || len > 24) throw BadRequest{400, "The name must have 1 to 24 characters"};
    // Stored as sent, so that the game finds its own row in the ranking.
    if (!db->set_player_name(player, name)) {
      send_error(res, 401, "Unauthorized");
      return;
    }
    send_json(res, player_json(*db->get_player(player)));
  });

  // ---- server time: {"timestamp":...}, a 13-character prefix.
  api("/session/timestamp", [this](const httplib::Request&, httplib::Response& res, int64_t) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "{\"timestamp\":%.3f}", clock->now());
    res.set_content(buf, "application/json");
  });

  // ---- content
  api("/localization/get-list", [this](const httplib::Request& req, httplib::Response& res, int64_t) {
    const std::string category = field(req, "category", 64);
    const Language* lang = nullptr;
    if (auto code = opt_field(req, "language", 64); code && !code->empty()) {
      lang = content.language(*code);
      if (!lang) throw BadRequest{400, "Unknown language: " + *code};
    }
    const bool csv = wants_csv(req);
    std::vector<CsvRow> rows;
    int64_t modified = 0;
    if (category == "WordsLocalization") {
      if (content.words_rows().empty()) {
        send_error(res, 404, "No word table");
        return;
      }
      modified = content.words_mtime();
      if (not_modified(req, res, modified)) return;
      if (csv) {
        res.set_content(lang ? content.words_csv_for(*lang) : content.words_csv(), "application/csv; charset=utf-8");
        return;
      }
      for (const auto& r : content.words_rows()) {
        if (!lang) {
          rows.push_back(r);
        } else {
          CsvRow x{r.empty() ? std::string() : r[0]};
          if (lang->word_column >= 0)
            x.push_back(static_cast<size_t>(lang->word_column) < r.size() ? r[lang->word_column] : "");
          rows.push_back(std::move(x));
        }
      }
    } else if (category == "dailyWords") {
      const int64_t today = utc_day(clock->now_seconds());
      std::vector<const Language*> langs;
      if (lang) {
        langs.push_back(lang);
      } else {
        for (const auto& l : content.languages()) langs.push_back(&l);
      }
      // The list changes with the day and with the pool (a pool file dated
      // after the service's clock, as under the test clock, counts as today's).
      const int64_t now = clock->now_seconds();
      modified = today * 86400;
      for (const auto* l : langs) {
        if (l->daily_pool_mtime <= now) modified = std::max(modified, l->daily_pool_mtime);
      }
      if (not_modified(req, res, modified)) return;
      CsvRow header{"date"};
      for (const auto* l : langs) header.push_back(lang ? std::string("word") : l->code);
      rows.push_back(header);
      for (int64_t d = today - 3; d <= today + 3; ++d) {
        CsvRow r{day_text(d)};
        for (const auto* l : langs) {
          const auto* w = content.daily_word(*l, d);
          r.push_back(w ? w->word : std::string());
        }
        rows.push_back(std::move(r));
      }
    } else {
      throw BadRequest{400, "Unknown category: " + category};
    }
    if (csv) {
      std::string out;
      for (const auto& r : rows) out += csv_line(r);
      res.set_content(out, "application/csv; charset=utf-8");
    } else {
      ojson j;
      j["category"] = category;
      j["rows"] = rows;
      send_json(res, j);
    }
  });

  api("/pictoraQuest/update/get-list", [this](const httplib::Request& req, httplib::Response& res, int64_t) {
    const int64_t start = int_field(req, "startLevelToDownload", 1, 10000000);
    const int64_t count = int_field(req, "countLevelsToDownload", 1, 1000);
    const Language& lang = language_field(req);
    ojson updates = ojson::array();
    for (int64_t level = start; level < start + count; ++level) {
      if (content.word(lang, static_cast<int>(level)).empty()) continue;  // beyond the table
      auto it = lang.level_pictures.find(static_cast<int>(level));
      if (it == lang.level_pictures.end()) continue;
      ojson images;
      bool complete = true;
      for (int i = 0; i < 4; ++i) {
        if (!it->second[i]) {
          complete = false;
          break;
        }
        const Picture& p = *it->second[i];
        const std::string rel = lang.code + "/image_" + std::to_string(level) + "_" + std::to_string(i) + ".jpg";
        ojson img;
        img["url"] = picture_url(rel, p);
        img["size"] = p.size;
        img["updatedAt"] = p.version;
        images["image_" + std::to_string(i)] = img;
      }
      if (!complete) continue;
      ojson u;
      u["levelNumber"] = level;
      u["images"] = images;
      updates.push_back(u);
    }
    ojson j;
    j["totalCount"] = updates.size();
    j["pageSize"] = count;
    j["page"] = 0;
    j["updates"] = updates;
    j["language"] = lang.code;
    send_json(res, j);
  });

  api("/pictoraQuest/daily/get", [this](const httplib::Request& req, httplib::Response& res, int64_t) {
    const Language& lang = language_field(req);
    const auto* w = content.daily_word(lang, utc_day(clock->now_seconds()));
    if (!w) {
      send_error(res, 404, "No daily word for language " + lang.code);
      return;
    }
    ojson images;
    for (int i = 0; i < 4; ++i) {
      const std::string rel = "daily/" + lang.code + "/" + std::to_string(w->id) + "_" + std::to_string(i) + ".jpg";
      ojson img;
      img["url"] = picture_url(rel, w->pictures[i]);
      img["size"] = w->pictures[i].size;
      images["image_" + std::to_string(i)] = img;
    }
    ojson j;
    j["images"] = images;
    send_json(res, j);
  });

  // ---- daily chest
  api("/pictoraQuest/chest/get-state", [this](const httplib::Request&, httplib::Response& res, int64_t player) {
    const ChestState s = db->get_chest(player);
    char buf[160];
    std::snprintf(
        buf, sizeof buf, "{\"state\":{\"serverTime\":%lld,\"lastRewardReceivedAt\":%lld,\"lastRewardReceivedDay\":%d}}",
        static_cast<long long>(clock->now_seconds()), static_cast<long long>(s.last_reward_at), s.last_day_number);
    res.set_content(buf, "application/json");
  });

  api("/pictoraQuest/chest/claim-reward", [this](const httplib::Request& req, httplib::Response& res, int64_t player) {
    const int day_number = static_cast<int>(int_field(req, "dayNumber", 1, GameConfig::kChestDays));
    const int64_t now = clock->now_seconds();
    const int64_t today = utc_day(now);
    enum class Why { None, Claimed, WrongDay } why = Why::None;
    const ChestDecision d = db->claim_chest(player, now, [&](const ChestState& s) {
      int expected = 1;
      if (s.last_reward_at != 0) {
        const int64_t gap = today - utc_day(s.last_reward_at);
        if (gap == 0) {
          why = Why::Claimed;
          return ChestDecision{};
        }
        if (gap == 1 && s.last_day_number >= 1 && s.last_day_number < GameConfig::kChestDays) {
          expected = s.last_day_number + 1;
        }
      }
      if (day_number != expected) {
        why = Why::WrongDay;
        return ChestDecision{};
      }
      const Reward& r = config.chest[static_cast<size_t>(day_number - 1)];
      return ChestDecision{true, day_number, benefit_name(r.type), r.amount};
    });
    if (!d.ok) {
      if (why == Why::WrongDay) {
        send_error(res, 400, "Wrong day number");
      } else {
        send_error(res, 409, "Reward already claimed today");
      }
      return;
    }
    ojson reward;
    reward["createdAt"] = now;
    reward["benefitType"] = d.benefit_type;
    reward["benefitAmount"] = d.benefit_amount;
    send_json(res, ojson{{"reward", reward}});
  });

  // ---- achievements
  api("/pictoraQuest/achievement/set", [this](const httplib::Request& req, httplib::Response& res, int64_t player) {
    const ojson j = parse_body(req);
    if (!j.is_array()) throw BadRequest{400, "A JSON array of journal entries is expected"};
    if (j.size() > 10000) throw BadRequest{400, "Too many journal entries"};
    std::vector<AchievementOp> ops;
    ops.reserve(j.size());
    for (const auto& e : j) {
      if (!e.is_object()) throw BadRequest{400, "Journal entries must be objects"};
      only_members(e, {"id", "value", "operationId", "isSuccess"}, "journal entry");
      AchievementOp op;
      op.id = static_cast<int>(json_int(e, "id"));
      op.value = json_int(e, "value");
      op.operation_id = json_str(e, "operationId", 64);
      if (op.operation_id.empty()) throw BadRequest{400, "Empty field: operationId"};
      if (e.contains("isSuccess") && !e["isSuccess"].is_boolean()) throw BadRequest{400, "Not a boolean: isSuccess"};
      ops.push_back(std::move(op));
    }
    const auto applied = db->apply_achievement_ops(
        player, ops,
        [this](int id) -> std::optional<bool> {
          const auto* def = config.achievement(id);
          if (!def) return std::nullopt;
          return def->cumulative;
        },
        clock->now_seconds());
    ojson out = ojson::array();
    for (size_t i = 0; i < ops.size(); ++i) {
      ojson e;
      e["id"] = ops[i].id;
      e["value"] = ops[i].value;
      e["operationId"] = ops[i].operation_id;
      e["isSuccess"] = static_cast<bool>(applied[i]);
      out.push_back(e);
    }
    send_json(res, out);
  });

  api("/pictoraQuest/achievement/get-list", [this](const httplib::Request&, httplib::Response& res, int64_t player) {
    const auto states = db->get_achievements(player);
    ojson out = ojson::array();
    for (const auto& def : config.achievements) {
      AchievementState st{def.id, 0, 0};
      for (const auto& s : states) {
        if (s.id == def.id) st = s;
      }
      ojson e;
      e["id"] = def.id;
      e["achievementTargets"] = def.targets;
      ojson amounts = ojson::array(), kinds = ojson::array();
      for (const auto& p : def.prizes) {
        amounts.push_back(p.amount);
        kinds.push_back(benefit_name(p.type));
      }
      e["benefits"] = amounts;
      e["benefitTypes"] = kinds;
      e["currentValue"] = st.value;
      e["stageCompletedByProgress"] = stages_reached(def, st.value);
      e["receivedBenefitStage"] = st.claimed_stage;
      e["isCumulative"] = def.cumulative;
      out.push_back(e);
    }
    send_json(res, out);
  });

  api("/pictoraQuest/achievement/claim-benefit",
      [this](const httplib::Request& req, httplib::Response& res, int64_t player) {
        const int id = static_cast<int>(int_field(req, "achievement_id", INT32_MIN, INT32_MAX));
        const int stage = static_cast<int>(int_field(req, "stage", 1, 3));
        const AchievementDef* def = config.achievement(id);
        if (!def) throw BadRequest{400, "Unknown achievement: " + std::to_string(id)};
        std::string why = "Stage not reached";
        const bool ok = db->claim_achievement_stage(player, id, clock->now_seconds(), [&](const AchievementState& s) {
          if (stage <= s.claimed_stage) {
            why = "Stage already claimed";
            return false;
          }
          if (stage != s.claimed_stage + 1) {
            why = "Claim the stages in order";
            return false;
          }
          if (stage > stages_reached(*def, s.value)) {
            why = "Stage not reached";
            return false;
          }
          return true;
        });
        if (!ok) {
          send_error(res, 409, why);
          return;
        }
        const Reward& r = def->prizes[static_cast<size_t>(stage - 1)];
        ojson j;
        j["id"] = id;
        j["stage"] = stage;
        j["benefitType"] = benefit_name(r.type);
        j["benefitAmount"] = r.amount;
        send_json(res, j);
      });

  // ---- sessions
  api("/pictoraQuest/session/add", [this](const httplib::Request& req, httplib::Response& res, int64_t player) {
    const ojson j = parse_body(req);
    if (!j.is_array()) throw BadRequest{400, "A JSON array of session records is expected"};
    if (j.size() > 1000) throw BadRequest{400, "Too many session records"};
    std::vector<SessionRow> rows;
    for (const auto& r : j) {
      if (!r.is_object()) throw BadRequest{400, "Session records must be objects"};
      only_members(r,
                   {"id", "clientVersion", "deviceInfo", "osInfo", "sessionStartDate", "sessionDuration", "timeZoneUTC",
                    "completedLevels", "hintsRevealOnLevels", "hintsRemoveOnLevels", "hintsRevealCount",
                    "hintsRemoveCount", "balance", "language"},
                   "session record");
      SessionRow s;
      s.session_id = json_int(r, "id", 0);
      json_int(r, "clientVersion");
      json_str(r, "deviceInfo", 256);
      json_str(r, "osInfo", 256);
      s.start_date = json_int(r, "sessionStartDate", 0, INT64_MAX);
      json_int(r, "sessionDuration", 0);
      json_str(r, "timeZoneUTC", 16);
      json_int_list(r, "completedLevels", 100000);
      json_int_list(r, "hintsRevealOnLevels", 100000);
      json_int_list(r, "hintsRemoveOnLevels", 100000);
      json_int(r, "hintsRevealCount");
      json_int(r, "hintsRemoveCount");
      json_int(r, "balance");
      s.language = json_str(r, "language", 64);
      s.record_json = r.dump();
      rows.push_back(std::move(s));
    }
    const int stored = db->add_sessions(player, rows, clock->now_seconds());
    ojson out;
    out["received"] = rows.size();
    out["stored"] = stored;
    send_json(res, out);
  });

  // ---- rankings
  api("/pictoraQuest/rating/player-rating-list",
      [this](const httplib::Request& req, httplib::Response& res, int64_t player) {
        const int64_t page = int_field(req, "page", 0, 1000000, 0);
        const int64_t size = int_field(req, "pageSize", 1, 200, 50);
        std::string language;
        if (auto l = opt_field(req, "language", 64); l && !l->empty()) {
          const Language* known = content.language(*l);
          language = known ? known->name : *l;  // sessions carry the language's name ("English")
        }
        const int64_t total = db->ranking_count(language);
        const auto rows = db->ranking_page(language, page * size, size);
        ojson players = ojson::array();
        for (const auto& r : rows) {
          ojson p;
          p["name"] = r.name;
          p["rating"] = r.rating;
          p["position"] = r.position;
          players.push_back(p);
        }
        int64_t my_rating = 0, my_position = 0;
        if (auto me = db->ranking_of(player, language)) {
          my_rating = me->rating;
          my_position = me->position;
        } else if (!language.empty()) {
          if (auto overall = db->ranking_of(player, "")) my_rating = overall->rating;
        }
        ojson j;
        j["Players"] = players;
        j["page"] = page;
        j["pageCount"] = (total + size - 1) / size;
        j["pageSize"] = size;
        j["rating"] = my_rating;
        j["totalCount"] = total;
        j["position"] = my_position;
        send_json(res, j);
      });

  // ---- test clock
  if (opts.test_clock) {
    table["/test/clock"] = [this](const httplib::Request& req, httplib::Response& res) {
      guarded(req, res, [&] {
        const std::string v = field(req, "offset", 64);
        double offset = 0;
        auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), offset);
        if (ec != std::errc() || p != v.data() + v.size() || !(offset > -1e10 && offset < 1e10)) {
          throw BadRequest{400, "Not a number: offset"};
        }
        clock->set_offset(offset);
        ojson j;
        j["offset"] = offset;
        j["serverTime"] = clock->now();
        send_json(res, j);
      });
    };
  }
  auto route = [this](const httplib::Request& req, httplib::Response& res) { dispatch(req, res); };
  http.Get(".*", route);
  http.Post(".*", route);
}

Service::Service(Options opts, std::string secret, std::unique_ptr<Storage> storage, Content content, GameConfig config)
    : impl_(std::make_unique<Impl>(std::move(opts), std::move(secret), std::move(storage), std::move(content),
                                   std::move(config))) {
  impl_->clock = &clock_;
  impl_->public_url = &public_url_;
  auto& http = impl_->http;
  const int threads = impl_->opts.threads > 0 ? impl_->opts.threads : 128;
  http.new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<size_t>(threads)); };
  http.set_payload_max_length(kMaxBodyBytes);
  http.set_keep_alive_max_count(100000);
  http.set_keep_alive_timeout(5);
  http.set_read_timeout(10);
  http.set_write_timeout(10);
  http.set_tcp_nodelay(true);
  http.set_pre_routing_handler([](const httplib::Request&, httplib::Response&) {
    t_request_start = std::chrono::steady_clock::now();
    return httplib::Server::HandlerResponse::Unhandled;
  });
  http.set_error_handler([](const httplib::Request&, httplib::Response& res) {
    if (!res.body.empty() || res.status == 304) return;
    const char* msg = res.status == 404   ? "Not found"
                      : res.status == 413 ? "Request body too large"
                      : res.status == 405 ? "Method not allowed"
                      : res.status == 400 ? "Bad request"
                      : res.status >= 500 ? "Internal error"
                                          : "Request refused";
    send_error(res, res.status, msg);
  });
  http.set_exception_handler([](const httplib::Request& req, httplib::Response& res, std::exception_ptr ep) {
    std::string what = "unknown";
    try {
      if (ep) std::rethrow_exception(ep);
    } catch (const std::exception& e) {
      what = e.what();
    } catch (...) {}
    ojson line;
    line["level"] = "error";
    line["path"] = req.path;
    line["error"] = what;
    const std::string text = line.dump() + "\n";
    (void)!::write(2, text.data(), text.size());
    send_error(res, 500, "Internal error");
  });
  if (impl_->opts.access_log) {
    http.set_logger([](const httplib::Request& req, const httplib::Response& res) {
      // Method, path (no query), status and duration; never a header or a body.
      const double ms =
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t_request_start).count();
      const auto now = std::chrono::system_clock::now();
      const time_t tt = std::chrono::system_clock::to_time_t(now);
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
      const std::string text = line.dump() + "\n";
      (void)!::write(2, text.data(), text.size());
    });
  }
  impl_->routes();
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
  auto& o = impl_->opts;
  int port = o.listen_port;
  if (port == 0) {
    port = impl_->http.bind_to_any_port(o.listen_host);
    if (port <= 0) throw std::runtime_error("cannot listen on " + o.listen_host + ":0");
  } else if (!impl_->http.bind_to_port(o.listen_host, port)) {
    throw std::runtime_error("cannot listen on " + o.listen_host + ":" + std::to_string(port));
  }
  impl_->port = port;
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

void Service::run() { impl_->http.listen_after_bind(); }

void Service::stop() {
  if (impl_) impl_->http.stop();
}

bool Service::running() const { return impl_->http.is_running(); }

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
