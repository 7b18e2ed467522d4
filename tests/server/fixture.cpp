/*
 * Runs the server inside the test process and gives tests the calls to talk to it. The fixture's
 * members make the temporary folder and, when configured, a PostgreSQL database; SetUp fills the
 * content folder and start() runs the service on its own thread. Requests go through port_, which
 * is set anew by each start(). Restarting keeps the data folder and database, so a test can stop,
 * empty or reopen them, but the service has to be stopped before the database is emptied.
 */
#include "tests/server/fixture.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <latch>

#include <libpq-fe.h>
#include <sstream>

namespace fs = std::filesystem;

namespace server_test {

TempDir::TempDir() {
  // mkdtemp replaces the six X's in place, so it needs a writable buffer, and the real name is
  // known only after the call.
  std::string tmpl = (fs::temp_directory_path() / "pictora-server-test-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  // With an error_code a failed removal is dropped; an exception leaving a destructor would end
  // the whole test process.
  std::error_code ec;
  fs::remove_all(path_, ec);
}

namespace {
// Runs one statement on a connection of its own. Only PGRES_COMMAND_OK counts as success, so a
// statement that returns rows would throw.
void admin(const std::string& url, const std::string& sql) {
  PGconn* c = PQconnectdb(url.c_str());
  if (PQstatus(c) != CONNECTION_OK) {
    const std::string msg = PQerrorMessage(c);
    PQfinish(c);
    throw std::runtime_error("test cluster: " + msg);
  }
  PGresult* r = PQexec(c, sql.c_str());
  const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
  // The message belongs to the result, so it is copied before PQclear frees it.
  const std::string msg = ok ? "" : PQresultErrorMessage(r);
  PQclear(r);
  PQfinish(c);
  if (!ok) throw std::runtime_error("test cluster: " + msg);
}
}  // namespace

// With the variable unset or empty all three strings stay empty, which the other methods read as
// SQLite. A named file that is unreadable or blank throws instead of quietly falling back.
TestDatabase::TestDatabase() {
  const char* file = std::getenv("PICTORA_TEST_DATABASE_URL_FILE");
  if (!file || !*file) return;
  cluster_url_ = read_file(file);
  while (!cluster_url_.empty() && (cluster_url_.back() == '\n' || cluster_url_.back() == '\r')) cluster_url_.pop_back();
  if (cluster_url_.empty()) throw std::runtime_error(std::string("no test cluster URL in ") + file);
  name_ = "test_" + server::RandomHex(8);
  url_ = cluster_url_.substr(0, cluster_url_.rfind('/') + 1) + name_;
  admin(cluster_url_, "CREATE DATABASE " + name_);
}

TestDatabase::~TestDatabase() {
  if (name_.empty()) return;
  try {
    // FORCE ends sessions still open on the database, which would otherwise make the drop fail.
    admin(cluster_url_, "DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
  } catch (...) {}
}

std::vector<std::string> TestDatabase::flags() const {
  if (url_.empty()) return {};
  return {"--database", url_};
}

void TestDatabase::recreate() {
  if (name_.empty()) return;
  // Two calls, because PostgreSQL refuses both statements inside a transaction and PQexec runs
  // several statements of one string as one. The name is reused, so url_ stays valid.
  admin(cluster_url_, "DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
  admin(cluster_url_, "CREATE DATABASE " + name_);
}

namespace {
void write(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}
}  // namespace

// A file that cannot be opened reads as an empty string, not as an error.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void write_content(const std::string& dir) {
  const fs::path root(dir);
  write(root / "languages.csv", "code,name\nen,English\nru,Russian\n");
  write(root / "WordsLocalization.csv",
        "level,English,Russian\n-1,cat,кот\n0,dog,пёс\n1,sun,солнце\n2,sea,море\n3,tree,дерево\n"
        "101,apple,яблоко\n102,bread,хлеб\n103,cloud,облако\n104,river,\n");
  for (int level : {101, 102}) {
    for (int i = 0; i < 4; ++i) {
      const std::string name = "image_" + std::to_string(level) + "_" + std::to_string(i) + ".jpg";
      write(root / "images" / "en" / name, "JPEG en/" + name);
      write(root / "images" / "ru" / name, "JPEG ru/" + name);
    }
  }
  for (int i = 0; i < 3; ++i) write(root / "images" / "en" / ("image_103_" + std::to_string(i) + ".jpg"), "JPEG");
  write(root / "alphabets.csv",
        "alphabet,English,Russian\nletters,abcdefghijklmnopqrstuvwxyz,абвгдеёжзийклмнопрстуфхцчшщъыьэюя\n");
  write(root / "daily" / "en" / "pool.csv", "id,word\n0,moon\n1,star\n2,comet\n");
  // The order must follow the ids in pool.csv: id 1 and picture 2 give 1_2.jpg holding "JPEG daily
  // star 2".
  const char* words[] = {"moon", "star", "comet"};
  for (int id = 0; id < 3; ++id) {
    for (int i = 0; i < 4; ++i) {
      write(root / "daily" / "en" / (std::to_string(id) + "_" + std::to_string(i) + ".jpg"),
            std::string("JPEG daily ") + words[id] + " " + std::to_string(i));
    }
  }
}

// An override that makes files for configure() has to do so before calling this, since the server
// starts here.
void ServerFixture::SetUp() {
  data_dir_ = tmp_.path() + "/data";
  content_dir_ = tmp_.path() + "/content";
  write_content(content_dir_);
  start();
}

void ServerFixture::TearDown() { stop(); }

void ServerFixture::start(bool test_clock) {
  stop();
  opts_ = server::Options{};
  opts_.listen_host = "127.0.0.1";
  opts_.listen_port = 0;
  opts_.data_dir = data_dir_;
  opts_.database = database_.url();
  opts_.content_dir = content_dir_;
  opts_.test_clock = test_clock;
  opts_.access_log = false;
  opts_.threads = 2;
  opts_.workers = 8;
  // Runs after the defaults, so an override can replace them, and before MakeService, which takes
  // the result.
  configure(opts_);
  service_ = server::MakeService(opts_);
  // Binding on this thread gives port_ its value before a client can need it; port 0 lets the
  // system choose a free one.
  port_ = service_->Bind();
  thread_ = std::thread([this] { service_->Run(); });
  for (int i = 0; i < 500 && !service_->running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

void ServerFixture::empty_database() {
  if (database_.postgres()) return database_.recreate();
  // The write-ahead log and shared-memory files go too, as they belong to the deleted database. A
  // missing file is no error.
  for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(data_dir_ + "/pictora.db" + suffix);
}

// Stop lets Run end, join waits for that, and only then is the object the thread uses destroyed.
// Before the first start, or when called twice, it does nothing.
void ServerFixture::stop() {
  if (service_) service_->Stop();
  if (thread_.joinable()) thread_.join();
  service_.reset();
}

std::unique_ptr<httplib::Client> ServerFixture::client() const {
  auto c = std::make_unique<httplib::Client>("127.0.0.1", port_);
  c->set_read_timeout(10);
  c->set_connection_timeout(5);
  return c;
}

namespace {
httplib::Headers bearer(const std::string& token) {
  if (token.empty()) return {};
  return {{"Authorization", "Bearer " + token}};
}
}  // namespace

httplib::Result ServerFixture::post(const std::string& path, const httplib::Params& form,
                                    const std::string& token) const {
  return client()->Post(path.c_str(), bearer(token), form);
}

httplib::Result ServerFixture::post_json(const std::string& path, const std::string& body,
                                         const std::string& token) const {
  return client()->Post(path.c_str(), bearer(token), body, "application/json");
}

httplib::Result ServerFixture::get(const std::string& path, const std::string& token) const {
  return client()->Get(path.c_str(), bearer(token));
}

Identity ServerFixture::anonymous() const {
  auto r = post("/identity/anonymous", {});
  if (!r || r->status != 200) throw std::runtime_error("anonymous sign-in failed");
  const auto j = json::parse(r->body);
  return Identity{j["uid"], j["idToken"], j["refreshToken"]};
}

std::string ServerFixture::login() const {
  const Identity id = anonymous();
  auto r = post("/auth/token", {{"clientId", "pictora-desktop"}, {"idToken", id.id_token}, {"udid", "device-1"}});
  if (!r || r->status != 200) throw std::runtime_error("token exchange failed");
  return json::parse(r->body)["accessToken"];
}

// The route takes an offset, not a time: asking for 5000 when the real clock says 2000 posts
// "3000.000000".
void ServerFixture::set_time(double unix_seconds) const {
  const double real = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.6f", unix_seconds - real);
  auto r = post("/test/clock", {{"offset", buf}});
  if (!r || r->status != 200) throw std::runtime_error("test clock refused");
}

std::vector<int> ServerFixture::post_concurrently(int count, const std::string& path, const httplib::Params& form,
                                                  const std::string& token) const {
  std::latch go(count);
  // Sized beforehand so that each thread writes its own element, without a lock or a reallocation.
  std::vector<int> status(static_cast<size_t>(count), 0);
  std::vector<std::thread> threads;
  for (int i = 0; i < count; ++i) {
    threads.emplace_back([&, i] {
      auto c = client();
      go.arrive_and_wait();
      auto r = c->Post(path, {{"Authorization", "Bearer " + token}}, form);
      status[static_cast<size_t>(i)] = r ? r->status : -1;
    });
  }
  for (auto& t : threads) t.join();
  return status;
}

}  // namespace server_test
